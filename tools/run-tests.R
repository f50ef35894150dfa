# Runs the test suite against the installed package and ends with the line
# "N passed, N failed". Exits non-zero when anything failed.
#   R CMD INSTALL . && Rscript tools/run-tests.R
# Extra arguments name test files to run alone, e.g. `Rscript tools/run-tests.R sort`.
# A line for each file as it ends, with its counts and time; within a long
# file, a line once 10 seconds have passed since the last, as a test ends or
# while a test waits for an R of its own (heartbeat() in
# tests/testthat/helper-own-r.R), so that a run shows where it is; then the
# failures in full.
progress_reporter <- function() {
  Reporter <- R6::R6Class("TavrolinProgress", inherit = testthat::ProgressReporter,
    public = list(
      file_start = 0, last_line = 0, test = "",
      start_file = function(file) {
        self$file_start <- self$last_line <- proc.time()[["elapsed"]]
        super$start_file(file)
      },
      start_test = function(context, test) {
        self$test <- test
        super$start_test(context, test)
      },
      end_test = function(context, test) {
        self$heartbeat(sprintf("\"%s\" done", test))
        super$end_test(context, test)
      },
      heartbeat = function(what = sprintf("in \"%s\"", self$test)) {
        now <- proc.time()[["elapsed"]]
        if (now - self$last_line < 10) return(invisible())
        self$cat_line(sprintf("  ... %s: %s, %.0f s into the file", self$file_name, what,
                              now - self$file_start))
        self$last_line <- now
      }
    ))
  Reporter$new(show_praise = FALSE, min_time = 1, update_interval = Inf)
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
