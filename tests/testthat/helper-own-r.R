# Tests that need an R of their own: one whose memory nothing else of the
# test run has touched, started with settings of its own.

# An R of its own that a test starts finds this package where this R does.
rscript <- file.path(R.home("bin"), "Rscript")
r_libs <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))

sanitized <- nzchar(Sys.getenv("TAVROLIN_UNDER_SANITIZERS"))
under_valgrind <- nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND"))

# Runs f() in a new R whose allocator gives back to the system, at once,
# every block of 128 kB or more that is freed (glibc's
# MALLOC_MMAP_THRESHOLD_): memory freed is then unmapped, so that resident
# memory shows what is kept, and a read of freed memory faults. f runs there
# with `helpers`, a named list of functions, defined in its global
# environment; what f returns comes back. While it runs, the test run's
# reporter is given its heartbeat, so that a long wait still shows.
in_own_r <- function(helpers, f) {
  fns <- c(helpers, list(f = f))
  for (i in seq_along(fns)) environment(fns[[i]]) <- globalenv()
  files <- tempfile(c("fns", "script", "out", "log", "status"), fileext = c(".rds", ".R", ".rds", ".txt", ".txt"))
  on.exit(unlink(files))
  saveRDS(fns, files[1])
  # what f returns is written whole before it is where this R looks for it
  writeLines(c("suppressMessages(library(tavrolin))",
               sprintf("list2env(readRDS(%s), globalenv())", deparse(files[1])),
               sprintf("saveRDS(f(), %s)", deparse(paste0(files[3], ".part"))),
               sprintf("file.rename(%s, %s)", deparse(paste0(files[3], ".part")), deparse(files[3]))),
             files[2])
  # SIGINT at its default in that R, however this one was started: R 4.5
  # leaves it ignored when it starts with it ignored, and so does a shell for
  # what it runs in the background. (env has the option from coreutils 8.31
  # on.)
  default_int <- if (system2("env", c("--default-signal=INT", "true"), stdout = FALSE, stderr = FALSE) == 0)
    "--default-signal=INT"
  cmd <- paste(c("env", default_int, "MALLOC_MMAP_THRESHOLD_=131072", shQuote(r_libs), shQuote(rscript),
                 shQuote(files[2]), ">", shQuote(files[4]), "2>&1; echo $? >", shQuote(files[5])),
               collapse = " ")
  system2("sh", c("-c", shQuote(cmd)), wait = FALSE)
  while (!file.exists(files[5]) || length(readLines(files[5], warn = FALSE)) == 0) {
    Sys.sleep(0.1)
    heartbeat()
  }
  if (!file.exists(files[3]))
    stop("the R started for this test failed:\n", paste(readLines(files[4], warn = FALSE), collapse = "\n"))
  readRDS(files[3])
}

# Tells the reporter of tools/run-tests.R, where it is the one running, that
# the test is still at work.
heartbeat <- function() {
  reporter <- testthat::get_reporter()
  # test_dir() runs it beside a reporter of its own
  each <- if (inherits(reporter, "MultiReporter")) reporter$reporters else list(reporter)
  for (r in each) if (is.environment(r) && is.function(r$heartbeat)) r$heartbeat()
}
