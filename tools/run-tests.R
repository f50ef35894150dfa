# Runs the test suite against the installed package and ends with the line
# "N passed, N failed". Exits non-zero when anything failed.
#   R CMD INSTALL . && Rscript tools/run-tests.R
# Extra arguments name test files to run alone, e.g. `Rscript tools/run-tests.R sort`.
# A line for each file as it ends, with its counts and time, so that a run
# shows where it is; then the failures in full.
progress_reporter <- function() {
  testthat::ProgressReporter$new(show_praise = FALSE, min_time = 1, update_interval = Inf)
}
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) paste(args, collapse = "|") else NULL
res <- as.data.frame(testthat::test_dir("tests/testthat", package = "tavrolin",
                                        load_package = "installed", filter = filter,
                                        reporter = progress_reporter(),
                                        stop_on_failure = FALSE))
passed <- sum(res$passed)
failed <- sum(res$failed) + sum(res$error)
cat(sprintf("%d passed, %d failed\n", passed, failed))
if (failed > 0 || nrow(res) == 0) quit(status = 1)
