\name{sort_newname_list}
\alias{sort_newname_list}
\title{Case-insensitive stable sort order of a name vector}
\description{
  Returns the order in which the names sort when the letters \code{A} to
  \code{Z} are folded to \code{a} to \code{z} and bytes are otherwise compared
  as unsigned values, a proper prefix first. Names that compare equal keep
  their original order (the sort is stable). The result does not depend on the
  locale. Indices are zero-based.
}
\usage{
sort_newname_list(names)
}
\arguments{
  \item{names}{an atomic vector taken as character, as \code{as.character()}
    takes it: numbers become the text \code{as.character()} gives them (so
    \code{100000} becomes \code{"1e+05"}, and \code{0.1 + 0.2}
    \code{"0.3"}), and every classed vector (factors,
    dates, times, 64-bit integers, any class with an \code{as.character()}
    method) the text its method gives, so a factor gives its labels unless a
    subclass's method says otherwise. \code{NA} is compared as the text
    \code{"NA"}. A list is an error, and so is a data frame: pass one of its
    columns. A classed list whose class has an \code{as.character()} method,
    such as \code{POSIXlt}, is taken by that method.}
}
\details{
  Text is compared as stored, without translation between encodings: the
  same character in latin1 and in UTF-8 is two different names here, though
  \code{==} calls them equal. For a vector with no \code{NA} whose strings
  are ASCII or all in one declared encoding, the result is
  \code{order(chartr("A-Z", "a-z", names), method = "radix") - 1L}; R puts
  \code{NA} last instead, and \code{chartr()} re-encodes latin1 to UTF-8.
}
\value{
  An integer vector as long as \code{names}: the zero-based indices of
  \code{names} in sorted order. Add 1 to index R vectors with it.
}
\seealso{\code{\link{tavrolin}} for orders, indices and positions.}
\examples{
x <- c("b", "A", "a", "B")
o <- sort_newname_list(x)
o                  # 1 2 0 3
x[o + 1L]          # "A" "a" "b" "B"
sort_newname_list(c(10, 9, 100))   # compared as text: 0 2 1
sort_newname_list(as.Date("1970-01-01") + c(10, 9))   # as dates' text: 1 0
}
