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
get_row_indices2(name_lists, keys, key_labels, list_labels = names(name_lists),
                 orders = NULL)
}
\arguments{
  \item{name_lists}{a list of character vectors, not converted (see
    \code{\link{find_old_names2}}). A data frame is the list of its columns.}
  \item{keys}{a vector of keys, taken as character like the names of
    \code{\link{sort_newname_list}} (classed vectors such as dates by
    \code{as.character()}).}
  \item{key_labels}{a vector taken as character like \code{keys} (factors by
    their labels): element \code{k} labels key \code{k}. At least as long as
    \code{keys}.}
  \item{list_labels}{a vector taken as character like \code{keys}: element
    \code{j} labels \code{name_lists[[j]]}. At least as long as
    \code{name_lists}. By default the names of \code{name_lists}; when the
    list has no names, \code{list_labels} must be given.}
  \item{orders}{a list of the orders of the elements of \code{name_lists}, as
    returned by \code{\link{sort_name_lists}}, or \code{NULL} (the default).
    Without orders, each element that some key is looked up in is read once
    and the names that sort before each key are counted, which gives the
    positions of its sort order without sorting it. Passing the kept orders
    is the fast path when the same lists are matched again.}
}
\details{
  What is checked and what is trusted: every value of \code{orders[[j]]} that
  is read must lie in \code{0 .. length(name_lists[[j]]) - 1}, or the call is
  an error naming \code{orders[[j]]}. Each element is matched in the way that
  costs least there. An element asked for many keys (counting the other
  elements of its label, which share the work on the keys) is walked from end
  to end, and then its whole order is checked to be the sort order of its
  names. An element asked for few keys is searched key by key, reading about
  \eqn{\log_2 n}{log2(n)} values for each; one of at most 32 names asked
  for more probes than it has names is read whole and searched in what was
  read. Either way that its order sorts its names is trusted: for an order
  that does not, the rows are those that the plain binary search gives,
  which mostly miss. A one-based order, or the output of \code{order()}, is
  the usual mistake; leave \code{orders} out when in doubt.
}
\value{
  An integer matrix of two columns without dimnames: column 1 the zero-based
  list element, column 2 the zero-based position in that element's order
  (the element's own index of the name is \code{orders[[j + 1]][position + 1]}).
  Rows come by ascending list element and, within one, in key order. When
  several names equal a key, the row holds the position the binary search met
  first. \code{NULL} when \code{name_lists} is empty or no key is found.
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
# a named list labels its elements by their names
sets <- list(S1 = c("p1", "p2", "p3"), S2 = c("p3", "p4"))
identical(rows, get_row_indices2(sets, c("p3", "p4", "p1"),
                                 c("s2", "S2", "S1"), orders = orders))
}
