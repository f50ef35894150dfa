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
  \item{names}{an atomic vector, taken as character (numbers become their
    text, factors their labels). \code{NA} is compared as the text
    \code{"NA"}.}
}
\value{
  An integer vector as long as \code{names}: the zero-based indices of
  \code{names} in sorted order. Add 1 to index R vectors with it.
}
\examples{
x <- c("b", "A", "a", "B")
o <- sort_newname_list(x)
o                  # 1 2 0 3
x[o + 1L]          # "A" "a" "b" "B"
sort_newname_list(c(10, 9, 100))   # compared as text: 0 2 1
}
