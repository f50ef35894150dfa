\name{sort_name_lists}
\alias{sort_name_lists}
\alias{print.tavrolin_orders}
\alias{[.tavrolin_orders}
\alias{c.tavrolin_orders}
\title{Sort orders of every name vector of a list, with an index if asked}
\description{
  Applies the case-insensitive stable sort of \code{\link{sort_newname_list}}
  to every element of a list at once. Indices are zero-based. With
  \code{index = TRUE} the orders come with an index of the whole list, which
  \code{\link{get_row_indices2}} uses to match keys against the list at a cost
  that follows the rows found rather than the names of the list.
}
\usage{
sort_name_lists(name_lists, index = FALSE)

\method{print}{tavrolin_orders}(x, ..., n = 5L)

\method{[}{tavrolin_orders}(x, i)

\method{c}{tavrolin_orders}(...)
}
\arguments{
  \item{name_lists}{a list whose elements are vectors, each taken as
    character as \code{\link{sort_newname_list}} takes it. A data frame is
    the list of its columns, as \code{lapply()} sees it: each column is
    sorted, as a set of its own. A long table of (set, name) rows is made a
    list of sets first: \code{split(df$gene, df$set)}. With \code{index =
    TRUE} every element must be a character vector, as
    \code{get_row_indices2()} reads them.}
  \item{index}{\code{TRUE} to keep an index of the list with the orders (see
    below); \code{FALSE}, the default, for the orders alone.}
  \item{x}{orders kept with an index, as \code{sort_name_lists(index =
    TRUE)} gives them.}
  \item{...}{for \code{c()}, orders to combine; else not used.}
  \item{i}{what subsets the orders, as it would subset a list.}
  \item{n}{how many of the orders to show.}
}
\details{
  \strong{The kept index.} The orders are the same either way. With
  \code{index = TRUE} they also carry an index of every name of the list:
  each distinct name (up to the case of ASCII letters) with the elements
  that hold it and where, and each element's names as integers. Matching
  through it, \code{get_row_indices2(name_lists, ..., orders = <these
  orders>)} finds each key's distinct name once and reads only the elements
  that hold it, or reads an element's names as integers, whichever costs
  less for each label; its rows are exactly those of the same call through
  the orders alone.

  When to keep one: when the same lists are matched again and again, as a
  gene-set collection is for the overlap with each list of query genes.
  Through the orders alone, every element that some key's label reaches is
  searched for each of the label's keys, or read whole where that costs
  less; through the index, only the keys' own entries are read.

  What it costs: made with the orders from the ranks of the list's distinct
  strings, each found and sorted once (names nearly all distinct are ranked
  as names of their own), in, as the committed benchmark has it,
% tables.R: index-cost
0.9 to 1.7 times the time of the plain sort on its lists, 1.41 on the GO-like collection, 1.52 on 3,000 sets of 1,000 distinct names and 1.05 on sets of a million names under a 160-byte start
% /tables.R
  more where the index sorts all the list's distinct names at once and the
  plain sort each small set on its own; about 8 to 15 bytes a name beyond
  the orders where names recur, and about 30 where nearly every name is
  distinct. Its arrays lie in memory of its own, given back when the index
  is, not in R's heap, so that they do not set off R's collections.
  \code{match_found()}, \code{match_counts()} and the rows keep with it
  what they made of the list labels, about 24 bytes a distinct label and
  12 an element, for the next call with the same labels (lists of 256
  elements or more).
  The committed benchmark (\code{bench/README.md} in the package's
  repository) gives the figures. \code{object.size()} does not count the
  index, and \code{saveRDS()} does not save it. Once nothing refers to the
  orders, their memory and the index's come back at the second garbage
  collection, not the first: R holds what a weak reference keeps (the index
  is kept so) through the collection that finds it unused.

  When it is used: only when every element of \code{orders} is the very
  order it was made with, and every element of \code{name_lists} the very
  vector it was made from, or a copy that holds the same strings at every
  place (\code{lapply(sets, function(s) s[seq_along(s)])}, say). It keeps
  references to them, and R never changes in place a vector that two places
  refer to, so such elements still hold what the index describes. A set
  changed or replaced after the orders were made (\code{sets[[1]][2] <- "x"}
  makes a new vector) is an error that names it and says to sort the list
  again: its order is the one made for what it held before, and no rows are
  given through it.

  Kept orders subset as a list is subset (\code{orders[keep]}, with
  \code{keep} positive, negative, logical or names, repeated or reordered)
  are kept orders still, of the sets \code{sets[keep]}: every answer for
  those sets through them reads the index, which is not copied, and the
  rule for changed sets holds as before. A \code{keep} that reaches past
  the orders, or names one they lack, gives a plain list. Matched through
  the orders alone, as without an index, with the same rows and errors: an
  order of the user's own in place of the index's
  (\code{orders[[1]] <- sort_newname_list(sets[[1]])} for a changed set),
  \code{c()} of kept orders (orders of the class, without an index, that
  print so), \code{lapply()} of them, orders read back from a file (whose
  print says the index is gone).

  Code that writes into vectors in place, bypassing R's copies, can leave
  an index describing what a vector held before: C code, or data.table's
  in-place writes, which are \code{set()}, \code{setorder()} and
  \code{setorderv()}, and \code{:=} on a list or data frame made a
  data.table by \code{setDT()}. The rows are then those of the vectors as
  they were when the index was made, but for names that the index finds by
  their text, which it reads in the vectors as they are. No index is kept
  of a data frame or a data.table, whose columns those write in place (a
  warning says so, and the orders come without one), nor used when
  \code{name_lists} is one, or when \code{orders} is a data frame or a
  data.table (as \code{setDT(orders)} makes it, after which data.table
  writes the orders in place); but orders written in place and then made a
  plain list again are not detected. Where the index finds strings by their
  address (where the list's names share their strings), it keeps every one
  of them, so that an address it holds is always the string it was: a
  string that a set no longer holds after such a write is still the name
  the index found there, and no new string takes its address.

  A classed character vector is sorted as its \code{as.character()} method
  gives it, and matched as the text it holds; where those differ, no index
  is made (a warning says so, and the orders come without one).

  The orders with an index have the class \code{"tavrolin_orders"}, whose
  \code{print()} method says how many orders and names they hold, whether
  their index is still kept (of how many distinct names; for orders subset,
  of how many sets they were taken from), gone, as it is from orders read
  back from a file, or never kept, as after \code{c()}, and shows the first
  \code{n} orders, each up to its first ten positions. \code{unclass()}
  keeps the index (it is an attribute, not the class): the orders
  unclassed still match through it, and print every order in full, but
  subsetting them then gives a plain list. \code{lapply()} gives a list
  without it.
}
\value{
  A list as long as \code{name_lists}, with its names, as \code{lapply()}
  would name it; element \code{i} is the zero-based order vector of
  \code{name_lists[[i]]}, so that \code{orders[["SET_A"]]} is the order of
  \code{name_lists[["SET_A"]]}. With \code{index = TRUE}, the same list with
  the class \code{"tavrolin_orders"} and the index as its attribute
  \code{"tavrolin.index"}.

  \code{print()} returns \code{x}, invisibly.
}
\seealso{\code{\link{tavrolin}} for the workflow these orders serve;
  \code{\link{get_row_indices2}} for the matching that the index speeds up.}
\examples{
sort_name_lists(list(c("b", "a"), character(0), "x"))
sets <- list(PW_A = c("TP53", "brca1"), PW_B = "egfr")
orders <- sort_name_lists(sets)
find_old_names2(sets$PW_A, orders[["PW_A"]], "tp53")
sort_name_lists(data.frame(a = c("b", "A"), b = c("x", "y")))   # by column
long <- data.frame(set = c("S1", "S2", "S1"), gene = c("TP53", "egfr", "Brca1"))
sort_name_lists(split(long$gene, long$set))   # a long table, as sets

# kept with an index: the same orders, and the same rows, through the index
indexed <- sort_name_lists(sets, index = TRUE)
indexed
unclass(indexed)[1:2]
indexed["PW_B"]   # kept orders still, of sets["PW_B"]
identical(get_row_indices2(sets, c("Tp53", "EGFR"), c("pw_a", "PW_B"), orders = indexed),
          get_row_indices2(sets, c("Tp53", "EGFR"), c("pw_a", "PW_B"), orders = orders))
}
