\name{match_enrichment}
\alias{match_enrichment}
\title{Over-representation of query lists in a collection's sets}
\description{
  The hypergeometric test of one query (a vector of names) or many (a list)
  against every set, each name counted once however it is spelled.
}
\usage{
match_enrichment(name_lists, queries, universe = NULL, min_size = 1L, max_size = Inf,
                 orders = NULL, members = FALSE)
}
\arguments{
  \item{name_lists}{a list of character vectors, the sets.}
  \item{queries}{a vector of names (one query), or a list of them; each is
    taken as character.}
  \item{universe}{the names that could have been drawn (the genes
    measured), or \code{NULL} for every name of the sets.}
  \item{min_size, max_size}{single numbers: a set is tested where its size
    lies between them.}
  \item{orders}{as for \code{\link{match_sets}}: kept orders are read
    through their index.}
  \item{members}{\code{TRUE} to add the column \code{members}, the names
    each set and query share, as the set spells them.}
}
\details{
  Every name is counted once, as the package compares names (see
  \code{\link{unique_names}}):
  \itemize{
    \item the universe is the distinct names of \code{universe}, or of all
      the sets; \eqn{N} is their number;
    \item a set's \code{size} is its distinct names in the universe;
    \item \code{query_size} is the query's distinct names in the universe;
    \item \code{overlap} is the distinct names in the query, the set and the
      universe.
  }
  \code{expected = size * query_size / N}; \code{p_value = phyper(overlap -
  1, size, N - size, query_size, lower.tail = FALSE)}, by R's own
  \code{phyper()}, asked once for each distinct (\code{overlap},
  \code{size}, \code{query_size}) that rows share; \code{p_adjust} is Benjamini-Hochberg over the sets
  tested for the query, those of no overlap counted at p = 1:
  \code{p.adjust(p, "BH", n = number tested)}, its arithmetic step for step
  on the query's p-values in order. The counts are made natively, in one
  call for all queries.
}
\value{
  A data frame of one row for each (query, set) tested with an overlap of
  one or more: \code{query} (the list's names, or its numbers; \code{1}
  for a single query), \code{set} (the sets' names, or numbers),
  \code{size}, \code{overlap}, \code{query_size}, \code{universe_size},
  \code{expected}, \code{p_value}, \code{p_adjust}, and with \code{members
  = TRUE} the list column \code{members}. The rows come query by query,
  and within a query by ascending \code{p_value}, ties in set order.
}
\seealso{\code{\link{match_counts}}, which counts rows, a key in two
  spellings twice; \code{\link{read_gmt}}; \code{\link{match_sets}}.}
\examples{
file <- system.file("extdata", "pathways.gmt", package = "tavrolin")
sets <- read_gmt(file)
orders <- sort_name_lists(sets, index = TRUE)
set.seed(1)
universe <- unique_names(unlist(sets))
clusters <- list(up = sample(universe, 30), down = sample(universe, 20))
res <- match_enrichment(sets, clusters, universe, min_size = 10, orders = orders)
head(res)
}
