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
metan_binary_search_not_unique(names, order, key)
}
\arguments{
  \item{names}{a character vector.}
  \item{order}{its order, as returned by \code{\link{sort_newname_list}}: an
    integer vector at least as long as \code{names} with values in
    \code{0 .. length(names) - 1}.}
  \item{key}{a character vector; only its first element is searched.}
}
\value{
  An integer vector \code{c(first, last)} of the zero-based first and last
  position of the run of names equal to the key, or \code{NULL} when no name
  equals it.
}
\examples{
x <- c("b", "a", "B", "c")
o <- sort_newname_list(x)
run <- metan_binary_search_not_unique(x, o, "b")
run                                  # 1 2
x[o[(run[1]:run[2]) + 1L] + 1L]      # "b" "B"
metan_binary_search_not_unique(x, o, "z")   # NULL
}
