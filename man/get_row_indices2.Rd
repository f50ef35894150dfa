\name{get_row_indices2}
\alias{get_row_indices2}
\title{Match labelled keys against labelled lists of names}
\description{
  For every list element \code{j} and every key \code{k} whose labels are
  equal (compared like names, without regard to the case of ASCII letters),
  or for every element and key when there are no key labels, looks key
  \code{k} up in \code{name_lists[[j]]} through \code{orders[[j]]}.
  Each key found gives one row: the list element and the position in its order
  at which the binary search met the key, and, if asked for, the key. All
  values are zero-based.
}
\usage{
get_row_indices2(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                 orders = NULL, with_keys = FALSE)
}
\arguments{
  \item{name_lists}{a list of character vectors, not converted (see
    \code{\link{find_old_names2}}). A data frame is the list of its
    columns, each column a set: a long table of (set, name) rows is made a
    list of sets first, \code{split(df$gene, df$set)}.}
  \item{keys}{a vector of keys, taken as character like the names of
    \code{\link{sort_newname_list}} (classed vectors such as dates by
    \code{as.character()}).}
  \item{key_labels}{a vector taken as character like \code{keys} (factors by
    their labels): element \code{k} labels key \code{k}. One label is
    recycled for every key; otherwise one for each, as long as
    \code{keys}.
    \code{NULL}, the default, looks every key up in every element, as one
    label given on both sides would: \code{list_labels} are then not read,
    and giving them (other than \code{NULL}) is an error, as a likely
    slip.}
  \item{list_labels}{a vector taken as character like \code{keys}: element
    \code{j} labels \code{name_lists[[j]]}. One label is recycled for every
    element; otherwise one for each, as long as \code{name_lists}. By default the
    names of \code{name_lists}; when the list has no names,
    \code{list_labels} must be given.}
  \item{orders}{a list of the orders of the elements of \code{name_lists}, as
    returned by \code{\link{sort_name_lists}}, or \code{NULL} (the default).
    Without orders, each element that some key is looked up in is read once,
    which gives the positions of its sort order without sorting it. Passing
    the kept orders is the fast path when the same lists are matched again,
    and passing orders kept with an index (\code{sort_name_lists(index =
    TRUE)}) the fastest: see Details. The orders go with \code{name_lists}
    element by element: subset or reorder both alike (\code{sets[keep]},
    \code{orders[keep]}). Where both are named and their names differ, the
    call is an error naming the first element where they do.}
  \item{with_keys}{\code{TRUE} to give each row a third column, the
    zero-based index of its key in \code{keys}. It costs the rows' memory
    once more, and little time.}
}
\details{
  \strong{Through a kept index.} When \code{orders} carries the index that
  \code{sort_name_lists(index = TRUE)} keeps, every element of
  \code{orders} is the very order it was made with, and every element of
  \code{name_lists} the very vector it was made from or a copy holding the
  same strings, the index is used: each key's name is found once, and each
  label's rows come from the entries of its keys (for a label of many
  elements) or from its elements' names held as integers (for a label of
  many keys per element), whichever costs less. The rows are those of the
  same call through the orders alone, and nothing of the orders is read:
  they are the ones the index was made with. An element changed after its
  orders were made, whose order is still the index's own, is an error that
  names it and says to sort the list again, whatever way would match it.
  Otherwise (an order of the user's own in its place, the lists and orders
  subset or reordered, orders read back from a file, \code{name_lists} a
  data frame or a data.table, \code{orders} a data frame or a data.table)
  the call matches through the orders alone, as below, with the same rows
  and errors. \code{\link{sort_name_lists}} says what an index costs and
  where its guarantee stops.

  \strong{Orders out of step with the list.} Orders are matched to the
  elements by place: \code{orders[[j]]} is taken to be the order of
  \code{name_lists[[j]]}. After \code{sets[keep]} or \code{rev(sets)}, the
  orders must be subset or reordered alike. Where both lists are named (as
  \code{sort_name_lists()} names the orders), names that differ are an
  error before anything is matched; where either has no names, nothing
  tells, and orders of another list are found out only where an order is
  too short for its element or does not sort what is read of it (both
  errors say so).

  \strong{What is checked and what is trusted.} An order found wrong is an
  error naming it, \code{orders[[j]]}, whichever way of matching found it;
  the error names the first thing wrong from the order's start, as a check
  of the whole order would. Every value of \code{orders[[j]]} that is read
  must lie in \code{0 .. length(name_lists[[j]]) - 1}. How much of an order
  is read depends on how many keys its element is asked for, which is all
  the keys of its label:
  \itemize{
    \item An element asked for few keys is searched key by key, reading about
      \eqn{\log_2 n}{log2(n)} values of its order for each; the rest of the
      order is trusted, and the rows are those of the plain binary search
      through it.
    \item An element asked for more keys is read whole instead. A short one
      (up to 32 names) searched whole, or one walked (when its strings are
      not shared with the other elements), has its whole order checked: it
      must be the sort order of its names. One matched by classes of its
      names (when its strings are shared, as a gene-set collection's sets
      share their symbols) has every value checked, and the order as far as
      the call's keys tell its names apart: two names that a key falls
      between, or that one key equals and the other does not, must stand in
      sorted order. Within those limits the rows are the plain binary
      search's.
  }
  Which way an element takes is decided by what each would cost there. An
  element alone under its label is read whole from about 10 keys a name at
  100 names, 1.2 at 1,000 and 0.6 at 10,000; one of a dozen elements under
  its label from about 0.8, 0.5 and 0.35 keys a name, and, when the dozen
  share their strings, from 0.5, 0.2 and 0.12. The usual mistakes, a
  one-based order or the output of \code{order()}, mostly give no rows where
  they are trusted; leave \code{orders} out when in doubt.

  A call whose key labels equal no list label is warned of, as it is nearly
  always a mistake (\code{list_labels} left to default to the names of the
  list, say), and returns \code{NULL}.
}
\value{
  An integer matrix of two columns (three \code{with_keys}), named
  \code{element}, \code{position} and \code{key}: the zero-based list
  element, the zero-based position in that element's order (the element's
  own index of the name is \code{orders[[j + 1]][position + 1]}), and the
  zero-based key. Rows come by ascending list element and, within one, in
  key order: a key whose label matches several elements gives a row in each
  element that holds it, and a key given twice gives two rows. When several
  names of an element equal a key, the row holds the position that the
  binary search meets first, which is not the first of them (see the
  examples). \code{NULL} when \code{name_lists} is empty, there is no key
  (\code{keys} of length 0, or \code{NULL}), or no key is found.
  The native entry point gives the same matrix without column names.
  \code{\link{match_table}} gives the same rows as a data frame of the
  sets, names and keys themselves.
}
\seealso{\code{\link{match_table}} for the rows as a table;
  \code{\link{tavrolin}} for orders, indices and positions.}
\examples{
lists <- list(c("p1", "p2", "p3"), c("p3", "p4"))
orders <- sort_name_lists(lists)
rows <- get_row_indices2(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"),
                         c("S1", "S2"), orders)
rows
# the matched names themselves, as the elements spell them: match_table()
match_table(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"), c("S1", "S2"), orders)$name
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
# through a kept index: the same rows
indexed <- sort_name_lists(sets, index = TRUE)
get_row_indices2(sets, c("P3", "p4"), "s2", orders = indexed)
# without labels, every key in every set: the overlap of query genes with
# each set
get_row_indices2(sets, c("P3", "p1"), orders = indexed, with_keys = TRUE)
}
