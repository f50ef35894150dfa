\name{read_gmt}
\alias{read_gmt}
\title{Read a gene-set collection from a GMT file}
\description{
  Reads a GMT file, the form gene-set collections (MSigDB's among them) are
  shipped in: one set a line, its name, a description and its genes,
  separated by tabs. Plain and compressed files alike (gzip, bzip2, xz), LF
  or CRLF line ends.
}
\usage{
read_gmt(file)
}
\arguments{
  \item{file}{the path of a GMT file, or a connection (read from where it
    stands if open, else opened and closed again).}
}
\details{
  The file's bytes are read through R's own connections (\code{gzfile()}
  for a path, which reads plain and compressed files) and made into the sets
  by the package's native code. A line's first field is the set's name and
  its second the description, both kept as written, empty or not; each
  further field that is not empty is a gene, as written. A line of nothing
  but tabs and spaces is blank, and skipped; a line of a name and a
  description alone is a set of no gene. Names and genes are declared UTF-8
  and otherwise taken as they are.

  A gene that stands in many sets, as a collection's genes do, is one string
  in R, made once: the sets share it, as \code{\link{sort_name_lists}} then
  reads it once.

  A line of one field (no tab) and a line holding a NUL byte are errors that
  give the line's number and its start; a missing file is an error naming
  it. A set name used twice is kept twice, with a warning naming it.
}
\value{
  A named list of character vectors, one for each set in the order of the
  file, with the attribute \code{"descriptions"}: a character vector of the
  sets' descriptions, in the same order (\code{attr(sets, "descriptions")};
  subsetting the list drops it, as it drops any attribute but names).
}
\seealso{\code{\link{match_sets}} for the sets in the genes of a data set,
  \code{\link{match_enrichment}} for the over-representation test.}
\examples{
file <- system.file("extdata", "pathways.gmt", package = "tavrolin")
sets <- read_gmt(file)
lengths(sets)
head(attr(sets, "descriptions"), 3)
}
