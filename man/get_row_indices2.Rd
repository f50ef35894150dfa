\name{get_row_indices2}
\alias{get_row_indices2}
\title{Match labelled keys against labelled lists of names}
\description{
  For every list element \code{j} and every key \code{k} whose labels are
  equal (compared like names, without regard to the case of ASCII letters),
  looks key \code{k} up in \code{name_lists[[j]]} through \code{orders[[j]]}.
  Each key found gives one row: the list element and the position in its order
  at which the binary search met the key. All values are zero-based.
}
\usage{
get_row_indices2(name_lists, keys, key_labels, list_labels, orders)
}
\arguments{
  \item{name_lists}{a list of character vectors.}
  \item{keys}{an atomic vector of keys, taken as character.}
  \item{key_labels}{a character vector: element \code{k} labels key \code{k}.
    At least as long as \code{keys}.}
  \item{list_labels}{a character vector: element \code{j} labels
    \code{name_lists[[j]]}. At least as long as \code{name_lists}.}
  \item{orders}{a list of the orders of the elements of \code{name_lists}, as
    returned by \code{\link{sort_name_lists}}.}
}
\value{
  An integer matrix of two columns without dimnames: column 1 the zero-based
  list element, column 2 the zero-based position in that element's order
  (the element's own index of the name is \code{orders[[j + 1]][position + 1]}).
  Rows come by ascending list element and, within one, in key order. When
  several names equal a key, the row holds the position the binary search met
  first. \code{NULL} when \code{name_lists} is empty or no key is found.
}
\examples{
lists <- list(c("p1", "p2", "p3"), c("p3", "p4"))
orders <- sort_name_lists(lists)
rows <- get_row_indices2(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"),
                         c("S1", "S2"), orders)
rows
# the matched names themselves
mapply(function(j, pos) lists[[j + 1]][orders[[j + 1]][pos + 1] + 1],
       rows[, 1], rows[, 2])
}
