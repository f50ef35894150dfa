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

# Two collections: orders with an index that nothing uses any more, and
# the vectors they refer to, go only at the second, as R keeps the value of
# a weak reference through the collection that finds its key unused.
collect <- function() for (i in 1:2) invisible(gc())

# Resident memory is measured in an R of its own (in_own_r) whose allocator
# gives back to the system every block of 128 kB or more as soon as it is
# freed. By default glibc raises that threshold as large blocks are freed,
# and then keeps tens of megabytes of R's freed vectors resident in the
# process heap, an amount that varies from run to run and hides lost
# scratch of the same size.
#
# Under the sanitizers, whose allocator holds freed blocks back for a
# while, resident memory tells nothing; LeakSanitizer checks these tests
# there, block by block.
own_r_helpers <- list(rss_mb = rss_mb, interrupt_after = interrupt_after, collect = collect,
                      rows_by = rows_by)

test_that("sorts interrupted part way give back their scratch and leave R working", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")), "too slow under valgrind")
  res <- in_own_r(own_r_helpers, function() {
    set.seed(8)
    gene <- function(k) paste0(sample(c("Nm", "gene_", "Hist1h", "abc"), k, TRUE), sample.int(99999L, k, TRUE))
    d <- unique(gene(1.4e6))
    n <- 1.2e6
    # one path each of the sort by runs: repeated strings, whose records
    # are sorted by radix passes; mostly distinct strings, whose records are
    # split by their first bytes before the radix passes; and no string
    # twice; and the sort by ranks of a few strings repeated many times over
    shapes <- list(few_strings = sample(rep_len(c(d[1:2e4], toupper(d[1:5e3])), n)),
                   repeats = sample(rep_len(c(d[1:2e5], toupper(d[1:1e5])), n)),
                   mostly_distinct = sample(c(d[1:8e5], sample(d[1:8e5], n - 8e5, TRUE))),
                   all_distinct = d[1:n])
    lapply(shapes, function(x) {
      want <- sort_newname_list(x)
      took <- system.time(sort_newname_list(x))[["elapsed"]]
      collect()
      before <- rss_mb()
      inside <- 0
      wrong <- 0
      for (i in 1:12) {
        res <- NULL
        late <- interrupt_after(function() res <<- sort_newname_list(x), runif(1, 0.05, 0.95) * took)
        if (!is.na(late)) inside <- inside + 1 else if (!identical(res, want)) wrong <- wrong + 1
      }
      collect()
      list(inside = inside, wrong = wrong, growth = rss_mb() - before,
           after = identical(sort_newname_list(x), want))
    })
  })
  for (nm in names(res)) {
    r <- res[[nm]]
    expect_gt(r$inside, 2, label = paste("sorts interrupted,", nm))
    expect_identical(r$wrong, 0, label = paste("sorts that ended before the interrupt and were wrong,", nm))
    # each lost block of scratch would be ten megabytes or more
    if (!sanitized)
      expect_lt(r$growth, 5, label = paste("growth of resident memory (MB),", nm))
    expect_true(r$after, label = paste("a sort after the interrupts is right,", nm))
  }
})

test_that("a sort that cannot get its scratch is an R error saying how much it asked for", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(sanitized || nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")),
          "limits on address space do not work with the sanitizers' or valgrind's own")
  # Fifty million copies of one string and their order fit in 800 MB of
  # address space (about 700 MB here), the sort's scratch for them does not
  # (200 MB more).
  script <- paste(
    "library(tavrolin); x <- rep('a', 5e7)",
    "r <- tryCatch(sort_newname_list(x), error = function(e) conditionMessage(e))",
    "cat(if (is.character(r)) r else 'sorted', '\\n')", sep = "; ")
  out <- suppressWarnings(system2("sh", c("-c", shQuote(sprintf("ulimit -v 800000; '%s' -e \"%s\"", rscript, script))),
                                  stdout = TRUE, stderr = TRUE, env = r_libs))
  expect_match(paste(out, collapse = "\n"), "could not take [0-9.]+ MB of memory \\([0-9]+ bytes\\) for scratch")
})

test_that("long matchings and lists of sorts stop within half a second of an interrupt, each way", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")), "too slow under valgrind")
  res <- in_own_r(own_r_helpers, function() {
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
      index_found = function() match_found(list(x), keys, key_labels, "A", indexed),
      # a hundred sorts of 200,000 names, each too short to poll on its own
      sort_name_lists = function() sort_name_lists(rep(list(d[1:2e5]), 100)))
    lapply(calls, function(f) {
      want <- f()
      took <- system.time(f())[["elapsed"]]
      collect()
      before <- rss_mb()
      late <- vapply(1:4, function(i) interrupt_after(f, runif(1, 0.1, 0.8) * took), 0)
      collect()
      list(late = late, growth = rss_mb() - before, after = identical(f(), want))
    })
  })
  for (nm in names(res)) {
    r <- res[[nm]]
    late <- r$late[!is.na(r$late)]
    expect_gt(length(late), 0, label = paste("calls interrupted,", nm))
    # the sanitizers' checks slow every loop down several times
    if (!sanitized)
      expect_lt(max(late, 0), 0.5, label = paste("seconds from the interrupt to its effect,", nm))
    # a lost table of strings alone would be 32 MB each time, the lost
    # scratch of the list of sorts about 2 MB
    if (!sanitized)
      expect_lt(r$growth, 5, label = paste("growth of resident memory (MB),", nm))
    expect_true(r$after, label = paste("a call after the interrupts is right,", nm))
  }
})
