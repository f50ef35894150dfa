\name{unique_names}
\alias{unique_names}
\title{Each name once, as the package compares names}
\description{
  \code{x} without each name that equals an earlier one as the package
  compares names (the letters \code{A} to \code{Z} folded to \code{a} to
  \code{z}, every other byte as stored): the first spelling of each name, in
  the order of \code{x}.
}
\usage{
unique_names(x)
}
\arguments{
  \item{x}{a vector of names, taken as character as
    \code{\link{sort_newname_list}} takes it.}
}
\details{
  Where \code{unique()} keeps \code{"TP53"} and \code{"tp53"} as two names,
  \code{unique_names()} keeps one, \code{"TP53"}, as the first to come. An
  \code{NA} is the name \code{"NA"}, as everywhere in the package. The names
  are grouped by their strings first and by their text once, so a vector
  whose names repeat costs about a pass over its pointers.
}
\value{
  A character vector, without names or other attributes.
}
\seealso{\code{\link{match_enrichment}}, which counts each name once so.}
\examples{
unique_names(c("TP53", "Egfr", "tp53", "EGFR", "myc", NA, "NA"))
unique(c("TP53", "Egfr", "tp53", "EGFR", "myc"))
}
