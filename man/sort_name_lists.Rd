\name{sort_name_lists}
\alias{sort_name_lists}
\title{Sort orders of every name vector of a list}
\description{
  Applies the case-insensitive stable sort of \code{\link{sort_newname_list}}
  to every element of a list at once. Indices are zero-based.
}
\usage{
sort_name_lists(name_lists)
}
\arguments{
  \item{name_lists}{a list whose elements are vectors, each taken as
    character as \code{\link{sort_newname_list}} takes it. A data frame is
    the list of its columns, as \code{lapply()} sees it: each column is
    sorted.}
}
\value{
  A list as long as \code{name_lists}, with its names, as \code{lapply()}
  would name it; element \code{i} is the zero-based order vector of
  \code{name_lists[[i]]}, so that \code{orders[["SET_A"]]} is the order of
  \code{name_lists[["SET_A"]]}.
}
\seealso{\code{\link{tavrolin}} for the workflow these orders serve.}
\examples{
sort_name_lists(list(c("b", "a"), character(0), "x"))
sets <- list(PW_A = c("TP53", "brca1"), PW_B = "egfr")
orders <- sort_name_lists(sets)
find_old_names2(sets$PW_A, orders[["PW_A"]], "tp53")
sort_name_lists(data.frame(a = c("b", "A"), b = c("x", "y")))   # by column
}
