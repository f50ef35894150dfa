\name{match_table}
\alias{match_table}
\title{Matches of labelled keys as a table of sets, names and keys}
\description{
  Finds what \code{\link{get_row_indices2}(..., with_keys = TRUE)} finds,
  through the same ways (a kept index, kept orders, or no orders), and gives
  it as a data frame of one row per match: the set, the name as the set
  spells it, and the key, with their zero-based places.
}
\usage{
match_table(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
            orders = NULL)
}
\arguments{
  \item{name_lists, keys, key_labels, list_labels, orders}{as for
    \code{\link{get_row_indices2}}: \code{key_labels = NULL}, the default,
    looks every key up in every element (the overlap of query genes with
    every set), and orders kept with an index
    (\code{\link{sort_name_lists}(index = TRUE)}) are the fastest way to
    match the same sets again. A data frame passed as \code{name_lists} is
    the list of its columns, each a set: a long table of (set, gene) rows is
    made a list of sets first, \code{split(df$gene, df$set)}, or its two
    columns are matched as two sets named after them.}
}
\details{
  The table is made by the native code as it puts the rows in order, in
  place of the matrix: for each row, three strings more and the place of
  its name in its set (read from the set's order). In the committed
  benchmark run (\code{bench/README.md} in the package's repository) that
  makes it
% tables.R: table-cost
1.1 to 2.9
% /tables.R
  times the time of the matrix with keys of the same call through a kept
  index: the more, the more rows each key gives, as the
  matrix then costs little for each row. Its rows are
  those of the matrix of \code{get_row_indices2(..., with_keys = TRUE)}, in
  the same order: by ascending element, and within one in key order. A key
  found in several sets of its label gives a row for each; a set that holds
  several names equal to a key gives one row, for the name at the position
  that the binary search meets first (see \code{\link{get_row_indices2}}),
  and \code{name} is that name as the set spells it: where the set holds
  the key in two spellings, \code{"TP53"} and \code{"tp53"}, the spelling
  of that one, whichever it is, not the first of them.
}
\value{
  A data frame with a row per match and the columns
  \describe{
    \item{\code{set}}{the element's name in \code{name_lists}; where the
      list has no names, its label (\code{NA} when there are no labels
      either);}
    \item{\code{name}}{the name matched, as that element spells it: of the
      names of the element equal to the key, the one at the position that
      the binary search meets first (see Details);}
    \item{\code{key}}{the key, as taken as character;}
    \item{\code{element}}{the zero-based element;}
    \item{\code{index}}{the zero-based place of the name in that element,
      its own index (\code{orders[[element + 1]][position + 1]}, not the
      position in the order), so that \code{name} is
      \code{name_lists[[element + 1]][index + 1]};}
    \item{\code{key_index}}{the zero-based key, \code{key} being
      \code{keys[key_index + 1]}.}
  }
  Zero-based, as everything the package returns. With no match, no key
  (\code{keys} of length 0, or \code{NULL}) or no sets, a data frame of no
  row with the same columns.
}
\seealso{\code{\link{get_row_indices2}} for the rows as a matrix of
  positions, and what is checked of the orders.}
\examples{
sets <- list(PW_A = c("TP53", "Brca1", "egfr"), PW_B = c("EGFR", "myc"),
             PW_C = c("tp53", "TP53"))
query <- c("egfr", "Tp53", "KRAS")
# every query gene against every set
match_table(sets, query)
# through a kept index, the same table
indexed <- sort_name_lists(sets, index = TRUE)
identical(match_table(sets, query, orders = indexed), match_table(sets, query))
# labelled: each key only in the sets of its label
match_table(sets, c("tp53", "myc"), key_labels = c("PW_C", "pw_b"))
# one-based places, for R's own indexing
found <- match_table(sets, query)
mapply(function(s, i) sets[[s]][i], found$set, found$index + 1L)
}
