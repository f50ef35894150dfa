\name{metan_binary_search_not_unique}
\alias{metan_binary_search_not_unique}
\title{Find the run of names equal to a key through a sort order}
\description{
  Binary search for \code{key[1]} in \code{names} through its sort order, with
  the same case-insensitive comparison as \code{\link{sort_newname_list}}. The
  first probe that meets an equal name is widened to the whole run of equal
  names. Positions are places in \code{order} (ranks in sorted order), not
  indices into \code{names}, and are zero-based.
}
\usage{
metan_binary_search_not_unique(names, order = NULL, key)
}
\arguments{
  \item{names}{a character vector, not converted (see
    \code{\link{find_old_names2}}).}
  \item{order}{its order, as returned by \code{\link{sort_newname_list}}: an
    integer vector at least as long as \code{names} with values in
    \code{0 .. length(names) - 1}. \code{NULL} (the default) reads the names
    once instead and gives the positions that the sort order would give.}
  \item{key}{taken as character like the names of
    \code{\link{sort_newname_list}} (numbers, factors, dates by
    \code{as.character()}); only its first element is searched, with a
    warning when it has more.}
}
\details{
  With the kept order the search costs about \eqn{\log_2 n}{log2(n)} name
  comparisons plus the length of the run; without one, a pass over the
  names.

  What is checked and what is trusted: every value of \code{order} that the
  search reads must lie in \code{0 .. length(names) - 1}, and the names next
  to the run must sort before and after the key, the run's indices
  ascending; anything else is an error naming \code{order}. Beyond what it
  reads, the search trusts the order to sort the names. A one-based order, or
  the output of \code{order()}, mostly gives \code{NULL} or a wrong run
  without an error; leave \code{order} out when in doubt.
}
\value{
  An integer vector \code{c(first, last)} of the zero-based first and last
  position of the run of names equal to the key, or \code{NULL} when no name
  equals it.
}
\seealso{\code{\link{tavrolin}} for orders, indices and positions.}
\examples{
x <- c("b", "a", "B", "c")
o <- sort_newname_list(x)
run <- metan_binary_search_not_unique(x, o, "b")
run                                  # 1 2
x[o[(run[1]:run[2]) + 1L] + 1L]      # "b" "B"
metan_binary_search_not_unique(x, o, "z")   # NULL
metan_binary_search_not_unique(x, key = "B")  # 1 2, without an order
}
