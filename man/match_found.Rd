\name{match_found}
\alias{match_found}
\alias{match_counts}
\title{Whether each key is found, and how many keys each set holds}
\description{
  The two questions most often asked of a collection, answered without the
  rows themselves. \code{match_found()} says, for each key, whether some
  element whose label equals the key's label holds it (any element, without
  labels). \code{match_counts()} says, for each element, how many rows it
  has in what \code{\link{get_row_indices2}} finds for the same call, zeros
  included: how many of the keys it holds, a key given twice, or in two
  spellings (\code{"TP53"} and \code{"tp53"}), counted twice; with keys
  unique as the package compares names (\code{\link{unique_names}}), how
  many distinct names of the keys it holds. With a list of queries, it
  counts every query at once.
}
\usage{
match_found(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
            orders = NULL)
match_counts(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
             orders = NULL)
}
\arguments{
  \item{keys}{the keys, as for \code{\link{get_row_indices2}}; for
    \code{match_counts()} also a list of key vectors (queries), each looked
    up in every element, without \code{key_labels}.}
  \item{name_lists, key_labels, list_labels, orders}{as for
    \code{\link{get_row_indices2}}, with the same rules and errors:
    \code{key_labels = NULL}, the default, looks every key up in every
    element, and orders kept with an index
    (\code{\link{sort_name_lists}(index = TRUE)}) are the fastest way to ask
    of the same sets again. Keys compare as everywhere in the package (an
    \code{NA} key as the text \code{"NA"}).}
}
\details{
  Both are made by the native matching in the pass that would find the
  rows, through the same ways (a kept index, kept orders, or no orders),
  and record no row: \code{match_found(...)} is
  \code{seq_along(keys) \%in\% (get_row_indices2(..., with_keys =
  TRUE)[, "key"] + 1)}, and \code{match_counts(...)} is
  \code{tabulate(get_row_indices2(...)[, "element"] + 1, length(name_lists))}
  named as the list, without the matrix. A key given twice is answered, and
  counted, twice; an element that holds a key in two spellings counts it
  once, as it has one row for it.

  With a list of queries, \code{match_counts(name_lists, queries)} is the
  matrix whose column \code{q} is \code{match_counts(name_lists,
  queries[[q]])}, made in one call, every query's keys found in a kept
  index once.

  Through a kept index each key is answered from the index's entry for its
  name: found as soon as one element of its label holds it, and counted
  without a row. What is made of the list labels (their groups) is kept
  with the index for the next call whose list labels hold the same
  strings, as \code{names(name_lists)} does from call to call; for labels
  that differ it is made anew. Through kept orders, or without them, the
  elements are matched as for the rows and only the answers are kept.
}
\value{
  \code{match_found()}: a logical vector as long as \code{keys}, never
  \code{NA}. \code{match_counts()}: an integer vector as long as
  \code{name_lists}, named as it, zeros included; with a list of queries,
  an integer matrix, sets by queries, with dimnames \code{names(name_lists)}
  and \code{names(keys)}. With no sets, all
  \code{FALSE} and \code{integer(0)}; with no keys (\code{keys} of length 0,
  or \code{NULL}), \code{logical(0)} and all zeros. As for the rows, key
  labels that equal no list label are warned of.
}
\seealso{\code{\link{get_row_indices2}} and \code{\link{match_table}} for
  the rows themselves; \code{\link{sort_name_lists}} for the kept index.}
\examples{
sets <- list(PW_A = c("TP53", "Brca1", "egfr"), PW_B = c("EGFR", "myc"),
             PW_C = c("tp53", "TP53"))
query <- c("egfr", "Tp53", "KRAS")
# which query genes stand in some set, and how many each set holds
match_found(sets, query)
match_counts(sets, query)
# is gene g in set s? one answer per (set, gene) pair
match_found(sets, c("MYC", "myc", "brca1"), key_labels = c("PW_B", "PW_A", "PW_A"))

# how many of each cluster's genes each set holds, in one call
match_counts(sets, list(c1 = c("TP53", "myc"), c2 = c("egfr", "EGFR")))

# an enrichment test counts each gene once: the sets' distinct genes, the
# query's, and those they share (match_enrichment() does all of it)
set.seed(1)
universe <- paste0("G", 1:2000)
collection <- lapply(setNames(nm = paste0("SET", 1:50)),
                     function(s) sample(universe, sample(20:200, 1)))
orders <- sort_name_lists(collection, index = TRUE)
hits <- unique_names(sample(universe, 100))
size <- match_counts(collection, unique_names(universe), orders = orders)
k <- match_counts(collection, hits, orders = orders)
p <- phyper(k - 1, size, length(universe) - size, length(hits), lower.tail = FALSE)
head(sort(p))
}
