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
# environment; what f returns comes back.
in_own_r <- function(helpers, f) {
  fns <- c(helpers, list(f = f))
  for (i in seq_along(fns)) environment(fns[[i]]) <- globalenv()
  files <- tempfile(c("fns", "script", "out"), fileext = c(".rds", ".R", ".rds"))
  on.exit(unlink(files))
  saveRDS(fns, files[1])
  writeLines(c("suppressMessages(library(tavrolin))",
               sprintf("list2env(readRDS(%s), globalenv())", deparse(files[1])),
               sprintf("saveRDS(f(), %s)", deparse(files[3]))), files[2])
  # SIGINT at its default in that R, however this one was started: R 4.5
  # leaves it ignored when it starts with it ignored. (env has the option
  # from coreutils 8.31 on.)
  default_int <- if (system2("env", c("--default-signal=INT", "true"), stdout = FALSE, stderr = FALSE) == 0)
    "--default-signal=INT"
  log <- suppressWarnings(system2("env", c(default_int, "MALLOC_MMAP_THRESHOLD_=131072", r_libs,
                                           shQuote(rscript), shQuote(files[2])),
                                  stdout = TRUE, stderr = TRUE))
  if (!file.exists(files[3])) stop("the R started for this test failed:\n", paste(log, collapse = "\n"))
  readRDS(files[3])
}
