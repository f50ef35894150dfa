\name{find_old_names2}
\alias{find_old_names2}
\title{Indices of every name equal to a key}
\description{
  Finds every entry of \code{names} that equals \code{key[1]} under the
  case-insensitive comparison of \code{\link{sort_newname_list}}, by binary
  search through the sort order, and returns their zero-based indices.
}
\usage{
find_old_names2(names, order = NULL, key)
}
\arguments{
  \item{names}{a character vector. It is not converted: a lookup that
    converted its names would pay a pass over all of them at every call, so
    convert them once with \code{as.character()}.}
  \item{order}{its order, as returned by \code{\link{sort_newname_list}}, or
    \code{NULL} (the default) to read the names once without an order.}
  \item{key}{taken as character like the names of
    \code{\link{sort_newname_list}} (numbers, factors, dates by
    \code{as.character()}); only its first element is searched, with a
    warning when it has more.}
}
\details{
  With the kept order a lookup costs about \eqn{\log_2 n}{log2(n)} name
  comparisons and the size of the result: the fast path for repeated
  lookups. Without an order the names are read once, in \eqn{O(n)}, which
  costs less than sorting them and cannot be given a wrong order.

  What is checked and what is trusted: every value of \code{order} that the
  lookup reads must lie in \code{0 .. length(names) - 1}, and the names it
  reads around a hit must stand in sorted order, equal names in ascending
  index order; anything else is an error naming \code{order}. That the order
  sorts the names is trusted beyond that: the search reads only a few of its
  values, and for an order that does not sort the names (the usual mistakes
  are a one-based order and the output of \code{order()}) it mostly finds
  nothing, or the wrong run, without an error. When in doubt, leave
  \code{order} out.
}
\value{
  An integer vector of the zero-based indices, in ascending order, of the
  entries of \code{names} equal to the key, or \code{NULL} when there is none.
}
\seealso{\code{\link{tavrolin}} for orders, indices and positions.}
\examples{
x <- c("b", "a", "B")
o <- sort_newname_list(x)
idx <- find_old_names2(x, o, "b")
idx              # 0 2
x[idx + 1L]      # "b" "B"
find_old_names2(x, key = "B")   # the same, without an order
find_old_names2(c("10", "9"), key = 10)   # keys are taken as character
}
