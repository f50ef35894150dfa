# Benchmarks of tavrolin against what an R user would otherwise write.
#
#   R CMD INSTALL . && Rscript bench/run.R [--max-size=1e7] [--iterations=7]
#                                          [--only=sort|shapes|lists|match|workflow|cliffs] [--save]
#
# Prints a table of median times, ratios (tavrolin's time over the peer's,
# and paired ones for the main peers, see paired_ratio) and memory, writes it
# to results.csv and plots the sort timings to sort.png, in
# bench/results/local/ (not tracked). --save writes them to bench/results/
# instead, replacing the committed results. Needs the Suggests bench and
# data.table. A full run takes about 40 minutes here and up to 6 GB of memory.

for (pkg in c("bench", "data.table")) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    message("bench/run.R needs the packages bench and data.table:\n",
            "  install.packages(c(\"bench\", \"data.table\"))\n",
            "or, on Debian: apt-get install r-cran-bench r-cran-data.table")
    quit(status = 1)
  }
}
suppressPackageStartupMessages({
  library(tavrolin)
  library(data.table)
})

opt <- function(name, default) {
  a <- grep(paste0("^--", name, "="), commandArgs(trailingOnly = TRUE), value = TRUE)
  if (length(a)) as.numeric(sub("^[^=]*=", "", a[1])) else default
}
max_size <- opt("max-size", 1e7)
only <- sub("^--only=", "", grep("^--only=", commandArgs(trailingOnly = TRUE), value = TRUE))
part <- function(name) length(only) == 0L || name %in% only
iterations <- opt("iterations", 7)
save <- "--save" %in% commandArgs(trailingOnly = TRUE)
file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
here <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg))) else "bench"
out_dir <- if (save) file.path(here, "results") else file.path(here, "results", "local")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

# Names shaped like gene symbols: short alphanumerics with common prefixes and
# suffixes, 30% of them upper-cased.
prefixes <- c("ABC", "Tp", "MIR", "LINC", "gene_", "Hist1h", "Slc", "Cd", "Znf", "Olfr")
suffixes <- c("", "", "", "", "-AS1", "_b", "a", "P2")
gene_like <- function(n) {
  paste0(sample(prefixes, n, TRUE), sample.int(99999L, n, TRUE), sample(suffixes, n, TRUE))
}
upper_some <- function(x, share = 0.3) {
  up <- runif(length(x)) < share
  x[up] <- toupper(x[up])
  x
}
# About five copies of each distinct name.
gene_names <- function(n) {
  d <- unique(gene_like(ceiling(n / 4)))
  upper_some(sample(rep_len(d, n)))
}
distinct_names <- function(n) {
  upper_some(paste0(sample(prefixes, n, TRUE), sample.int(n), sample(suffixes, n, TRUE)))
}

# Peak resident memory that one call takes, in bytes, R's heap and the
# process heap alike, as a user sees it: measured in a fresh R process that
# reads the call's arguments from a file, makes the call once and reports
# its high-water mark beyond what it held before (the mark is reset first
# where Linux allows it, as reading the file may have peaked higher). In
# this process, memory that earlier calls gave back to the allocator would
# be used again unseen. The median of three such processes: one alone once
# showed 8 bytes a name more on distinct names at 1e6 than any of six
# measured after it. Linux only; NA elsewhere.
peak_rss_of <- function(args, call, setup = "") {
  if (!file.exists("/proc/self/status")) return(NA_real_)
  data <- tempfile(fileext = ".rds")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(c(data, script)))
  saveRDS(args, data, compress = FALSE)
  writeLines(c(
    "status <- function(field) as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE))) * 1024",
    sprintf("a <- readRDS('%s'); library(tavrolin); %s invisible(gc())", data,
            if (nzchar(setup)) paste0(setup, ";") else ""),
    "try(cat('5', file = '/proc/self/clear_refs'), silent = TRUE)",
    sprintf("before <- status('VmRSS'); r <- %s; cat(status('VmHWM') - before, '\\n')", call)),
    script)
  median(vapply(1:3, function(i) {
    out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE,
                   env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
    as.numeric(out[length(out)])
  }, numeric(1)))
}
peak_rss <- function(x) peak_rss_of(x, "sort_newname_list(a)")

results <- list()
record <- function(benchmark, size, marks, rows = NA_real_, paired = numeric(0), rss = NA_real_,
                   keys = NA_real_, kept = numeric(0), scratch = NA_real_) {
  # bench's median leaves out the iterations in which R collected garbage;
  # the median of all iterations is kept beside it.
  df <- data.frame(benchmark = benchmark, size = size,
                   method = as.character(marks$expression),
                   median_s = as.numeric(marks$median),
                   median_with_gc_s = vapply(marks$time, function(t) median(as.numeric(t)), 0),
                   mem_bytes = as.numeric(marks$mem_alloc),
                   iterations = marks$n_itr, gc = marks$n_gc,
                   rows = rows, keys = keys, stringsAsFactors = FALSE)
  tav <- df$median_s[1]
  df$ratio <- tav / df$median_s  # first method is tavrolin's
  df$ratio_paired <- unname(paired[df$method])
  df$bytes_per <- df$mem_bytes / if (is.na(rows)) size else rows
  # The peak resident memory of tavrolin's call, per name or row.
  df$rss_bytes <- c(rss, rep(NA_real_, nrow(df) - 1L))
  df$rss_bytes_per <- c(rss / if (is.na(rows)) size else rows, rep(NA_real_, nrow(df) - 1L))
  # What a method keeps beside its result (an index, a keyed table), per name.
  df$kept_bytes_per <- unname(kept[df$method]) / size
  # The most scratch that tavrolin's call held at once, as it reports it.
  df$scratch_bytes <- c(scratch, rep(NA_real_, nrow(df) - 1L))
  results[[length(results) + 1L]] <<- df
  cat("\n==", benchmark, "| size", format(size, big.mark = ","), "\n")
  print(df[, c("method", "median_s", "median_with_gc_s", "ratio", "ratio_paired", "mem_bytes",
               "bytes_per", "rss_bytes_per", "kept_bytes_per", "gc")],
        row.names = FALSE, digits = 3)
  invisible(df)
}
# When every iteration had a garbage collection, bench warns that it cannot
# leave them out; the table says so already (median_with_gc_s, gc), so the
# warning is not repeated at the end of the run.
quiet_gc <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("GC in every iteration", conditionMessage(w), fixed = TRUE))
      invokeRestart("muffleWarning")
  })
}
# The ratios that the targets are set in are also taken from interleaved
# runs: in each round tavrolin's call and the peer's run back to back, in
# alternating order, and the median of the per-round ratios is kept. Timings
# on a shared machine drift during a run, and bench times every iteration of
# one expression before the next, minutes apart for the long ones; the
# ratio of two such medians moves with the drift, the paired one much less.
paired_ratio <- function(tav, peer, rounds, env = parent.frame()) {
  time_of <- function(e) {
    t0 <- bench::hires_time()
    eval(e, env)
    as.numeric(bench::hires_time() - t0)
  }
  r <- numeric(rounds)
  for (i in seq_len(rounds)) {
    if (i %% 2) {
      a <- time_of(tav)
      b <- time_of(peer)
    } else {
      b <- time_of(peer)
      a <- time_of(tav)
    }
    r[i] <- a / b
  }
  median(r)
}
# bench::mark, its iterations capped: those of the slow peers at 3.
mark <- function(..., exprs = NULL, n = iterations) {
  if (is.null(exprs)) return(quiet_gc(bench::mark(..., check = FALSE, min_iterations = n, max_iterations = n,
                                                  time_unit = "s")))
  slow <- names(exprs) == "order(tolower(x))"
  m <- quiet_gc(bench::mark(exprs = exprs[!slow], check = FALSE, min_iterations = n, max_iterations = n,
                            time_unit = "s", env = parent.frame()))
  if (!any(slow)) return(m)
  rbind(plain_marks(m), plain_marks(quiet_gc(bench::mark(exprs = exprs[slow], check = FALSE, min_iterations = 3,
                                                         max_iterations = 3, time_unit = "s",
                                                         env = parent.frame()))))
}
# What record() reads of bench's results, as a data frame that rbind() joins.
plain_marks <- function(m) {
  data.frame(expression = as.character(m$expression), median = as.numeric(m$median),
             time = I(lapply(m$time, as.numeric)), mem_alloc = as.numeric(m$mem_alloc),
             n_itr = m$n_itr, n_gc = m$n_gc, stringsAsFactors = FALSE)
}

set.seed(1)
sizes <- 10^(3:7)
sizes <- sizes[sizes <= max_size]
if (!part("sort")) sizes <- numeric(0)
for (n in sizes) {
  it <- if (n >= 1e7) 3 else iterations
  x <- gene_names(n)
  y <- tolower(x)
  stopifnot(identical(sort_newname_list(x), order(chartr("A-Z", "a-z", x), method = "radix") - 1L))
  # order(tolower(x)) as a user writes it collates by the locale, and takes
  # seconds from a million names: timed up to there, three times.
  user <- if (n <= 1e6) list(`order(tolower(x))` = quote(order(tolower(x)))) else list()
  record("sort gene-like", n, mark(
    exprs = c(list(sort_newname_list = quote(sort_newname_list(x)),
                   `order(tolower(x), method = "radix")` = quote(order(tolower(x), method = "radix")),
                   `order(y), y folded` = quote(order(y, method = "radix"))), user), n = it),
    paired = c(`order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                   quote(order(y, method = "radix")),
                                                   if (n >= 1e7) 5 else 21)),
    rss = peak_rss(x))
  u <- distinct_names(n)
  yu <- tolower(u)
  stopifnot(identical(sort_newname_list(u), order(chartr("A-Z", "a-z", u), method = "radix") - 1L))
  user <- if (n <= 1e6) list(`order(tolower(x))` = quote(order(tolower(u)))) else list()
  record("sort all-distinct", n, mark(
    exprs = c(list(sort_newname_list = quote(sort_newname_list(u)),
                   `order(tolower(x), method = "radix")` = quote(order(tolower(u), method = "radix")),
                   `order(y), y folded` = quote(order(yu, method = "radix"))), user), n = it),
    paired = c(`order(y), y folded` = paired_ratio(quote(sort_newname_list(u)),
                                                   quote(order(yu, method = "radix")),
                                                   if (n >= 1e7) 5 else 21)),
    rss = peak_rss(u))
  o <- sort_newname_list(x)
  key <- x[1]
  record("all entries equal to a name", n, mark(
    find_old_names2 = find_old_names2(x, o, key),
    `which(tolower(x) == tolower(key))` = which(tolower(x) == tolower(key)), n = it))
  rm(x, y, u, yu, o)
  gc()
}

# Sorts of a gene-set collection (bench/collection.R), whose symbols recur
# across the sets, a few in thousands of them and most in a handful: its
# names unlisted, against R's radix order of the names already folded; the
# first 2^20 of them against the first 2^20 - 1, where the way a vector is
# sorted once changed with its length alone; and the whole list, against
# R's radix order by set and folded name, which gives every set's order at
# once.
if (part("lists")) {
  source(file.path(here, "collection.R"))
  set.seed(4)
  col <- collection()
  x <- unlist(col$sets, use.names = FALSE)
  y <- chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)
  set_of <- rep(seq_along(col$sets), lengths(col$sets))
  stopifnot(identical(sort_newname_list(x), order(y, method = "radix") - 1L))
  record("sort the collection's names", length(x), mark(
    sort_newname_list = sort_newname_list(x),
    `order(y), y folded` = order(y, method = "radix"), n = 7),
    paired = c(`order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                   quote(order(y, method = "radix")), 21)),
    rss = peak_rss(x))
  below <- x[seq_len(2^20 - 1)]
  at <- x[seq_len(2^20)]
  record("sort the collection's first 2^20 names", 2^20, mark(
    `sort_newname_list, 2^20 names` = sort_newname_list(at),
    `sort_newname_list, 2^20 - 1 names` = sort_newname_list(below), n = 7),
    paired = c(`sort_newname_list, 2^20 - 1 names` =
                 paired_ratio(quote(sort_newname_list(at)), quote(sort_newname_list(below)), 21)))
  by_set <- order(set_of, y, method = "radix")
  stopifnot(identical(unlist(lapply(sort_name_lists(col$sets), function(o) o), use.names = FALSE),
                      by_set - unname(cumsum(c(0L, lengths(col$sets))))[set_of[by_set]] - 1L))
  record("sort the collection's sets", length(x), mark(
    sort_name_lists = sort_name_lists(col$sets),
    `order(set, y), y folded` = order(set_of, y, method = "radix"), n = 7),
    paired = c(`order(set, y), y folded` = paired_ratio(quote(sort_name_lists(col$sets)),
                                                        quote(order(set_of, y, method = "radix")), 21)),
    rss = peak_rss_of(col$sets, "sort_name_lists(a)"))
  rm(col, x, y, set_of, below, at, by_set)
  gc()
}

# Names shaped as real identifiers are: ids that share a long start, of
# four forms (Ensembl transcripts, "ENST" and 11 digits; RefSeq, "NM_" and
# the like, 9 digits and a version; dbSNP, "rs" and up to 10 digits; GO,
# "GO:" and 7 digits), against random names of 15 letters and digits of the
# same count and R's radix order of the names folded; symbols repeated 20 to
# 500 times each, as a long (set, gene) table repeats them (5% in another
# case), against R's radix; and the kept index of 3,000 sets of 1,000
# nearly distinct names, against their plain sort, which sorts 3,000 small
# sets where the index sorts all their names at once.
id_forms <- list(
  ensembl = function(n) sprintf("ENST%011d", sample.int(max(2e7, 4 * n), n)),
  refseq = function(n) paste0(sample(c("NM_", "NR_", "XM_", "XR_"), n, TRUE, prob = c(5, 1, 3, 1)),
                              sprintf("%09d", sample.int(1e9, n)), ".", sample(1:4, n, TRUE)),
  dbsnp = function(n) paste0("rs", sample.int(2e9, n)),
  go = function(n) sprintf("GO:%07d", sample.int(9999999, n)))
random15 <- function(n) {
  a <- c(letters, LETTERS, 0:9)
  apply(matrix(sample(a, 15 * n, TRUE), 15), 2, paste, collapse = "")
}
symbol_stems <- c("ABC", "Tp", "Mir", "Linc", "Slc", "Cd", "Znf", "Olfr", "Hist1h", "Rps", "Kif", "Atp",
                  "Col", "Il", "Tmem", "Fam", "Zfp", "Ccdc", "Gm", "Ptpr")
repeated_symbols <- function(n, d) {
  s <- character(0)
  while (length(s) < d)
    s <- unique(c(s, paste0(sample(symbol_stems, d, TRUE), sample.int(9999L, d, TRUE),
                            sample(c("", "", "", "a", "b", "-as1"), d, TRUE))))
  x <- s[sample.int(d, n, TRUE)]
  upper_some(x, 0.05)
}
if (part("shapes")) {
  set.seed(5)
  for (n in c(1e6, 4e6)) {
    r <- random15(n)
    for (form in names(id_forms)) {
      x <- id_forms[[form]](n)
      y <- chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)
      stopifnot(identical(sort_newname_list(x), order(y, method = "radix") - 1L))
      rounds <- if (n >= 4e6) 7 else 15
      record(paste("sort ids:", form), n, mark(
        sort_newname_list = sort_newname_list(x),
        `sort_newname_list, random names` = sort_newname_list(r),
        `order(y), y folded` = order(y, method = "radix"), n = 5),
        paired = c(`sort_newname_list, random names` =
                     paired_ratio(quote(sort_newname_list(x)), quote(sort_newname_list(r)), rounds),
                   `order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                       quote(order(y, method = "radix")), rounds)),
        rss = if (n == 1e6) peak_rss(x) else NA_real_)
    }
    rm(r, x, y)
    gc()
  }
  for (d in c(2000, 20000, 50000)) {
    x <- repeated_symbols(1e6, d)
    y <- chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)
    stopifnot(identical(sort_newname_list(x), order(y, method = "radix") - 1L))
    record(sprintf("sort repeated symbols: %s distinct", format(d, big.mark = ",")), 1e6, mark(
      sort_newname_list = sort_newname_list(x),
      `order(y), y folded` = order(y, method = "radix"), n = 7),
      paired = c(`order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                     quote(order(y, method = "radix")), 21)),
      rss = peak_rss(x))
  }
  u <- unique(sprintf("%s%07d", sample(c("ENSG", "Gene_", "Tp", "LINC"), 3.2e6, TRUE),
                      sample.int(9e6, 3.2e6)))[1:3e6]
  distinct_sets <- split(sample(u), rep(seq_len(3000), each = 1000))
  names(distinct_sets) <- NULL
  record("kept index build: 3,000 sets of 1,000 distinct names", 3e6, mark(
    `sort_name_lists(index = TRUE)` = sort_name_lists(distinct_sets, index = TRUE),
    `sort_name_lists()` = sort_name_lists(distinct_sets), n = 5),
    paired = c(`sort_name_lists()` = paired_ratio(quote(sort_name_lists(distinct_sets, index = TRUE)),
                                                  quote(sort_name_lists(distinct_sets)), 7)))
  rm(u, distinct_sets)
  gc()
}

if (part("lists")) {
  set.seed(2)
  lists <- lapply(seq_len(1e5), function(i) gene_names(10))
  record("sort_name_lists, 1e5 vectors of 10", 1e6, mark(
    sort_name_lists = sort_name_lists(lists),
    `lapply + order(tolower(v), method = "radix")` = lapply(lists, function(v) order(tolower(v), method = "radix")),
    n = 5))
  rm(lists)
}

# Labelled matching, against data.table with a kept index and in one shot,
# a plain R loop and the pairwise design. The pairwise designs are compiled
# from bench/literal.cpp, only when the matching is measured.
if (part("match")) {
  lib_dir <- tempfile("literal")
  dir.create(lib_dir)
  invisible(file.copy(file.path(here, "literal.cpp"), lib_dir))
  so <- file.path(lib_dir, paste0("literal", .Platform$dynlib.ext))
  old <- setwd(lib_dir)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", basename(so), "literal.cpp"), stdout = FALSE)
  setwd(old)
  if (status != 0) stop("could not build bench/literal.cpp")
  dyn.load(so)
}

plain_rows <- function(name_lists, keys, key_labels, list_labels, orders) {
  kl <- tolower(key_labels)
  ll <- tolower(list_labels)
  lk <- tolower(keys)
  out <- vector("list", length(name_lists))
  for (j in seq_along(name_lists)) {
    sel <- which(kl == ll[j])
    if (!length(sel)) next
    sorted <- tolower(name_lists[[j]])[orders[[j]] + 1L]
    pos <- match(lk[sel], sorted)
    pos <- pos[!is.na(pos)]
    if (length(pos)) out[[j]] <- cbind(j - 1L, pos - 1L)
  }
  do.call(rbind, out)
}
# The data.table ways, as a user who keeps an index would write them, and one
# who does not. `fold` lower-cases A-Z only, as tavrolin compares.
fold <- function(x) chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)
# The kept index: every element's names with their folded label and name,
# the element and the name's position in the element's order, keyed on
# (label, name). Built once, outside the timing, as the orders are; in one
# shot, inside it.
dt_index <- function(name_lists, list_labels, orders, pos = NULL) {
  n <- lengths(name_lists)
  if (is.null(pos))
    pos <- unlist(lapply(orders, function(o) { p <- integer(length(o)); p[o + 1L] <- seq_along(o) - 1L; p }))
  nm <- data.table(lab = rep(fold(list_labels[seq_along(name_lists)]), n),
                   j = rep(seq_along(name_lists) - 1L, n),
                   v = fold(unlist(name_lists, use.names = FALSE)), pos = pos)
  # One row for each element and folded name, as the matching gives one row
  # for each element and key where a set holds a name in two spellings.
  nm <- unique(nm, by = c("j", "v"))
  setkeyv(nm, c("lab", "v"))
  nm
}
# Timed: every (element, key) pair whose labels and names are equal.
dt_join <- function(nm, keys, key_labels)
  nm[data.table(lab = fold(key_labels), v = fold(keys)), nomatch = NULL, allow.cartesian = TRUE]
# One shot: the index built inside the timing, with the index in place of
# the position (there is no order).
dt_one_shot <- function(name_lists, keys, key_labels, list_labels)
  dt_join(dt_index(name_lists, list_labels, NULL, sequence(lengths(name_lists)) - 1L),
          keys, key_labels)
# The table that match_table() gives, as a user of data.table would make
# it: a kept table of every element's names with their folded label and
# name, the element, its name (the set's name, or its label) and the name
# as spelled with its index, one row for each element and folded name (as
# the matching gives one row for each element and key), keyed on (label,
# name); joined with the keys, it gives the set, the name, the key, and
# their places. Made once outside the timing, or inside it in one shot.
dt_table <- function(name_lists, list_labels) {
  n <- lengths(name_lists)
  set <- if (is.null(names(name_lists))) list_labels[seq_along(name_lists)] else names(name_lists)
  names_flat <- unlist(name_lists, use.names = FALSE)
  nt <- data.table(lab = rep(fold(list_labels[seq_along(name_lists)]), n), v = fold(names_flat),
                   j = rep(seq_along(name_lists) - 1L, n), set = rep(set, n), name = names_flat,
                   index = sequence(n) - 1L)
  nt <- unique(nt, by = c("j", "v"))
  setkeyv(nt, c("lab", "v"))
  nt
}
dt_table_join <- function(nt, keys, key_labels)
  nt[data.table(lab = fold(key_labels), v = fold(keys), k = keys, key_index = seq_along(keys) - 1L),
     list(set, name, key = i.k, element = j, index, key_index = i.key_index),
     nomatch = NULL, allow.cartesian = TRUE]
dt_table_one_shot <- function(name_lists, keys, key_labels, list_labels)
  dt_table_join(dt_table(name_lists, list_labels), keys, key_labels)
# What a table of `n` rows of match_table() takes: three columns of strings
# and three of integers.
table_bytes <- function(n) n * (3 * 8 + 3 * 4)
# data.table on one thread, or on its default threads (restored after).
with_threads <- function(threads, expr) {
  old <- setDTthreads(threads)
  on.exit(setDTthreads(old))
  expr
}
default_threads <- getDTthreads()

# One matching measured: tavrolin with kept orders against data.table with a
# kept index (on one thread and on its default threads), a plain R loop and
# the pairwise design; then without orders against data.table in one shot.
bench_matching <- function(name, name_lists, keys, key_labels, list_labels) {
  orders <- sort_name_lists(name_lists)
  args <- list(name_lists, keys, key_labels, list_labels, orders)
  rows <- do.call(get_row_indices2, args)
  stopifnot(identical(rows, get_row_indices2(name_lists, keys, key_labels, list_labels)),
            identical(do.call(get_row_indices2, c(args, with_keys = TRUE))[, 1:2, drop = FALSE], rows))
  nm <- dt_index(name_lists, list_labels, orders)
  dt <- dt_join(nm, keys, key_labels)
  stopifnot(nrow(dt) == nrow(rows), identical(sort(dt$j), rows[, 1]))
  # The plain R loop and the pairwise designs compare every list label with
  # every key label: 4e9 comparisons for the fourth shape, minutes a call.
  pairwise <- as.numeric(length(name_lists)) * length(keys) < 1e9
  if (pairwise) stopifnot(identical(unname(rows), do.call(.Call, c("pairwise_rows", args))))
  # The fixed-step buffers keep rows^2 / 300 integers alive: skip when that
  # would not fit comfortably.
  literal_bytes <- 8 * 300 * (nrow(rows) / 300)^2 / 2
  kept <- list(
    get_row_indices2 = quote(do.call(get_row_indices2, args)),
    `get_row_indices2, with keys` = quote(do.call(get_row_indices2, c(args, with_keys = TRUE))),
    `data.table kept index, 1 thread` = quote(with_threads(1, dt_join(nm, keys, key_labels))),
    `data.table kept index, default threads` =
      quote(with_threads(default_threads, dt_join(nm, keys, key_labels))))
  if (pairwise) {
    kept[["plain R (which + match)"]] <- quote(do.call(plain_rows, args))
    kept[["pairwise design, doubling buffers"]] <- quote(do.call(.Call, c("pairwise_rows", args)))
    if (literal_bytes < 4e9)
      kept[["pairwise design, fixed 300-entry growth"]] <- quote(do.call(.Call, c("literal_rows", args)))
  }
  env <- environment()
  marks <- quiet_gc(bench::mark(exprs = kept, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  # The paired ratio of the rows with their keys is tavrolin's time over
  # that of the same call with_keys = TRUE, as for the peers: below 1 by what
  # the keys cost.
  peers <- intersect(c("get_row_indices2, with keys", "data.table kept index, 1 thread",
                       "data.table kept index, default threads",
                       "pairwise design, doubling buffers"), names(kept))
  paired <- vapply(peers, function(p) paired_ratio(kept[[1]], kept[[p]], 5, env), 0)
  size <- sum(lengths(name_lists))
  record(paste("get_row_indices2, kept orders:", name), size, marks, rows = nrow(rows),
         paired = paired, rss = peak_rss_of(args, "do.call(get_row_indices2, a)"),
         keys = length(keys))
  # The kept index against data.table's kept keyed table: the matching, and
  # what each takes to build and keeps. The index is made again in the
  # process that measures the matching's peak memory, as a saved one is not
  # read back.
  indexed <- sort_name_lists(name_lists, index = TRUE)
  iargs <- list(name_lists, keys, key_labels, list_labels, indexed)
  old <- options(tavrolin.ways = TRUE)
  through <- do.call(get_row_indices2, iargs)
  options(old)
  stopifnot(any(attr(through, "ways") %in% c("index", "index ranks")))
  attributes(through)[c("ways", "scratch")] <- NULL
  stopifnot(identical(through, rows))
  ikept <- list(
    `get_row_indices2, kept index` = quote(do.call(get_row_indices2, iargs)),
    `data.table kept index, 1 thread` = quote(with_threads(1, dt_join(nm, keys, key_labels))),
    `data.table kept index, default threads` =
      quote(with_threads(default_threads, dt_join(nm, keys, key_labels))),
    `get_row_indices2, kept orders` = quote(do.call(get_row_indices2, args)))
  marks <- quiet_gc(bench::mark(exprs = ikept, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  paired <- vapply(names(ikept)[-1], function(p) paired_ratio(ikept[[1]], ikept[[p]], 7, env), 0)
  record(paste("get_row_indices2, kept index:", name), size, marks, rows = nrow(rows),
         paired = paired, keys = length(keys),
         rss = peak_rss_of(args, "do.call(get_row_indices2, a)",
                           setup = "a[[5]] <- sort_name_lists(a[[1]], index = TRUE)"))
  # data.table's table: its four columns, 8 bytes a string and 4 an integer
  # (the folded strings it makes are not counted).
  dt_bytes <- sum(vapply(nm, function(col) if (is.character(col)) 8 else 4, 0)) * nrow(nm)
  build <- list(`sort_name_lists(index = TRUE)` = quote(sort_name_lists(name_lists, index = TRUE)),
                `sort_name_lists()` = quote(sort_name_lists(name_lists)),
                `data.table keyed table, from the orders` = quote(dt_index(name_lists, list_labels, orders)))
  marks <- quiet_gc(bench::mark(exprs = build, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  paired <- vapply(names(build)[-1], function(p) paired_ratio(build[[1]], build[[p]], 7, env), 0)
  record(paste("kept index build:", name), size, marks, paired = paired,
         kept = c(`sort_name_lists(index = TRUE)` = .Call("index_bytes", indexed),
                  `data.table keyed table, from the orders` = dt_bytes))
  # The table: match_table() through the kept index against data.table's
  # kept table joined to the same table, and against the matrix of the same
  # call with its keys; in one shot, without orders, against data.table
  # making its table in the call. Peak memory is given beyond the result.
  nt <- dt_table(name_lists, list_labels)
  tb <- do.call(match_table, iargs)
  dtt <- dt_table_join(nt, keys, key_labels)
  stopifnot(nrow(tb) == nrow(rows), nrow(dtt) == nrow(tb),
            identical(sort(paste(dtt$element, dtt$key_index)), sort(paste(tb$element, tb$key_index))),
            identical(tb, match_table(name_lists, keys, key_labels, list_labels)))
  tkept <- list(
    `match_table, kept index` = quote(do.call(match_table, iargs)),
    `data.table kept table, 1 thread` = quote(with_threads(1, dt_table_join(nt, keys, key_labels))),
    `get_row_indices2, kept index, with keys` = quote(do.call(get_row_indices2, c(iargs, with_keys = TRUE))))
  marks <- quiet_gc(bench::mark(exprs = tkept, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  paired <- vapply(names(tkept)[-1], function(p) paired_ratio(tkept[[1]], tkept[[p]], 7, env), 0)
  record(paste("match_table, kept index:", name), size, marks, rows = nrow(tb), paired = paired,
         keys = length(keys),
         rss = peak_rss_of(args, "do.call(match_table, a)",
                           setup = "a[[5]] <- sort_name_lists(a[[1]], index = TRUE)") - table_bytes(nrow(tb)))
  tshot <- list(
    `match_table, no orders` = quote(match_table(name_lists, keys, key_labels, list_labels)),
    `data.table one shot table, 1 thread` =
      quote(with_threads(1, dt_table_one_shot(name_lists, keys, key_labels, list_labels))))
  marks <- quiet_gc(bench::mark(exprs = tshot, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  paired <- vapply(names(tshot)[-1], function(p) paired_ratio(tshot[[1]], tshot[[p]], 5, env), 0)
  record(paste("match_table, one shot:", name), size, marks, rows = nrow(tb), paired = paired,
         keys = length(keys),
         rss = peak_rss_of(args[1:4], "do.call(match_table, a)") - table_bytes(nrow(tb)))
  rm(nt, dtt)
  shot <- list(
    `get_row_indices2, no orders` = quote(get_row_indices2(name_lists, keys, key_labels, list_labels)),
    `data.table one shot, 1 thread` =
      quote(with_threads(1, dt_one_shot(name_lists, keys, key_labels, list_labels))),
    `data.table one shot, default threads` =
      quote(with_threads(default_threads, dt_one_shot(name_lists, keys, key_labels, list_labels))))
  marks <- quiet_gc(bench::mark(exprs = shot, check = FALSE, min_iterations = 5,
                                max_iterations = 5, time_unit = "s", env = env))
  paired <- vapply(names(shot)[-1], function(p) paired_ratio(shot[[1]], shot[[p]], 5, env), 0)
  record(paste("get_row_indices2, one shot:", name), size, marks, rows = nrow(rows),
         paired = paired, rss = peak_rss_of(args[1:4], "do.call(get_row_indices2, a)"),
         keys = length(keys))
}

# Whether each key is found, on the collection's lookup, and how many keys
# each set holds, on its overlap's 2,000 genes without labels: match_found()
# and match_counts() through the kept index against data.table on one
# thread with its kept keyed table giving the same answer (a join that
# stops at each key's first row, and a join counted by set over all sets),
# and against the matrix with keys of the same call; in one shot, without
# orders, against data.table keying its table in the call. The scratch is
# what the call reports holding at most (the attribute "scratch" of
# options(tavrolin.ways = TRUE)).
bench_answers <- function(col, lookup, overlap) {
  sets <- col$sets
  L <- length(sets)
  n <- lengths(sets)
  indexed <- sort_name_lists(sets, index = TRUE)
  scratch_of <- function(expr) {
    old <- options(tavrolin.ways = TRUE)
    on.exit(options(old))
    attr(eval(expr, env), "scratch")
  }
  element <- rep(seq_along(sets) - 1L, n)
  # found: keyed on (label, folded name), as the rows' kept table (the
  # names folded in the call, as in one shot they are)
  dt_found_table <- function() {
    nm <- unique(data.table(lab = rep(fold(names(sets)), n), j = element,
                            v = fold(unlist(sets, use.names = FALSE))), by = c("j", "v"))
    setkeyv(nm, c("lab", "v"))
    nm
  }
  dt_found <- function(nm) !is.na(nm[.(fold(lookup$key_labels), fold(lookup$keys)), which = TRUE, mult = "first"])
  nf <- dt_found_table()
  keys <- lookup$keys
  kl <- lookup$key_labels
  stopifnot(identical(match_found(sets, keys, kl, orders = indexed), dt_found(nf)),
            identical(match_found(sets, keys, kl), dt_found(nf)))
  size <- sum(n)
  env <- environment()
  tasks <- list(
    found = list(
      name = "match_found, kept index: collection lookup: 23,000 sets, 200,000 (set, gene) pairs",
      first = "match_found, kept index",
      exprs = list(`match_found, kept index` = quote(match_found(sets, keys, kl, orders = indexed)),
                   `data.table kept keyed table, 1 thread` = quote(with_threads(1, dt_found(nf))),
                   `get_row_indices2, kept index, with keys` =
                     quote(get_row_indices2(sets, keys, kl, orders = indexed, with_keys = TRUE))),
      shot = list(`match_found, no orders` = quote(match_found(sets, keys, kl)),
                  `data.table one shot, 1 thread` = quote(with_threads(1, dt_found(dt_found_table())))),
      K = length(keys)))
  # counts: keyed on the folded name alone, one row for each set and name
  q <- overlap$keys[!duplicated(overlap$keys)][seq_len(2000)]
  dt_counts_table <- function() {
    nv <- unique(data.table(j = element, v = fold(unlist(sets, use.names = FALSE))))
    setkeyv(nv, "v")
    nv
  }
  dt_counts <- function(nv) tabulate(nv[.(fold(q)), j, nomatch = NULL] + 1L, L)
  nv <- dt_counts_table()
  stopifnot(identical(unname(match_counts(sets, q, orders = indexed)), dt_counts(nv)),
            identical(unname(match_counts(sets, q)), dt_counts(nv)))
  tasks$counts <- list(
    name = "match_counts, kept index: collection overlap: 23,000 sets, 2,000 genes, no labels",
    first = "match_counts, kept index",
    exprs = list(`match_counts, kept index` = quote(match_counts(sets, q, orders = indexed)),
                 `data.table kept keyed table, 1 thread` = quote(with_threads(1, dt_counts(nv))),
                 `get_row_indices2, kept index, with keys` =
                   quote(get_row_indices2(sets, q, orders = indexed, with_keys = TRUE))),
    shot = list(`match_counts, no orders` = quote(match_counts(sets, q)),
                `data.table one shot, 1 thread` = quote(with_threads(1, dt_counts(dt_counts_table())))),
    K = length(q))
  for (t in tasks) {
    marks <- quiet_gc(bench::mark(exprs = t$exprs, check = FALSE, min_iterations = 9,
                                  max_iterations = 9, time_unit = "s", env = env))
    paired <- vapply(names(t$exprs)[-1], function(p) paired_ratio(t$exprs[[1]], t$exprs[[p]], 21, env), 0)
    record(t$name, size, marks, paired = paired, keys = t$K,
           scratch = scratch_of(t$exprs[[1]]))
    marks <- quiet_gc(bench::mark(exprs = t$shot, check = FALSE, min_iterations = 5,
                                  max_iterations = 5, time_unit = "s", env = env))
    paired <- vapply(names(t$shot)[-1], function(p) paired_ratio(t$shot[[1]], t$shot[[p]], 7, env), 0)
    record(sub("kept index", "one shot", t$name), size, marks, paired = paired, keys = t$K,
           scratch = scratch_of(t$shot[[1]]))
  }
}

# Names "g123" or "G123" drawn without repeats from 4m numbers per element of
# m names, and keys drawn from the same numbers, so that about a quarter of
# the lookups hit.
shapes <- list(
  list(name = "200 lists x 20,000 names, 50,000 keys over 200 labels", L = 200, n = 20000, K = 50000, labels = 200),
  list(name = "50 lists x 20,000 names, 50,000 keys under one label", L = 50, n = 20000, K = 50000, labels = 1),
  list(name = "1,000 lists x 2,000 names, 200,000 keys over 1,000 labels", L = 1000, n = 2000, K = 200000, labels = 1000),
  list(name = "20,000 lists x 20 names, 200,000 keys over 5,000 labels", L = 20000, n = 20, K = 200000, labels = 5000)
)
if (!part("match")) shapes <- list()
set.seed(3)
for (s in shapes) {
  m <- s$n
  name_lists <- lapply(seq_len(s$L), function(j) paste0(sample(c("g", "G"), m, TRUE), sample.int(4 * m, m)))
  label_set <- paste0("Set", seq_len(s$labels))
  list_labels <- label_set[(seq_len(s$L) - 1L) %% s$labels + 1L]
  keys <- paste0(sample(c("g", "G"), s$K, TRUE), sample.int(4 * m, s$K, TRUE))
  key_labels <- upper_some(label_set[sample.int(s$labels, s$K, TRUE)])
  bench_matching(s$name, name_lists, keys, key_labels, list_labels)
}

# A gene-set collection (bench/collection.R): the overlap step of an
# enrichment analysis, query genes under each sub-collection's label, and
# lookups of (set, gene) pairs, each set labelled by its own name.
if (part("match")) {
  source(file.path(here, "collection.R"))
  set.seed(4)
  col <- collection()
  cat(sprintf("\ncollection: %d sets, sizes %d to %d (median %g), %d memberships, %d symbols\n",
              length(col$sets), min(lengths(col$sets)), max(lengths(col$sets)),
              median(lengths(col$sets)), sum(lengths(col$sets)),
              length(unique(unlist(col$sets, use.names = FALSE)))))
  overlap <- overlap_task(col)
  bench_matching("collection overlap: 23,000 sets, 2,000 genes under 3 labels",
                 col$sets, overlap$keys, overlap$key_labels, overlap$list_labels)
  lookup <- lookup_task(col)
  bench_matching("collection lookup: 23,000 sets, 200,000 (set, gene) pairs",
                 col$sets, lookup$keys, lookup$key_labels, lookup$list_labels)
  bench_answers(col, lookup, overlap)
}

# The workflow around the matching, on a collection the size of MSigDB's
# (bench/msigdb.R): a GMT file read, the sets in a universe, many query
# lists counted and tested at once, and answers through kept orders subset.
peak_and_kept <- function(arg, call) {
  # In a fresh R: the peak of the call beyond what R held before it, and
  # what it holds after, the result kept (as peak_rss_of measures).
  if (!file.exists("/proc/self/status")) return(c(NA_real_, NA_real_))
  data <- tempfile(fileext = ".rds")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(c(data, script)))
  saveRDS(arg, data)
  writeLines(c(
    "status <- function(field) as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE))) * 1024",
    sprintf("a <- readRDS('%s'); library(tavrolin); invisible(gc())", data),
    "try(cat('5', file = '/proc/self/clear_refs'), silent = TRUE)",
    sprintf("before <- status('VmRSS'); r <- %s; invisible(gc()); cat(status('VmHWM') - before, status('VmRSS') - before, '\\n')", call)),
    script)
  runs <- vapply(1:3, function(i) {
    out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE,
                   env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
    as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
  }, numeric(2))
  apply(runs, 1, median)
}

if (part("workflow")) {
  if (!requireNamespace("fastmatch", quietly = TRUE) || !requireNamespace("Matrix", quietly = TRUE))
    stop("the workflow's benchmarks need the packages fastmatch and Matrix")
  source(file.path(here, "collection.R"))
  source(file.path(here, "msigdb.R"))
  set.seed(8)
  ms <- msigdb_collection()
  gmt <- tempfile(fileext = ".gmt")
  gz <- paste0(gmt, ".gz")
  write_gmt(ms, gmt)
  write_gmt(ms, gz)
  rg <- function(f) suppressWarnings(read_gmt(f))
  sets <- rg(gmt)
  stopifnot(identical(unname(unclass(sets)[seq_along(sets)]), unname(gmt_by_strsplit(gmt))),
            identical(rg(gz), sets))
  n_names <- sum(lengths(sets))
  cat(sprintf("\nMSigDB-sized collection: %d sets, %d memberships, %.1f MB of GMT\n",
              length(sets), n_names, file.size(gmt) / 1e6))
  mem <- peak_and_kept(gmt, "suppressWarnings(read_gmt(a))")
  record("read_gmt: 35,000 sets", n_names, mark(
    read_gmt = rg(gmt), `read_gmt, gzipped` = rg(gz),
    `readLines() and strsplit()` = gmt_by_strsplit(gmt), n = 5),
    paired = c(`readLines() and strsplit()` = paired_ratio(quote(rg(gmt)), quote(gmt_by_strsplit(gmt)), 9)),
    rss = mem[1], kept = c(read_gmt = mem[2]))
  u <- msigdb_universe(ms$pool)
  o <- sort_name_lists(sets, index = TRUE)
  ms_sets <- match_sets(sets, u, orders = o)
  stopifnot(identical(ms_sets, match_sets(sets, u)))
  record("match_sets: 35,000 sets into 20,200 names", n_names, mark(
    match_sets = match_sets(sets, u, orders = o),
    `match_sets, no orders` = match_sets(sets, u),
    `fold, fmatch and split` = sets_by_fmatch(sets, u), n = 7),
    paired = c(`fold, fmatch and split` = paired_ratio(quote(match_sets(sets, u, orders = o)),
                                                       quote(sets_by_fmatch(sets, u)), 15)))
  q100 <- msigdb_queries(u, 100)
  inc <- incidence_of(sets)
  counts <- match_counts(sets, q100, orders = o)
  stopifnot(all(as.matrix(counts_by_crossprod(inc, q100)) == counts),
            identical(counts, match_counts(sets, q100)))
  record("match_counts: 100 lists of 300 names", length(sets), mark(
    match_counts = match_counts(sets, q100, orders = o),
    `match_counts, no orders` = match_counts(sets, q100),
    `crossprod() of a kept incidence` = counts_by_crossprod(inc, q100), n = 15),
    paired = c(`crossprod() of a kept incidence` =
                 paired_ratio(quote(match_counts(sets, q100, orders = o)),
                              quote(counts_by_crossprod(inc, q100)), 41)))
  q10 <- q100[1:10]
  codes <- fora_codes(sets, u)
  e10 <- match_enrichment(sets, q10, u, 15, 500, orders = o)
  fora <- enrichment_by_fora(codes, q10)
  stopifnot(identical(nrow(e10), sum(vapply(fora, nrow, 0L))),
            all.equal(sort(e10$p_value), sort(unlist(lapply(fora, `[[`, "p_value"), use.names = FALSE))))
  record("match_enrichment: 10 lists, sizes 15 to 500", length(sets), mark(
    match_enrichment = match_enrichment(sets, q10, u, 15, 500, orders = o),
    `the fora-style loop` = enrichment_by_fora(codes, q10), n = 3),
    paired = c(`the fora-style loop` = paired_ratio(quote(match_enrichment(sets, q10, u, 15, 500, orders = o)),
                                                    quote(enrichment_by_fora(codes, q10)), 3)))
  e100 <- match_enrichment(sets, q100, u, 15, 500, orders = o)
  phyper_alone <- function(e) phyper(e$overlap - 1L, e$size, e$universe_size - e$size, e$query_size,
                                     lower.tail = FALSE)
  record("match_enrichment: 100 lists, sizes 15 to 500", nrow(e100), mark(
    match_enrichment = match_enrichment(sets, q100, u, 15, 500, orders = o),
    `phyper() alone on its rows` = phyper_alone(e100), n = 5),
    rows = nrow(e100),
    paired = c(`phyper() alone on its rows` = paired_ratio(quote(match_enrichment(sets, q100, u, 15, 500, orders = o)),
                                                           quote(phyper_alone(e100)), 11)))
  # Through kept orders subset by size, against a fresh index of the subset.
  keep <- lengths(sets) >= 15 & lengths(sets) <= 500
  sk <- sets[keep]
  ok <- o[keep]
  fresh <- sort_name_lists(sk, index = TRUE)
  lk <- lookup_task(list(sets = sk, pool = list(symbol = u)), 20000)
  subset_tasks <- list(
    `counts of 300 genes` = quote(match_counts(sk, q100[[1]], orders = ORDERS)),
    `counts of 100 lists` = quote(match_counts(sk, q100, orders = ORDERS)),
    `found, 20,000 labelled pairs` = quote(match_found(sk, lk$keys, lk$key_labels, orders = ORDERS)),
    `rows of 300 genes` = quote(get_row_indices2(sk, q100[[1]], orders = ORDERS)),
    `table of 300 genes` = quote(match_table(sk, q100[[1]], orders = ORDERS)),
    `sets in the universe` = quote(match_sets(sk, u, orders = ORDERS)),
    `enrichment of 10 lists` = quote(match_enrichment(sk, q10, u, orders = ORDERS)))
  for (task in names(subset_tasks)) {
    e_sub <- do.call(substitute, list(subset_tasks[[task]], list(ORDERS = quote(ok))))
    e_fresh <- do.call(substitute, list(subset_tasks[[task]], list(ORDERS = quote(fresh))))
    stopifnot(identical(eval(e_sub), eval(e_fresh)))
    record(paste("through orders[keep]:", task), sum(keep), mark(
      exprs = setNames(list(e_sub, e_fresh), c("through orders[keep]", "a fresh index of sets[keep]")), n = 9),
      paired = c(`a fresh index of sets[keep]` = paired_ratio(e_sub, e_fresh, 21)))
  }
  rm(ms, sets, o, inc, counts, codes, e10, e100, sk, ok, fresh)
  unlink(c(gmt, gz))
  gc()
}

# Shapes and ways of asking that once fell off a cliff: names that share
# long starts, an odd name among ids, many keys against many sets without
# labels through plain orders, labels found by their text, and the kept
# index's build.
if (part("cliffs")) {
  set.seed(9)
  ids <- sprintf("%08d", sample.int(1e8, 3e5))
  start_of <- function(len) substr(strrep("aBcDeFgHiJ/", ceiling(len / 11)), 1, len)
  x16 <- paste0(start_of(16), ids)
  for (len in c(64, 80, 160, 400)) {
    x <- paste0(start_of(len), ids)
    y <- fold(x)
    stopifnot(identical(sort_newname_list(x), order(y, method = "radix") - 1L))
    record(sprintf("sort 300,000 names under a %d-byte start", len), 3e5, mark(
      sort_newname_list = sort_newname_list(x),
      `the same names under a 16-byte start` = sort_newname_list(x16),
      `order(y), y folded` = order(y, method = "radix"), n = 7),
      paired = c(`the same names under a 16-byte start` =
                   paired_ratio(quote(sort_newname_list(x)), quote(sort_newname_list(x16)), 21),
                 `order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                     quote(order(y, method = "radix")), 7)))
  }
  dirs <- vapply(1:20, function(i) paste0("/data/project_7/sample", sprintf("%02d", i), "/",
                                          paste(sample(letters, 70, TRUE), collapse = ""), "/aligned/reads"), "")
  x <- paste0(sample(dirs, 3e5, TRUE), "/name_", ids, ".bam")
  y <- fold(x)
  stopifnot(identical(sort_newname_list(x), order(y, method = "radix") - 1L))
  record("sort 300,000 file paths under 20 directories", 3e5, mark(
    sort_newname_list = sort_newname_list(x),
    `the same names under a 16-byte start` = sort_newname_list(x16),
    `order(y), y folded` = order(y, method = "radix"), n = 7),
    paired = c(`the same names under a 16-byte start` =
                 paired_ratio(quote(sort_newname_list(x)), quote(sort_newname_list(x16)), 21),
               `order(y), y folded` = paired_ratio(quote(sort_newname_list(x)),
                                                   quote(order(y, method = "radix")), 7)))
  ens <- sprintf("ENSG%011d", sample.int(4e7, 4e6))
  odd <- replace(ens, 2e6, "")
  record("sort 4e6 Ensembl ids with one empty name", 4e6, mark(
    sort_newname_list = sort_newname_list(odd),
    `the ids without it` = sort_newname_list(ens), n = 5),
    paired = c(`the ids without it` = paired_ratio(quote(sort_newname_list(odd)),
                                                  quote(sort_newname_list(ens)), 9)))
  rm(x, y, odd)
  # No labels, plain orders: distinct ids in sets of 50, keys a tenth.
  for (N in c(2.5e5, 1e6)) {
    pool <- sprintf("ENSG%011d", sample.int(N * 10, N))
    dsets <- split(pool, rep(seq_len(N / 50), each = 50))
    dord <- sort_name_lists(dsets)
    dkeys <- unique(c(sample(pool, N / 20), sprintf("ENSG%011d", sample.int(N * 10, N / 20))))
    r_way <- function() {
      m <- match(fold(unlist(dsets, use.names = FALSE)), fold(dkeys))
      tabulate(rep(seq_along(dsets), lengths(dsets))[!is.na(m)], length(dsets))
    }
    stopifnot(identical(unname(match_counts(dsets, dkeys, orders = dord)), r_way()))
    record(sprintf("no labels, plain orders: %s distinct ids in sets of 50", format(N, big.mark = ",", scientific = FALSE)), N, mark(
      `match_counts, plain orders` = match_counts(dsets, dkeys, orders = dord),
      `match_counts, no orders` = match_counts(dsets, dkeys),
      `match() and tabulate()` = r_way(), n = 7),
      paired = c(`match_counts, no orders` = paired_ratio(quote(match_counts(dsets, dkeys, orders = dord)),
                                                          quote(match_counts(dsets, dkeys)), 15),
                 `match() and tabulate()` = paired_ratio(quote(match_counts(dsets, dkeys, orders = dord)),
                                                         quote(r_way()), 7)))
  }
  # Labelled ids that share a start, each key labelled by its set, through
  # the kept index and through plain orders.
  esets <- split(ens, rep(seq_len(length(ens) / 50), each = 50))
  names(esets) <- sprintf("S%06d", seq_along(esets))
  eord <- sort_name_lists(esets)
  eind <- sort_name_lists(esets, index = TRUE)
  s <- sample.int(length(esets), 4e5, TRUE)
  ekeys <- vapply(s, function(i) esets[[i]][sample.int(50, 1)], "")
  ekeys[seq(1, 4e5, 2)] <- sample(ens, 2e5)
  elab <- names(esets)[s]
  stopifnot(identical(match_found(esets, ekeys, elab, orders = eind), match_found(esets, ekeys, elab, orders = eord)))
  record("labelled ids, 4e6 in sets of 50, 4e5 keys", 4e6, mark(
    `match_found, kept index` = match_found(esets, ekeys, elab, orders = eind),
    `match_found, plain orders` = match_found(esets, ekeys, elab, orders = eord), n = 7),
    paired = c(`match_found, plain orders` = paired_ratio(quote(match_found(esets, ekeys, elab, orders = eind)),
                                                          quote(match_found(esets, ekeys, elab, orders = eord)), 11)))
  rm(esets, eord, eind, ekeys, elab, ens)
  gc()
  # Key labels that only their text finds: set names in another case.
  for (n in c(1e6, 8e6)) {
    nm <- sprintf("set_%08d", seq_len(n))
    lsets <- setNames(as.list(sprintf("g%d", seq_len(n) %% 1000)), nm)
    lkeys <- sprintf("g%d", sample.int(1000, n, TRUE))
    by_text <- toupper(nm)
    stopifnot(identical(match_found(lsets, lkeys, by_text), match_found(lsets, lkeys, nm)))
    record(sprintf("labels found by their text: %s", format(n, big.mark = ",", scientific = FALSE)), n, mark(
      `match_found, labels by text` = match_found(lsets, lkeys, by_text),
      `match_found, labels by pointer` = match_found(lsets, lkeys, nm), n = 5))
    rm(lsets, lkeys, by_text, nm)
    gc()
  }
  # The kept index's build over the plain sort: the GO-like collection, and
  # a million names under a 160-byte start in sets of 50 (3,000 sets of
  # 1,000 distinct names are in the shapes).
  source(file.path(here, "collection.R"))
  set.seed(4)
  go <- collection()$sets
  s160 <- split(paste0(start_of(160), sprintf("%08d", sample.int(1e8, 1e6))), rep(seq_len(2e4), each = 50))
  for (shape in list(list("the GO-like collection", go), list("1e6 names under a 160-byte start, sets of 50", s160))) {
    L <- shape[[2]]
    record(paste("kept index build:", shape[[1]]), sum(lengths(L)), mark(
      `sort_name_lists(index = TRUE)` = sort_name_lists(L, index = TRUE),
      `sort_name_lists()` = sort_name_lists(L), n = 7),
      paired = c(`sort_name_lists()` = paired_ratio(quote(sort_name_lists(L, index = TRUE)),
                                                    quote(sort_name_lists(L)), 15)))
  }
  rm(go, s160)
  gc()
}

all <- do.call(rbind, results)
# A partial run writes its own file and leaves the full results alone.
csv <- file.path(out_dir, if (length(only)) paste0("results-", only[1], ".csv") else "results.csv")
write.csv(all, csv, row.names = FALSE)
cat("\nwrote", csv, "\n")
if (length(only)) quit(save = "no")

png(file.path(out_dir, "sort.png"), width = 1100, height = 500, res = 100)
par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
for (b in c("sort gene-like", "sort all-distinct")) {
  d <- all[all$benchmark == b, ]
  methods <- unique(d$method)
  plot(range(d$size), range(d$median_s), log = "xy", type = "n", xlab = "names",
       ylab = "median time (s)", main = b)
  for (i in seq_along(methods)) {
    m <- d[d$method == methods[i], ]
    lines(m$size, m$median_s, type = "b", col = i, pch = i, lwd = 2)
  }
  legend("topleft", legend = methods, col = seq_along(methods), pch = seq_along(methods),
         lwd = 2, bty = "n")
}
invisible(dev.off())
cat("wrote", file.path(out_dir, "sort.png"), "\n")
