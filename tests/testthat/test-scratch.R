# Long sorts take their scratch from the process heap and must give it back
# however they end: interrupted, or failing to get it. CI runs this file once
# more under LeakSanitizer, which reports any block the module loses.

rss_mb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS:", status, value = TRUE))) / 1024
}

# Runs f() while a shell in the background sends this process SIGINT
# about `delay` seconds after f starts, then writes down when it sent it.
# Returns the seconds from the signal to its effect when it interrupted f,
# or NA when f ended first: the signal is then awaited, and caught, before
# this returns, however late the shell sends it, so that it lands nowhere
# else.
interrupt_after <- function(f, delay) {
  sent <- tempfile()
  on.exit(unlink(sent))
  system(sprintf("(sleep %.3f; kill -INT %d; date +%%s.%%N >%s) >/dev/null 2>&1 &",
                 delay, Sys.getpid(), shQuote(sent)))
  sent_at <- function() {
    for (i in 1:2000) {
      t <- if (file.exists(sent)) suppressWarnings(as.numeric(readLines(sent, warn = FALSE))) else numeric()
      if (length(t) == 1 && !is.na(t)) return(t)
      Sys.sleep(0.005)
    }
    stop("no interrupt was sent within 10 seconds")
  }
  in_f <- TRUE
  caught <- NA
  tryCatch({
    f()
    in_f <- FALSE
    sent_at()
    Sys.sleep(0.1)
    stop("the interrupt sent did not arrive")
  }, interrupt = function(cond) caught <<- as.numeric(Sys.time()))
  if (in_f) caught - sent_at() else NA
}

test_that("sorts interrupted part way give back their scratch and leave R working", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")), "too slow under valgrind")
  set.seed(8)
  gene <- function(k) paste0(sample(c("Nm", "gene_", "Hist1h", "abc"), k, TRUE), sample.int(99999L, k, TRUE))
  d <- unique(gene(1.4e6))
  n <- 1.2e6
  # one path each of the sort by runs: repeated strings, whose records
  # are sorted by radix passes; mostly distinct strings, whose records are
  # split by their first bytes before the radix passes; and no string twice
  shapes <- list(repeats = sample(rep_len(c(d[1:2e5], toupper(d[1:1e5])), n)),
                 mostly_distinct = sample(c(d[1:8e5], sample(d[1:8e5], n - 8e5, TRUE))),
                 all_distinct = d[1:n])
  for (nm in names(shapes)) {
    x <- shapes[[nm]]
    want <- sort_newname_list(x)
    took <- system.time(sort_newname_list(x))[["elapsed"]]
    before <- rss_mb()
    inside <- 0
    for (i in 1:12) {
      res <- NULL
      late <- interrupt_after(function() res <<- sort_newname_list(x), runif(1, 0.05, 0.95) * took)
      if (!is.na(late)) inside <- inside + 1 else expect_identical(res, want, label = nm)
    }
    expect_gt(inside, 2)
    # twelve lost blocks of scratch would be hundreds of megabytes
    expect_lt(rss_mb() - before, 100, label = paste("growth of resident memory (MB),", nm))
    expect_identical(sort_newname_list(x), want)
  }
})

test_that("a sort that cannot get its scratch is an R error saying how much it asked for", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_SANITIZERS")) || nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")),
          "limits on address space do not work with the sanitizers' or valgrind's own")
  # Fifty million copies of one string fit in 1.2 GB of address space, the
  # sort's scratch for them does not.
  script <- paste(
    "library(tavrolin); x <- rep('a', 5e7)",
    "r <- tryCatch(sort_newname_list(x), error = function(e) conditionMessage(e))",
    "cat(if (is.character(r)) r else 'sorted', '\\n')", sep = "; ")
  out <- suppressWarnings(system2("sh", c("-c", shQuote(sprintf("ulimit -v 1200000; '%s' -e \"%s\"",
                                                                 file.path(R.home("bin"), "Rscript"), script))),
                                  stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  expect_match(paste(out, collapse = "\n"), "could not take [0-9.]+ MB of memory \\([0-9]+ bytes\\) for scratch")
})

# Two collections: orders with an index that nothing uses any more, and
# the vectors they refer to, go only at the second, as R keeps the value of
# a weak reference through the collection that finds its key unused.
collect <- function() for (i in 1:2) invisible(gc())

test_that("long matchings and lists of sorts stop within half a second of an interrupt, each way", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")), "too slow under valgrind")
  set.seed(81)
  gene <- function(k) paste0(sample(c("Nm", "gene_", "Hist1h", "abc"), k, TRUE), sample.int(99999L, k, TRUE))
  d <- unique(gene(1.4e6))
  # One element of four million names, six hundred thousand strings, asked
  # for two million keys: each way's loops over one element's names, or
  # over one group's keys, run for about a second.
  x <- sample(rep_len(c(d[1:4e5], toupper(d[1:2e5])), 4e6))
  o <- list(sort_newname_list(x))
  indexed <- sort_name_lists(list(x), index = TRUE)
  keys <- sample(x, 2e6)
  key_labels <- rep("a", 2e6)
  calls <- list(
    search = function() rows_by("search", list(x), keys, key_labels, "A", o),
    walk = function() rows_by("walk", list(x), keys, key_labels, "A", o),
    classes = function() rows_by("classes", list(x), keys, key_labels, "A", o),
    count = function() rows_by("count", list(x), keys, key_labels, "A"),
    classes_without_orders = function() rows_by("classes", list(x), keys, key_labels, "A"),
    index_runs = function() rows_by("index", list(x), keys, key_labels, "A", indexed),
    index_ranks = function() rows_by("index ranks", list(x), keys, key_labels, "A", indexed),
    index_made = function() lapply(sort_name_lists(list(x), index = TRUE), identity),
    # a hundred sorts of 200,000 names, each too short to poll on its own
    sort_name_lists = function() sort_name_lists(rep(list(d[1:2e5]), 100)))
  for (nm in names(calls)) {
    f <- calls[[nm]]
    want <- f()
    took <- system.time(f())[["elapsed"]]
    collect()
    before <- rss_mb()
    inside <- 0
    for (i in 1:4) {
      late <- interrupt_after(f, runif(1, 0.1, 0.8) * took)
      if (!is.na(late)) {
        inside <- inside + 1
        # the sanitizers' checks slow every loop down several times
        if (!nzchar(Sys.getenv("TAVROLIN_UNDER_SANITIZERS")))
          expect_lt(late, 0.5, label = paste("seconds from the interrupt to its effect,", nm))
      }
    }
    expect_gt(inside, 0, label = nm)
    # a lost table of strings alone would be 32 MB each time
    collect()
    expect_lt(rss_mb() - before, 60, label = paste("growth of resident memory (MB),", nm))
    expect_identical(f(), want, label = nm)
  }
})
