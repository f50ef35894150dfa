# Plain-R references, independent of the package's C++: ASCII-only folding,
# C-locale radix ordering (stable), and the binary search steps written out.

fold <- function(x) {
  x <- as.character(x)
  x[is.na(x)] <- "NA"
  chartr("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", x)
}

ref_order <- function(x) order(fold(x), method = "radix") - 1L

# Dense ranks of the folded texts of several vectors taken together, so that
# comparing two names is comparing two integers.
joint_ranks <- function(..., .fold = fold) {
  parts <- list(...)
  u <- .fold(unlist(parts, use.names = FALSE))
  if (length(u) == 0L) return(lapply(parts, function(p) integer(0)))
  o <- order(u, method = "radix")
  s <- u[o]
  grp <- cumsum(c(TRUE, s[-1L] != s[-length(s)]))
  r <- integer(length(u))
  r[o] <- grp
  unname(split(r, factor(rep(seq_along(parts), lengths(parts)), levels = seq_along(parts))))
}

# The search on ranks: returns the first probe position that compares equal,
# and every probe position visited, or NULL when nothing is equal.
ref_search <- function(name_rank, order, key_rank) {
  lo <- 0L
  hi <- length(name_rank) - 1L
  probes <- integer(0)
  while (lo <= hi) {
    mid <- lo + (hi - lo) %/% 2L
    probes <- c(probes, mid)
    c <- sign(key_rank - name_rank[order[mid + 1L] + 1L])
    if (c == 0) return(list(hit = mid, probes = probes))
    if (c < 0) hi <- mid - 1L else lo <- mid + 1L
  }
  list(hit = NULL, probes = probes)
}

ref_unique <- function(names, order, key) {
  r <- joint_ranks(names, key)
  ref_search(r[[1]], order, r[[2]])$hit
}

ref_not_unique <- function(names, order, key) {
  r <- joint_ranks(names, key[1])
  nr <- r[[1]]
  kr <- r[[2]]
  mid <- ref_search(nr, order, kr)$hit
  if (is.null(mid)) return(NULL)
  at <- function(p) nr[order[p + 1L] + 1L]
  first <- mid
  while (first > 0L && at(first - 1L) == kr) first <- first - 1L
  last <- mid
  while (last < length(nr) - 1L && at(last + 1L) == kr) last <- last + 1L
  c(first, last)
}

ref_find <- function(names, order, key) {
  run <- ref_not_unique(names, order, key)
  if (is.null(run)) NULL else order[seq(run[1], run[2]) + 1L]
}

# The pairwise design: every list element against every key, labels compared
# under the fold, one binary search per equal pair.
ref_rows <- function(name_lists, keys, key_labels, list_labels, orders, .fold = fold,
                     .with_keys = FALSE) {
  keys <- as.character(keys)
  lab <- joint_ranks(key_labels[seq_along(keys)], list_labels[seq_along(name_lists)])
  rows <- list()
  for (j in seq_along(name_lists)) {
    r <- joint_ranks(name_lists[[j]], keys, .fold = .fold)
    for (k in seq_along(keys)) {
      if (lab[[1]][k] != lab[[2]][j]) next
      hit <- ref_search(r[[1]], orders[[j]], r[[2]][k])$hit
      if (!is.null(hit)) rows[[length(rows) + 1L]] <- c(j - 1L, hit, if (.with_keys) k - 1L)
    }
  }
  if (length(rows) == 0L) return(NULL)
  as_rows(matrix(as.integer(unlist(rows)), ncol = if (.with_keys) 3L else 2L, byrow = TRUE))
}

# A matrix of rows as get_row_indices2() gives them: its columns named as
# which(arr.ind = TRUE) names its own.
as_rows <- function(m) {
  colnames(m) <- c("element", "position", "key")[seq_len(ncol(m))]
  m
}

# The fold done on raw bytes, for text that is not valid in any encoding
# (chartr refuses it); marked as bytes, so that R orders it byte by byte.
fold_bytes <- function(x) {
  y <- vapply(as.character(x), function(s) {
    r <- charToRaw(s)
    up <- r >= as.raw(0x41) & r <= as.raw(0x5a)
    r[up] <- as.raw(as.integer(r[up]) + 32L)
    rawToChar(r)
  }, "", USE.NAMES = FALSE)
  Encoding(y) <- "bytes"
  y
}

# Names that exercise the fold: case variants, the six characters between
# 'Z' and 'a', punctuation on both sides of the letters, digits, UTF-8, empty
# strings and NA.
name_pool <- c("a", "A", "b", "B", "z", "Z", "ab", "AB", "aB", "abc", "[", "\\", "]", "^",
               "_", "`", "{", "|", "}", "~", " ", "!", "-", ".", "0", "1", "9", "10", "100",
               "gene_b", "geneA", "GENEA", "gene-a", "\u00e9", "\u00c9", "\u03a9",
               "\u00e9t\u00e9", "", NA, "NA", "na", "Hist1h2ab", "HIST1H2AB", "hist1h2abc",
               "LINC01234", "linc01234-AS1", "MIR21", "mir21_b")

random_names <- function(n, pool = name_pool, max_parts = 3L) {
  parts <- sample.int(max_parts, n, replace = TRUE)
  x <- vapply(parts, function(k) {
    p <- sample(pool, k, replace = TRUE)
    if (k == 1L) p else paste(ifelse(is.na(p), "NA", p), collapse = "")
  }, character(1))
  x
}

# get_row_indices2 with every element matched one way, as the option
# tavrolin.ways has it: "search", "walk", "count", "classes", or through a
# kept index "index" or "index ranks" (each element that can take that way
# takes it), TRUE (as they cost), or NULL (as they cost). Set, the option gives the rows the attribute "ways", the way each
# element took, which is dropped here unless `ways`.
rows_by <- function(way, ..., ways = FALSE) {
  old <- options(tavrolin.ways = way)
  on.exit(options(old))
  # random labels may meet none, which get_row_indices2() warns of
  rows <- withCallingHandlers(get_row_indices2(...), warning = function(w) {
    if (startsWith(conditionMessage(w), "no key label equals a list label")) invokeRestart("muffleWarning")
  })
  if (!ways && !is.null(rows)) attr(rows, "ways") <- NULL
  if (!is.null(rows)) attr(rows, "scratch") <- NULL
  rows
}

# The ways that can take a call: with orders, the searches, the walk and the
# classes; without, counting and the classes; and the choice by cost.
ways_for <- function(orders) {
  if (is.null(orders)) list(NULL, "count", "classes") else list(NULL, "search", "walk", "classes")
}

# The rows of every way must be `want`.
expect_rows_each_way <- function(want, name_lists, keys, key_labels, list_labels, orders = NULL,
                                 label = "") {
  for (way in ways_for(orders)) {
    expect_identical(rows_by(way, name_lists, keys, key_labels, list_labels, orders), want,
                     label = paste(label, if (is.null(way)) "by cost" else way))
  }
}

# The way each element took.
ways_taken <- function(...) attr(rows_by(TRUE, ..., ways = TRUE), "ways")

# A collection as users have them: sets of many sizes drawn from shared
# symbols, case variants of a symbol in one set and across sets, repeats
# within a set, empty sets.
random_collection <- function(sets, pool_size, max_size) {
  pool <- unique(paste0(sample(c("Tp", "Cd", "Hist1h2ab", "LINC0", "mir", "g"), pool_size, TRUE),
                        sample.int(3 * pool_size, pool_size)))
  variants <- c(pool, toupper(pool[seq_len(pool_size %/% 3)]))
  size <- pmin(max_size, as.integer(round(rlnorm(sets, log(6), 1.5))))
  size[sample.int(sets, max(1, sets %/% 10))] <- 0L
  x <- lapply(size, function(k) sample(variants, k, TRUE))
  names(x) <- sprintf("SET%03d", seq_len(sets))
  list(sets = x, pool = variants)
}

# f(...) (match_table(), match_found(), match_counts()) with every element
# matched one way, as rows_by() calls get_row_indices2(), without the
# attributes that the option gives.
by_way <- function(f, way, ...) {
  old <- options(tavrolin.ways = way)
  on.exit(options(old))
  res <- withCallingHandlers(f(...), warning = function(w) {
    if (startsWith(conditionMessage(w), "no key label equals a list label")) invokeRestart("muffleWarning")
  })
  attr(res, "ways") <- NULL
  attr(res, "scratch") <- NULL
  res
}
table_by <- function(way, ...) by_way(match_table, way, ...)

# The table of match_table() made from the rows of get_row_indices2(with_keys
# = TRUE) by R's own indexing: each row's set, the name at the place that
# the order holds at the row's position (the stable sort order, when no
# orders are given), and the key.
ref_table <- function(name_lists, keys, rows, orders = NULL, sets = names(name_lists)) {
  if (is.null(rows)) rows <- matrix(integer(0), 0, 3, dimnames = list(NULL, c("element", "position", "key")))
  if (is.null(orders)) orders <- lapply(name_lists, ref_order)
  j <- rows[, "element"] + 1L
  index <- vapply(seq_along(j), function(r) orders[[j[r]]][rows[r, "position"] + 1L], 0L)
  if (is.null(sets)) sets <- NA_character_
  data.frame(set = as.character(sets)[if (length(sets) == 1L) rep(1L, length(j)) else j],
             name = vapply(seq_along(j), function(r) name_lists[[j[r]]][index[r] + 1L], ""),
             key = as.character(keys)[rows[, "key"] + 1L],
             element = unname(rows[, "element"]), index = index, key_index = unname(rows[, "key"]),
             stringsAsFactors = FALSE)
}
