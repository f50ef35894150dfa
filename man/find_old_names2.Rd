\name{find_old_names2}
\alias{find_old_names2}
\title{Indices of every name equal to a key}
\description{
  Finds every entry of \code{names} that equals \code{key[1]} under the
  case-insensitive comparison of \code{\link{sort_newname_list}}, by binary
  search through the sort order, and returns their zero-based indices.
}
\usage{
find_old_names2(names, order, key)
}
\arguments{
  \item{names}{a character vector.}
  \item{order}{its order, as returned by \code{\link{sort_newname_list}}.}
  \item{key}{a character vector; only its first element is searched.}
}
\value{
  An integer vector of the zero-based indices, in ascending order, of the
  entries of \code{names} equal to the key, or \code{NULL} when there is none.
}
\examples{
x <- c("b", "a", "B")
idx <- find_old_names2(x, sort_newname_list(x), "b")
idx              # 0 2
x[idx + 1L]      # "b" "B"
}
