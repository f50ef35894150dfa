\name{get_row_indices2}
\alias{get_row_indices2}
\title{Match labelled keys against labelled lists of names}
\description{
  For every list element \code{j} and every key \code{k} whose labels are
  equal (compared like names, without regard to the case of ASCII letters),
  looks key \code{k} up in \code{name_lists[[j]]} through \code{orders[[j]]}.
  Each key found gives one row: the list element and the position in its order
  at which the binary search met the key, and, if asked for, the key. All
  values are zero-based.
}
\usage{
get_row_indices2(name_lists, keys, key_labels, list_labels = names(name_lists),
                 orders = NULL, with_keys = FALSE)
}
\arguments{
  \item{name_lists}{a list of character vectors, not converted (see
    \code{\link{find_old_names2}}). A data frame is the list of its columns.}
  \item{keys}{a vector of keys, taken as character like the names of
    \code{\link{sort_newname_list}} (classed vectors such as dates by
    \code{as.character()}).}
  \item{key_labels}{a vector taken as character like \code{keys} (factors by
    their labels): element \code{k} labels key \code{k}. One label is
    recycled for every key; otherwise at least as long as \code{keys}.}
  \item{list_labels}{a vector taken as character like \code{keys}: element
    \code{j} labels \code{name_lists[[j]]}. One label is recycled for every
    element; otherwise at least as long as \code{name_lists}. By default the
    names of \code{name_lists}; when the list has no names,
    \code{list_labels} must be given.}
  \item{orders}{a list of the orders of the elements of \code{name_lists}, as
    returned by \code{\link{sort_name_lists}}, or \code{NULL} (the default).
    Without orders, each element that some key is looked up in is read once,
    which gives the positions of its sort order without sorting it. Passing
    the kept orders is the fast path when the same lists are matched again.}
  \item{with_keys}{\code{TRUE} to give each row a third column, the
    zero-based index of its key in \code{keys}. It costs the rows' memory
    once more, and little time.}
}
\details{
  What is checked and what is trusted: every value of \code{orders[[j]]} that
  is read must lie in \code{0 .. length(name_lists[[j]]) - 1}, or the call is
  an error naming \code{orders[[j]]}. For any order, each row is the one that
  the plain binary search through that order gives, or the call is an error.
  How much of an order is read depends on how many keys its element is asked
  for, which is all the keys of its label:
  \itemize{
    \item An element asked for few keys is searched key by key, reading about
      \eqn{\log_2 n}{log2(n)} values of its order for each; the rest of the
      order is trusted.
    \item An element asked for more keys is read whole instead. When its
      strings are not shared with the other elements it is walked, and its
      whole order must be the sort order of its names, or the call is an
      error. When they are shared (a gene-set collection's sets draw theirs
      from the same symbols), it is matched by classes of its names: its
      order need only hold every value in range and give every search the
      answer it gives through the sort order, as far as the keys can tell,
      or the element is searched key by key.
  }
  Which way an element takes is decided by what each would cost there. An
  element alone under its label is read whole from about 10 keys a name at
  100 names, 1.2 at 1,000 and 0.6 at 10,000; one of a dozen elements under
  its label from about 0.8, 0.5 and 0.35 keys a name, and, when the dozen
  share their strings, from 0.5, 0.2 and 0.12. For an order that does not sort its
  names (a one-based order, or the output of \code{order()}, are the usual
  mistakes) the rows are those of the plain binary search, which mostly
  miss; leave \code{orders} out when in doubt.
}
\value{
  An integer matrix of two columns (three \code{with_keys}) without dimnames:
  column 1 the zero-based list element, column 2 the zero-based position in
  that element's order (the element's own index of the name is
  \code{orders[[j + 1]][position + 1]}), and column 3 the zero-based key.
  Rows come by ascending list element and, within one, in key order: a key
  whose label matches several elements gives a row in each element that
  holds it, and a key given twice gives two rows. When several names of an
  element equal a key, the row holds the position that the binary search
  meets first, which is not the first of them (see the examples).
  \code{NULL} when \code{name_lists} is empty or no key is found.
}
\seealso{\code{\link{tavrolin}} for orders, indices and positions.}
\examples{
lists <- list(c("p1", "p2", "p3"), c("p3", "p4"))
orders <- sort_name_lists(lists)
rows <- get_row_indices2(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"),
                         c("S1", "S2"), orders)
rows
# the matched names themselves
mapply(function(j, pos) lists[[j + 1]][orders[[j + 1]][pos + 1] + 1],
       rows[, 1], rows[, 2])
# without kept orders: the same rows
identical(rows, get_row_indices2(lists, c("p3", "p4", "p1"),
                                 c("s2", "S2", "S1"), c("S1", "S2")))
# a named list labels its elements by their names, and one label serves
# every key
sets <- list(S1 = c("p1", "p2", "p3"), S2 = c("p3", "p4"))
get_row_indices2(sets, c("P3", "p4"), "s2")
# the key of each row
get_row_indices2(sets, c("p3", "p4", "p1"), c("s2", "S2", "S1"),
                 with_keys = TRUE)
# five names equal to the key: the binary search meets position 2 first
get_row_indices2(list(c("d", "D", "d", "d", "d")), "d", "S", "S")
}
