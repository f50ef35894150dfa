\name{tavrolin-package}
\alias{tavrolin-package}
\alias{tavrolin}
\docType{package}
\title{Fast case-insensitive ordering and matching of name vectors}
\description{
  tavrolin relates identifiers (gene symbols, accessions, any names held in
  character vectors) across large lists. Names compare with the letters
  \code{A} to \code{Z} folded to \code{a} to \code{z} and every other byte as
  stored, whatever the locale.
  \itemize{
    \item \code{\link{sort_newname_list}} and \code{\link{sort_name_lists}}:
      the stable sort order of one vector, or of every vector of a list,
      with an index of the whole list if asked, for matching it again and
      again.
    \item \code{\link{find_old_names2}}: the indices of every entry equal to
      a name.
    \item \code{\link{metan_binary_search_not_unique}}: the first and last
      position of the run of names equal to a name.
    \item \code{\link{get_row_indices2}}: labelled keys matched against
      labelled lists of names (or every key against every element), one row
      (list element, position) per key found; \code{\link{match_table}}:
      the same as a table of sets, names as the sets spell them, and keys;
      \code{\link{match_found}} and \code{\link{match_counts}}: whether
      each key is found, and how many rows each set has (for many query
      lists at once).
    \item The workflow of gene-set analysis: \code{\link{read_gmt}} reads
      a collection, \code{\link{unique_names}} keeps each name once,
      \code{\link{match_sets}} gives the sets in the spelling of a data
      set, and \code{\link{match_enrichment}} tests query lists for
      over-representation, each name counted once however it is spelled.
  }
}
\section{Orders, indices and positions}{
  An \emph{order} of a name vector \code{x} of length \code{n} is an integer
  vector holding each of \code{0 .. n - 1} once, such that the names taken in
  that order never decrease and equal names stand in ascending index order.
  There is exactly one, and \code{sort_newname_list(x)} returns it.

  An \emph{index} is a place in a name vector; a \emph{position} is a place
  in an order, a rank in sorted order. The name at position \code{p} is
  \code{x[o[p + 1] + 1]}. Every index and position the package returns is
  \strong{zero-based}: add 1 before using one to index an R vector.
  \code{order()} gives one-based orders in R's own collation, which are not
  orders in this sense.
}
\section{Workflow}{
  Sort the lists once with \code{sort_name_lists()} and keep the orders (with
  \code{index = TRUE}, with an index of the whole list, when the same lists
  are matched again and again: see \code{\link{sort_name_lists}}); then
  match as many keys against them as needed with \code{get_row_indices2()}
  or \code{match_table()}, or look single names up with
  \code{find_old_names2()}, passing the kept order each time (the orders of
  \code{sets[keep]} are \code{orders[keep]}, which keep the index). Each lookup through an order costs about
  \eqn{\log_2 n}{log2(n)} comparisons. The orders may also be left out: a
  lookup then reads the names once, and so does the matching, for each
  element that some key is looked up in.
}
\section{What is checked and what is trusted}{
  Arguments of the wrong kind or length are R errors that name the argument.
  An order found wrong is always an error naming it, whichever way of
  matching found it. The lookups check every value of an order that they
  read (it must lie in \code{0 .. n - 1}) and what those reads show of the
  sort: the names around a hit must be in order. The matching reads an
  element's whole order when the element is asked for many keys
  (\code{\link{get_row_indices2}} says how many), and checks it then: whole,
  for an element walked or a short one searched whole; as far as the keys
  tell its names apart, for one matched by classes. Beyond that, that an
  order sorts its names is trusted, since checking it would cost a pass over
  every name at each lookup: an order that does not (one-based, or from
  \code{order()}) then mostly gives no or wrong results without an error.
  Leave the order out when in doubt. Through a kept index
  (\code{sort_name_lists(index = TRUE)}) nothing of the orders is read, as
  they are the ones the index was made with.
}
\examples{
genes <- c("TP53", "brca1", "Tp53", "EGFR", "tp53")
o <- sort_newname_list(genes)
genes[o + 1L]
find_old_names2(genes, o, "tp53") + 1L   # one-based, to index genes
}
\keyword{package}
