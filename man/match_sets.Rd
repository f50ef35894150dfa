\name{match_sets}
\alias{match_sets}
\title{A collection's sets in the names of a data set}
\description{
  For each set, the entries of \code{universe} that equal some name of the
  set, as the universe spells them and in its order; sets of fewer than
  \code{min_size} or more than \code{max_size} such entries are left out.
  The collection in the spelling of the data, for tools that match names
  exactly (fgsea, GSVA, limma's \code{ids2indices()}).
}
\usage{
match_sets(name_lists, universe, min_size = 1L, max_size = Inf, orders = NULL)
}
\arguments{
  \item{name_lists}{a list of character vectors, the sets, as for
    \code{\link{get_row_indices2}}.}
  \item{universe}{the names the sets are matched in, such as the genes of a
    data set, taken as character.}
  \item{min_size, max_size}{single numbers: the fewest and most entries of
    the universe a set keeps (\code{max_size} may be \code{Inf}).}
  \item{orders}{\code{NULL}, or the orders of \code{name_lists}: kept
    orders (\code{\link{sort_name_lists}(index = TRUE)}, or those subset as
    \code{orders[keep]} for \code{name_lists[keep]}) are read through their
    index; other orders are not needed, and are only checked to be named as
    the list.}
}
\details{
  Set \code{s} becomes what \code{universe[fold(universe) \%in\%
  fold(s)]} gives, with \code{fold} the package's folding of \code{A} to
  \code{Z}: an entry of the universe twice, in two spellings or one, is kept
  twice, and counts twice towards the sizes. Each set is read once, as its
  names' classes (through a kept index, as its distinct names), and the
  universe once; nothing is sorted.
}
\value{
  A list of character vectors, named as \code{name_lists} (where it has
  names), of the sets kept, in their order.
}
\seealso{\code{\link{match_enrichment}}, which counts each name once;
  \code{\link{read_gmt}}.}
\examples{
sets <- list(PW_A = c("TP53", "Egfr", "tp53"), PW_B = c("MYC", "kras"), PW_C = "NOPE")
universe <- c("Kras", "Tp53", "Myc", "Actb", "Egfr")   # mouse-style data
match_sets(sets, universe)
match_sets(sets, universe, min_size = 2)   # PW_C has none
}
