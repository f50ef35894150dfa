# The benchmark's figures as README.md, bench/README.md and NEWS.md quote
# them, made from the results of bench/run.R, next to the targets that the
# issues set: tables, and figures within sentences. Each file marks where a
# figure goes, between `<!-- tables.R: NAME -->` and `<!-- /tables.R -->`, so
# that what the files say cannot drift from the committed results.
#
#   Rscript bench/tables.R [results.csv]           # print every figure
#   Rscript bench/tables.R --write [results.csv]   # put them in the files
#   Rscript bench/tables.R --check [results.csv]   # fail if the files differ
args <- commandArgs(trailingOnly = TRUE)
mode <- if ("--write" %in% args) "write" else if ("--check" %in% args) "check" else "print"
args <- setdiff(args, c("--write", "--check"))
csv <- if (length(args)) args[1] else file.path("bench", "results", "results.csv")
r <- read.csv(csv, stringsAsFactors = FALSE)

row_of <- function(benchmark, size, method) {
  x <- r[r$benchmark == benchmark & r$size == size & r$method == method, ]
  if (nrow(x) != 1) stop("no single result for ", benchmark, " / ", method)
  x
}
secs <- function(s) {
  if (is.na(s)) return("")
  if (s < 1e-3) sprintf("%.3g µs", s * 1e6) else if (s < 1) sprintf("%.3g ms", s * 1e3) else sprintf("%.3g s", s)
}
num <- function(x, digits = 2) ifelse(is.na(x), "", formatC(x, format = "f", digits = digits))
times <- function(ratio) ifelse(is.na(ratio), "", sprintf("%.1fx", 1 / ratio))
bytes <- function(b) ifelse(is.na(b), "", sprintf("%.0f B", b))
range_of <- function(x, digits = 0) {
  x <- round(range(x, na.rm = TRUE), digits)
  if (x[1] == x[2]) format(x[1], nsmall = digits) else paste(format(x[1], nsmall = digits), "to", format(x[2], nsmall = digits))
}
table_md <- function(header, rows) {
  paste(c(paste0("| ", paste(header, collapse = " | "), " |"),
          paste0("|", paste(rep("---", length(header)), collapse = "|"), "|"),
          vapply(rows, function(x) paste0("| ", paste(x, collapse = " | "), " |"), "")),
        collapse = "\n")
}
# The paired ratio of a method where there is one, else the ratio of medians.
best_ratio <- function(x) if (is.na(x$ratio_paired)) x$ratio else x$ratio_paired
in_times <- function(x) {
  if (nrow(x) == 0) return("")
  if (is.na(x$ratio_paired)) times(x$ratio) else sprintf("%s (%s)", times(x$ratio_paired), times(x$ratio))
}
figures <- list()

# The sorts: targets are tavrolin's time over that of R's radix order of
# the names already lower-cased.
sort_targets <- list(`sort gene-like` = c(`1e+04` = 0.65, `1e+05` = 0.65, `1e+06` = 0.55, `1e+07` = 0.55),
                     `sort all-distinct` = c(`1e+04` = 0.50, `1e+05` = 0.40, `1e+06` = 0.30, `1e+07` = 0.30))
radix_tolower <- 'order(tolower(x), method = "radix")'
sizes <- sort(unique(r$size[r$benchmark == "sort gene-like"]))
ratio_to <- function(b, n, m) {
  x <- r[r$benchmark == b & r$size == n & r$method == m, ]
  if (nrow(x) == 0) NA else row_of(b, n, "sort_newname_list")$median_s / x$median_s
}
rows <- lapply(sizes, function(n) {
  unlist(lapply(names(sort_targets), function(b) {
    t <- row_of(b, n, "sort_newname_list")
    y <- row_of(b, n, "order(y), y folded")
    target <- sort_targets[[b]][format(n, scientific = TRUE)]
    c(if (b == "sort gene-like") format(n, big.mark = ",", scientific = FALSE),
      secs(t$median_s), num(ratio_to(b, n, "order(tolower(x))"), 3), num(ratio_to(b, n, radix_tolower)),
      sprintf("%s (%s)", num(y$ratio_paired), num(y$ratio)), num(target),
      if (n >= 1e5) sprintf("%.0f B", t$rss_bytes_per) else "")
  }))
})
figures$sorts <- table_md(c("names", "gene-like", "vs `order(tolower(x))`", "vs `order(tolower(x), method = \"radix\")`",
                            "vs `order(y)`: paired (bench)", "target", "peak memory per name", "all-distinct",
                            "vs `order(tolower(x))`", "vs `order(tolower(x), method = \"radix\")`",
                            "vs `order(y)`: paired (bench)", "target", "peak memory per name"), rows)
sort_rows <- r[r$benchmark %in% names(sort_targets) & r$size >= 1e4, ]
tav <- sort_rows[sort_rows$method == "sort_newname_list", ]
vs <- function(m) {
  p <- sort_rows[sort_rows$method == m, ]
  t <- tav[match(paste(p$benchmark, p$size), paste(tav$benchmark, tav$size)), ]
  p$median_s / t$median_s
}
figures$`news-sort-user` <- range_of(vs("order(tolower(x))"))
figures$`news-sort-radix` <- range_of(vs(radix_tolower))

# Sorts of the gene-set collection: tavrolin's time over its peer's, paired.
coll_sorts <- list(
  list("sort the collection's names", "sort_newname_list", "order(y), y folded",
       "`sort_newname_list()` of its names unlisted", "`order(y)` of the names folded", 0.8),
  list("sort the collection's first 2^20 names", "sort_newname_list, 2^20 names",
       "sort_newname_list, 2^20 - 1 names", "`sort_newname_list()` of its first 2^20 names",
       "the same of its first 2^20 - 1", 1.15),
  list("sort the collection's sets", "sort_name_lists", "order(set, y), y folded",
       "`sort_name_lists()` of its sets", "`order(set, y)` of the names folded", 0.5))
figures$`collection-sorts` <- table_md(
  c("task", "time", "peer", "over the peer, paired (bench)", "target", "peak memory per name"),
  lapply(coll_sorts, function(k) {
    x <- r[r$benchmark == k[[1]], ]
    t <- x[x$method == k[[2]], ]
    p <- x[x$method == k[[3]], ]
    c(k[[4]], secs(t$median_s), k[[5]], sprintf("%s (%s)", num(p$ratio_paired), num(p$ratio)),
      num(k[[6]]), if (is.na(t$rss_bytes_per)) "" else sprintf("%.0f B", t$rss_bytes_per))
  }))

# Names shaped as real identifiers: ids sharing a long start against random
# names of the same count (target 1.3x) and R's radix of the names folded
# (0.3x), and their growth from 1e6 to 4e6 names (4.6x); symbols repeated
# 20 to 500 times against radix (0.9x); the kept index of 3,000 sets of
# 1,000 distinct names over their plain sort (2.0x).
id_forms <- c(ensembl = "Ensembl (\"ENST\" and 11 digits)", refseq = "RefSeq (\"NM_\", 9 digits, version)",
              dbsnp = "dbSNP (\"rs\" and digits)", go = "GO (\"GO:\" and 7 digits)")
shape_targets <- list(random = 1.3, radix = 0.3, growth = 4.6, repeated = 0.9, distinct_index = 2.0)
have_shapes <- any(startsWith(r$benchmark, "sort ids:"))
if (have_shapes) {
  ids_row <- function(form, n) r[r$benchmark == paste("sort ids:", form) & r$size == n, ]
  paired_of <- function(x, m) x$ratio_paired[x$method == m]
  figures$ids <- table_md(
    c("ids", "names", "time", "over random names, paired (bench)", "target", "over radix of the names folded",
      "target", "4e6 over 1e6", "target", "peak memory per name"),
    unlist(lapply(names(id_forms), function(form) lapply(c(1e6, 4e6), function(n) {
      x <- ids_row(form, n)
      t <- x[x$method == "sort_newname_list", ]
      growth <- if (n == 4e6) ids_row(form, 4e6)$median_s[1] / ids_row(form, 1e6)$median_s[1] else NA
      c(if (n == 1e6) id_forms[[form]] else "", format(n, big.mark = ",", scientific = FALSE), secs(t$median_s),
        num(paired_of(x, "sort_newname_list, random names")), num(shape_targets$random, 1),
        num(paired_of(x, "order(y), y folded")), num(shape_targets$radix, 1),
        if (is.na(growth)) "" else num(growth, 1), if (is.na(growth)) "" else num(shape_targets$growth, 1),
        if (is.na(t$rss_bytes_per)) "" else sprintf("%.0f B", t$rss_bytes_per))
    })), recursive = FALSE))
  rep_rows <- r[startsWith(r$benchmark, "sort repeated symbols:"), ]
  figures$repeated <- table_md(
    c("1e6 names over", "time", "over radix of the names folded, paired (bench)", "target", "peak memory per name"),
    lapply(split(rep_rows, factor(rep_rows$benchmark, levels = unique(rep_rows$benchmark))), function(x) {
      t <- x[x$method == "sort_newname_list", ]
      c(sub("sort repeated symbols: ", "", t$benchmark), secs(t$median_s),
        sprintf("%s (%s)", num(paired_of(x, "order(y), y folded")), num(x$ratio[x$method == "order(y), y folded"])),
        num(shape_targets$repeated, 1), sprintf("%.0f B", t$rss_bytes_per))
    }))
  idr <- r[startsWith(r$benchmark, "sort ids:") & r$method == "order(y), y folded", ]
  idq <- r[startsWith(r$benchmark, "sort ids:") & r$method == "sort_newname_list, random names", ]
  rr <- rep_rows[rep_rows$method == "order(y), y folded", ]
  figures$`readme-shapes` <- sprintf(paste(
    "names repeated 20 to 500 times each, as a long table of (set, gene) rows repeats its symbols, sort in",
    "%s times the time of R's radix order of the names folded; ids that share a long start (Ensembl,",
    "RefSeq, dbSNP, GO) in %s times it, and %s times the time of random names of the same count"),
    range_of(rr$ratio_paired, 2), range_of(idr$ratio_paired, 2), range_of(idq$ratio_paired, 2))
  di <- r[r$benchmark == "kept index build: 3,000 sets of 1,000 distinct names", ]
  figures$`distinct-index` <- sprintf("%s, %s times the plain sort's %s (paired; target %.1f)",
                                      secs(di$median_s[di$method == "sort_name_lists(index = TRUE)"]),
                                      num(paired_of(di, "sort_name_lists()")),
                                      secs(di$median_s[di$method == "sort_name_lists()"]),
                                      shape_targets$distinct_index)
}

# The matching: targets are times faster than data.table on one thread,
# kept orders and a kept index against its kept keyed table, and no orders
# against one shot.
shapes <- c("200 lists x 20,000 names, 50,000 keys over 200 labels",
            "50 lists x 20,000 names, 50,000 keys under one label",
            "1,000 lists x 2,000 names, 200,000 keys over 1,000 labels",
            "20,000 lists x 20 names, 200,000 keys over 5,000 labels",
            "collection overlap: 23,000 sets, 2,000 genes under 3 labels",
            "collection lookup: 23,000 sets, 200,000 (set, gene) pairs")
kept_targets <- c(10, 4, 8, 6, 2, 10)
index_targets <- c(20, 10, 10, 10, 5, 15)
shot_targets <- c(20, 10, 10, 8, 10, 20)
of <- function(kind, i) r[r$benchmark == paste0(kind, shapes[i]), ]
match_rows <- function(kind, first, peer, extra, targets) {
  lapply(seq_along(shapes), function(i) {
    x <- of(kind, i)
    t <- x[x$method == first, ]
    c(shapes[i], secs(t$median_s), in_times(x[x$method == peer, ]), sprintf("%gx", targets[i]),
      vapply(extra, function(m) in_times(x[x$method == m, ]), ""),
      bytes(t$rss_bytes / t$size), bytes(t$rss_bytes / (t$keys + t$rows)))
  })
}
figures$`kept-orders` <- table_md(
  c("`get_row_indices2`, kept orders", "time", "data.table kept index, 1 thread", "target",
    "data.table kept index, default threads", "plain R", "pairwise design",
    "peak memory per name", "per key and row"),
  match_rows("get_row_indices2, kept orders: ", "get_row_indices2", "data.table kept index, 1 thread",
             c("data.table kept index, default threads", "plain R (which + match)",
               "pairwise design, doubling buffers"), kept_targets))
figures$`kept-index` <- table_md(
  c("`get_row_indices2`, kept index", "time", "data.table kept index, 1 thread", "target",
    "data.table kept index, default threads", "kept orders", "peak memory per name", "per key and row"),
  match_rows("get_row_indices2, kept index: ", "get_row_indices2, kept index", "data.table kept index, 1 thread",
             c("data.table kept index, default threads", "get_row_indices2, kept orders"), index_targets))
figures$`no-orders` <- table_md(
  c("`get_row_indices2`, no orders", "time", "data.table one shot, 1 thread", "target",
    "data.table one shot, default threads", "peak memory per name", "per key and row"),
  match_rows("get_row_indices2, one shot: ", "get_row_indices2, no orders", "data.table one shot, 1 thread",
             "data.table one shot, default threads", shot_targets))

# Building the index beside the plain orders and data.table's keyed table,
# and what each keeps.
build_target <- c(2, 2, 2, 2, 1.2, 1.2)
figures$`index-build` <- table_md(
  c("shape", "`sort_name_lists(index = TRUE)`", "over `sort_name_lists()`, paired (bench)", "target",
    "data.table keyed table, from the orders", "index kept, per name", "target",
    "data.table's table, per name"),
  lapply(seq_along(shapes), function(i) {
    x <- of("kept index build: ", i)
    t <- x[x$method == "sort_name_lists(index = TRUE)", ]
    p <- x[x$method == "sort_name_lists()", ]
    d <- x[x$method == "data.table keyed table, from the orders", ]
    c(shapes[i], secs(t$median_s), sprintf("%s (%s)", num(p$ratio_paired), num(p$ratio)),
      num(build_target[i], 1), secs(d$median_s), bytes(t$kept_bytes_per), "16 B", bytes(d$kept_bytes_per))
  }))
# The table of match_table(): through the kept index against data.table's
# kept table joined to the same table, and against the matrix of the same
# call with its keys (a time over a time, so below 1.3 meets); in one shot
# against data.table making its table in the call; the peak memory of the
# call beyond its result.
table_dt_targets <- c(NA, NA, NA, NA, 4, 10)
table_shot_targets <- c(NA, NA, NA, NA, NA, 15)
table_over_matrix <- 1.3
table_memory <- 16
target_of <- function(t) if (is.na(t)) "" else sprintf("%gx", t)
# The peak beyond the result, per row; below zero (where the result is
# small beside R's page-sized steps) it is given as zero.
beyond <- function(t) max(0, t$rss_bytes / t$rows)
figures$table <- table_md(
  c("shape", "`match_table`, kept index", "data.table kept table, 1 thread", "target",
    "over the matrix, with keys, paired (bench)", "target", "peak memory beyond the result, per row",
    "target", "`match_table`, no orders", "data.table one shot table, 1 thread", "target"),
  lapply(seq_along(shapes), function(i) {
    x <- of("match_table, kept index: ", i)
    t <- x[x$method == "match_table, kept index", ]
    m <- x[x$method == "get_row_indices2, kept index, with keys", ]
    y <- of("match_table, one shot: ", i)
    ts <- y[y$method == "match_table, no orders", ]
    c(shapes[i], secs(t$median_s), in_times(x[x$method == "data.table kept table, 1 thread", ]),
      target_of(table_dt_targets[i]), sprintf("%s (%s)", num(m$ratio_paired), num(m$ratio)),
      num(table_over_matrix, 1), bytes(beyond(t)), sprintf("%g B", table_memory),
      secs(ts$median_s), in_times(y[y$method == "data.table one shot table, 1 thread", ]),
      target_of(table_shot_targets[i]))
  }))
# ?match_table: the table's time over the matrix with keys, through the
# kept index, on every shape.
figures$`table-cost` <- range_of(vapply(seq_along(shapes), function(i) {
  x <- of("match_table, kept index: ", i)
  x$ratio_paired[x$method == "get_row_indices2, kept index, with keys"]
}, 0), 1)
table_met <- unlist(lapply(seq_along(shapes), function(i) {
  x <- of("match_table, kept index: ", i)
  y <- of("match_table, one shot: ", i)
  t <- x[x$method == "match_table, kept index", ]
  over <- best_ratio(x[x$method == "get_row_indices2, kept index, with keys", ])
  dt <- 1 / best_ratio(x[x$method == "data.table kept table, 1 thread", ])
  shot <- 1 / best_ratio(y[y$method == "data.table one shot table, 1 thread", ])
  word <- function(ok) if (ok) "met" else "missed"
  c(sprintf("%s: over the matrix %s %.2f (%.1f)", shapes[i], word(over <= table_over_matrix), over,
            table_over_matrix),
    sprintf("%s: memory beyond the result %s %.0f B a row (%g B)", shapes[i],
            word(beyond(t) <= table_memory), beyond(t), table_memory),
    if (!is.na(table_dt_targets[i]))
      sprintf("%s: against data.table's kept table %s %.1fx (%gx)", shapes[i],
              word(dt >= table_dt_targets[i]), dt, table_dt_targets[i]),
    if (!is.na(table_shot_targets[i]))
      sprintf("%s: one shot against data.table %s %.1fx (%gx)", shapes[i],
              word(shot >= table_shot_targets[i]), shot, table_shot_targets[i]))
}))
figures$`table-targets` <- paste0("- ", table_met, collapse = "\n")
keyed <- r[r$method == "get_row_indices2, with keys", ]
figures$keys <- table_md(c("shape", "time with keys over time without, paired (bench)"),
  lapply(seq_len(nrow(keyed)), function(i)
    c(sub("^get_row_indices2, kept orders: ", "", keyed$benchmark[i]),
      sprintf("%.2f (%.2f)", 1 / keyed$ratio_paired[i], 1 / keyed$ratio[i]))))

# match_found() on the collection's lookup and match_counts() on its
# overlap without labels: through the kept index against data.table's kept
# keyed table giving the same answer, and over the matrix with keys of the
# same call (a time over a time, so below 0.7 meets); in one shot against
# data.table keying its table in the call; the scratch that the call held
# at most, against 8 bytes a key and 4 a set (the collection has 23,000).
answer_tasks <- c(found = "collection lookup: 23,000 sets, 200,000 (set, gene) pairs",
                  counts = "collection overlap: 23,000 sets, 2,000 genes, no labels")
answer_targets <- list(dt = c(found = 20, counts = 10), matrix = 0.7, shot = 15,
                       key_bytes = 8, set_bytes = 4, sets = 23000)
answer_rows <- lapply(names(answer_tasks), function(a) {
  f <- paste0("match_", a)
  x <- r[r$benchmark == paste0(f, ", kept index: ", answer_tasks[[a]]), ]
  y <- r[r$benchmark == paste0(f, ", one shot: ", answer_tasks[[a]]), ]
  t <- x[x$method == paste0(f, ", kept index"), ]
  ts <- y[y$method == paste0(f, ", no orders"), ]
  m <- x[x$method == "get_row_indices2, kept index, with keys", ]
  budget <- answer_targets$key_bytes * t$keys + answer_targets$set_bytes * answer_targets$sets
  list(a = a, f = f, t = t, ts = ts, m = m, x = x, y = y, budget = budget,
       dt = 1 / best_ratio(x[x$method == "data.table kept keyed table, 1 thread", ]),
       over = best_ratio(m), shot = 1 / best_ratio(y[y$method == "data.table one shot, 1 thread", ]))
})
kb <- function(b) sprintf("%.0f kB", b / 1000)
if (all(vapply(answer_rows, function(a) nrow(a$t) == 1, TRUE))) {
  figures$answers <- table_md(
    c("task", "kept index", "data.table kept keyed table, 1 thread", "target",
      "over the matrix with keys, paired (bench)", "target", "scratch at most", "target",
      "no orders", "data.table one shot, 1 thread", "target"),
    lapply(answer_rows, function(a)
      c(sprintf("`%s()`, %s", a$f, answer_tasks[[a$a]]), secs(a$t$median_s),
        in_times(a$x[a$x$method == "data.table kept keyed table, 1 thread", ]),
        sprintf("%gx", answer_targets$dt[[a$a]]),
        sprintf("%s (%s)", num(a$m$ratio_paired), num(a$m$ratio)), num(answer_targets$matrix, 1),
        kb(a$t$scratch_bytes), kb(a$budget), secs(a$ts$median_s),
        in_times(a$y[a$y$method == "data.table one shot, 1 thread", ]),
        sprintf("%gx", answer_targets$shot))))
  word <- function(ok) if (ok) "met" else "missed"
  figures$`answers-targets` <- paste0("- ", unlist(lapply(answer_rows, function(a) c(
    sprintf("`%s()` against data.table's kept table %s %.1fx (%gx)", a$f, word(a$dt >= answer_targets$dt[[a$a]]),
            a$dt, answer_targets$dt[[a$a]]),
    sprintf("`%s()` over the matrix %s %.2f (%.1f)", a$f, word(a$over <= answer_targets$matrix), a$over,
            answer_targets$matrix),
    sprintf("`%s()` in one shot against data.table %s %.1fx (%gx)", a$f, word(a$shot >= answer_targets$shot),
            a$shot, answer_targets$shot),
    sprintf("`%s()` scratch %s %s (%s)", a$f, word(a$t$scratch_bytes <= a$budget), kb(a$t$scratch_bytes),
            kb(a$budget))))), collapse = "\n")
}

# Which targets the run met, and by how much the others were missed.
met <- function(kind, first, peer, targets, label) {
  vapply(seq_along(shapes), function(i) {
    x <- of(kind, i)
    got <- 1 / best_ratio(x[x$method == peer, ])
    sprintf("%s %s %.1fx (%gx)", label, if (got >= targets[i]) "met" else "missed", got, targets[i])
  }, "")
}
summary_lines <- c(met("get_row_indices2, kept index: ", "get_row_indices2, kept index",
                       "data.table kept index, 1 thread", index_targets, "kept index:"),
                   met("get_row_indices2, kept orders: ", "get_row_indices2",
                       "data.table kept index, 1 thread", kept_targets, "kept orders:"),
                   met("get_row_indices2, one shot: ", "get_row_indices2, no orders",
                       "data.table one shot, 1 thread", shot_targets, "no orders:"))
figures$targets <- table_md(c("shape", "kept index", "kept orders", "no orders"),
  lapply(seq_along(shapes), function(i)
    c(shapes[i], sub("^kept index: ", "", summary_lines[i]), sub("^kept orders: ", "", summary_lines[6 + i]),
      sub("^no orders: ", "", summary_lines[12 + i]))))

# Memory, as README and NEWS give it.
sort_mem <- r$rss_bytes_per[r$method == "sort_newname_list" & r$size == 1e6]
# The matchings through orders or none, which take scratch of their own
# (through a kept index, next to nothing beyond the rows).
own <- grepl("^get_row_indices2, (kept orders|one shot)", r$benchmark) & !is.na(r$rss_bytes)
match_mem <- with(r[own, ], rss_bytes / size)
coll <- grepl("collection", r$benchmark) & own
coll_mem <- r$rss_bytes[coll] / r$size[coll]
index_mem <- r$kept_bytes_per[r$method == "sort_name_lists(index = TRUE)"]
dt_mem <- r$kept_bytes_per[r$method == "data.table keyed table, from the orders"]
figures$`readme-memory` <- paste0(
  "Memory: a sort takes ", range_of(sort_mem), " bytes a name at a million names, its result ",
  "included; a matching through orders, or without, ", range_of(match_mem),
  " bytes a name of the lists at its peak, ", range_of(coll_mem, 1),
  " on the collection; a kept index keeps ", range_of(index_mem, 1),
  " bytes a name beyond the orders, where data.table's keyed table of the same information takes ",
  range_of(dt_mem), ".")
figures$`news-memory` <- sprintf("%s bytes a name on the collection", range_of(coll_mem, 1))
figures$`news-sort-memory` <- sprintf("%s bytes a name", range_of(sort_mem))
figures$`news-index-memory` <- sprintf("%s bytes a name", range_of(index_mem, 1))
members <- unique(r$size[grepl("collection overlap", r$benchmark)])
figures$`collection-size` <- format(members, big.mark = ",")
# What the matrix with keys costs a row through the kept index where rows
# are many (shape 2 and the collection's overlap), and the keys and rows of
# the collection's lookup, for the text on the table's cost.
matrix_ns <- vapply(c(2, 5), function(i) {
  x <- of("match_table, kept index: ", i)
  x <- x[x$method == "get_row_indices2, kept index, with keys", ]
  1e9 * x$median_s / x$rows
}, 0)
figures$`table-matrix-per-row` <- sprintf("%.0f to %.0f ns a row", min(matrix_ns), max(matrix_ns))
lk <- of("match_table, kept index: ", 6)[1, ]
figures$`table-lookup-keys` <- sprintf("%s keys for %s rows", format(lk$keys, big.mark = ",", scientific = FALSE),
                                       format(lk$rows, big.mark = ","))

# README's short table: one sort size and the collection's overlap against
# each peer.
n <- 1e6
g <- row_of("sort gene-like", n, "sort_newname_list")
k <- of("get_row_indices2, kept orders: ", 5)
ix <- of("get_row_indices2, kept index: ", 5)
o <- of("get_row_indices2, one shot: ", 5)
bld <- of("kept index build: ", 5)
tb <- of("match_table, kept index: ", 5)
faster <- function(x, m, digits = 0) {
  by <- 1 / best_ratio(x[x$method == m, ])
  if (by >= 1) sprintf(paste0("%.", digits, "fx faster"), by) else sprintf("%.2fx as fast", by)
}
figures$readme <- table_md(c("task", "tavrolin", "peer", "tavrolin is"), list(
  c("sort 1e6 gene-like names", secs(g$median_s), "`order(tolower(x))`",
    sprintf("%.0fx faster", 1 / ratio_to("sort gene-like", n, "order(tolower(x))"))),
  c("sort 1e6 gene-like names", secs(g$median_s), "`order(tolower(x), method = \"radix\")`",
    sprintf("%.0fx faster", 1 / ratio_to("sort gene-like", n, radix_tolower))),
  c("sort 1e6 gene-like names", secs(g$median_s), "`order(y, method = \"radix\")` of names already lower-cased",
    sprintf("%.1fx faster", 1 / row_of("sort gene-like", n, "order(y), y folded")$ratio_paired)),
  c("collection overlap, kept index", secs(ix$median_s[ix$method == "get_row_indices2, kept index"]),
    "data.table, kept keyed table, 1 thread", faster(ix, "data.table kept index, 1 thread", 1)),
  c("collection overlap as a table (`match_table()`), kept index",
    secs(tb$median_s[tb$method == "match_table, kept index"]),
    "data.table, kept table joined to the same table, 1 thread",
    faster(tb, "data.table kept table, 1 thread", 1)),
  c("collection overlap, kept orders", secs(k$median_s[k$method == "get_row_indices2"]),
    "data.table, kept keyed table, 1 thread", faster(k, "data.table kept index, 1 thread", 1)),
  c("collection overlap, kept orders", secs(k$median_s[k$method == "get_row_indices2"]),
    "plain R loop of `match()`", faster(k, "plain R (which + match)")),
  c("collection overlap, no orders", secs(o$median_s[o$method == "get_row_indices2, no orders"]),
    "data.table, keyed table built in the call, 1 thread", faster(o, "data.table one shot, 1 thread")),
  c("build the collection's kept index", secs(bld$median_s[bld$method == "sort_name_lists(index = TRUE)"]),
    "data.table's keyed table, from the orders",
    faster(bld, "data.table keyed table, from the orders", 1)),
  c("is each of 200,000 (set, gene) pairs there (`match_found()`), kept index",
    secs(answer_rows[[1]]$t$median_s), "data.table, kept keyed table, 1 thread",
    faster(answer_rows[[1]]$x, "data.table kept keyed table, 1 thread", 1)),
  c("how many of 2,000 genes each set holds (`match_counts()`), kept index",
    secs(answer_rows[[2]]$t$median_s), "data.table, kept keyed table counted by set, 1 thread",
    faster(answer_rows[[2]]$x, "data.table kept keyed table, 1 thread", 1))))

# The workflow around the matching (MSigDB-sized collection, kept index):
# each task's time over its anchor's, paired, against the target; peak
# memory of read_gmt() beyond the list it returns, against 16 bytes a name.
word <- function(ok) if (isTRUE(ok)) "met" else "missed"
workflow <- list(
  list("read_gmt: 35,000 sets", "read_gmt", "readLines() and strsplit()", 0.2,
       "`read_gmt()` of the GMT file", "`readLines()` and `strsplit()`"),
  list("match_sets: 35,000 sets into 20,200 names", "match_sets", "fold, fmatch and split", 0.1,
       "`match_sets()` into a 20,200-name universe", "fold, `fastmatch::fmatch()` and `split()`"),
  list("match_counts: 100 lists of 300 names", "match_counts", "crossprod() of a kept incidence", 0.05,
       "`match_counts()` of 100 lists of 300 names", "`crossprod()` of a kept `Matrix` incidence"),
  list("match_enrichment: 10 lists, sizes 15 to 500", "match_enrichment", "the fora-style loop", 0.02,
       "`match_enrichment()` of 10 lists", "the fora-style loop (`intersect()` per set, `phyper()`)"),
  list("match_enrichment: 100 lists, sizes 15 to 500", "match_enrichment", "phyper() alone on its rows", 2.0,
       "`match_enrichment()` of 100 lists", "`phyper()` alone on the rows it returns"))
have_workflow <- any(r$benchmark == workflow[[1]][[1]])
if (have_workflow) {
  wf_rows <- lapply(workflow, function(w) {
    x <- r[r$benchmark == w[[1]], ]
    t <- x[x$method == w[[2]], ]
    p <- x[x$method == w[[3]], ]
    c(w[[5]], secs(t$median_s), w[[6]], secs(p$median_s), sprintf("%s (%s)", num(p$ratio_paired, 3), num(p$ratio, 3)),
      sprintf("%gx", w[[4]]), word(p$ratio_paired <= w[[4]]))
  })
  subset_rows <- r[startsWith(r$benchmark, "through orders[keep]: ") & r$method == "a fresh index of sets[keep]", ]
  wf_rows <- c(wf_rows, lapply(seq_len(nrow(subset_rows)), function(i) {
    x <- subset_rows[i, ]
    t <- r[r$benchmark == x$benchmark & r$method == "through orders[keep]", ]
    c(sub("through orders\\[keep\\]: ", "through `orders[keep]`: ", x$benchmark), secs(t$median_s),
      "a fresh index of `sets[keep]`", secs(x$median_s), sprintf("%s (%s)", num(x$ratio_paired), num(x$ratio)),
      "2x", word(x$ratio_paired <= 2))
  }))
  figures$workflow <- table_md(c("task", "time", "anchor", "anchor's time", "over the anchor, paired (bench)",
                                 "target", ""), wf_rows)
  g <- r[r$benchmark == "read_gmt: 35,000 sets" & r$method == "read_gmt", ]
  beyond_list <- (g$rss_bytes - g$kept_bytes_per * g$size) / g$size
  figures$`workflow-memory` <- sprintf(paste(
    "`read_gmt()` of the GMT file peaks at %.0f bytes a name beyond what R held before, of which the list",
    "it returns keeps %.0f: %.0f bytes a name beyond it (target 16, %s)"),
    g$rss_bytes_per, g$kept_bytes_per, beyond_list, word(beyond_list <= 16))
  rd <- function(name, method) r$median_s[r$benchmark == name & r$method == method]
  figures$`readme-workflow` <- sprintf(paste(
    "On a collection the size of MSigDB's (35,000 sets, %s memberships), kept index: `read_gmt()` of",
    "its GMT file %s, `match_counts()` of 100 lists %s (%.0fx the `crossprod()` of a kept sparse incidence),",
    "`match_enrichment()` of 10 lists %s (%.0fx the fora-style loop of `intersect()` and `phyper()`)"),
    format(g$size, big.mark = ","), secs(g$median_s), secs(rd(workflow[[3]][[1]], "match_counts")),
    1 / r$ratio_paired[r$benchmark == workflow[[3]][[1]] & r$method == workflow[[3]][[3]]],
    secs(rd(workflow[[4]][[1]], "match_enrichment")),
    1 / r$ratio_paired[r$benchmark == workflow[[4]][[1]] & r$method == workflow[[4]][[3]]])
}

# Shapes and ways of asking that were cliffs, against their targets.
have_cliffs <- any(startsWith(r$benchmark, "sort 300,000 names under"))
if (have_cliffs) {
  cl <- list()
  start_rows <- r[(startsWith(r$benchmark, "sort 300,000 names under") |
                     r$benchmark == "sort 300,000 file paths under 20 directories"), ]
  for (b in unique(start_rows$benchmark)) {
    x <- start_rows[start_rows$benchmark == b, ]
    p16 <- x$ratio_paired[x$method == "the same names under a 16-byte start"]
    py <- x$ratio_paired[x$method == "order(y), y folded"]
    cl[[length(cl) + 1]] <- c(sub("^sort ", "", b), secs(x$median_s[x$method == "sort_newname_list"]),
                              "the same names under a 16-byte start", num(p16), "1.5", word(p16 <= 1.5))
    cl[[length(cl) + 1]] <- c("", "", "R's radix order of the names folded", num(py), "0.3", word(py <= 0.3))
  }
  odd <- r[r$benchmark == "sort 4e6 Ensembl ids with one empty name", ]
  po <- odd$ratio_paired[odd$method == "the ids without it"]
  cl[[length(cl) + 1]] <- c("4e6 Ensembl ids with one empty name", secs(odd$median_s[odd$method == "sort_newname_list"]),
                            "the ids without it", num(po), "1.3", word(po <= 1.3))
  # (found by their sizes: format() wrote a million as 1e+06 in the names)
  nl <- function(N) r[startsWith(r$benchmark, "no labels, plain orders: ") & r$size == N, ]
  small <- nl(2.5e5)
  big <- nl(1e6)
  if (nrow(small) && nrow(big)) {
    growth <- big$median_s[1] / small$median_s[1]
    cl[[length(cl) + 1]] <- c("no labels, plain orders: 2.5e5 to 1e6 distinct ids in sets of 50, keys a tenth",
                              secs(big$median_s[1]), "the same at 2.5e5 (growth)", num(growth, 1), "4.6",
                              word(growth <= 4.6))
    pn <- big$ratio_paired[big$method == "match_counts, no orders"]
    pr <- big$ratio_paired[big$method == "match() and tabulate()"]
    cl[[length(cl) + 1]] <- c("", "", "no orders", num(pn), "1.0", word(pn <= 1.0))
    cl[[length(cl) + 1]] <- c("", "", "R's `match()` and `tabulate()`", num(pr), "0.3", word(pr <= 0.3))
  }
  lab <- r[r$benchmark == "labelled ids, 4e6 in sets of 50, 4e5 keys", ]
  pl <- lab$ratio_paired[lab$method == "match_found, plain orders"]
  cl[[length(cl) + 1]] <- c("labelled ids sharing a start, 4e6 in sets of 50, 4e5 keys, kept index",
                            secs(lab$median_s[lab$method == "match_found, kept index"]), "plain orders", num(pl),
                            "1.0", word(pl <= 1.0))
  by_text <- function(n) r$median_s[startsWith(r$benchmark, "labels found by their text: ") & r$size == n &
                                     r$method == "match_found, labels by text"]
  t1 <- by_text(1e6)
  t8 <- by_text(8e6)
  if (length(t1) && length(t8))
    cl[[length(cl) + 1]] <- c("labels found by their text, 1e6 to 8e6", secs(t8), "the same at 1e6 (growth)",
                              num(t8 / t1, 1), "9", word(t8 / t1 <= 9))
  builds <- list(c("kept index build: the GO-like collection", "1.3"),
                 c("kept index build: 3,000 sets of 1,000 distinct names", "2.0"),
                 c("kept index build: 1e6 names under a 160-byte start, sets of 50", "1.5"))
  for (b in builds) {
    x <- r[r$benchmark == b[1], ]
    if (!nrow(x)) next
    pb <- x$ratio_paired[x$method == "sort_name_lists()"]
    cl[[length(cl) + 1]] <- c(sub("^kept index build: ", "index build: ", b[1]),
                              secs(x$median_s[x$method == "sort_name_lists(index = TRUE)"]),
                              "the plain sort", num(pb), b[2], word(pb <= as.numeric(b[2])))
  }
  figures$cliffs <- table_md(c("shape or way", "time", "against", "over it, paired (growth: of medians)", "target", ""), cl)
  idx <- vapply(builds, function(b) {
    x <- r[r$benchmark == b[1] & r$method == "sort_name_lists()", ]
    if (nrow(x)) x$ratio_paired else NA
  }, 0)
  ib <- r$ratio_paired[startsWith(r$benchmark, "kept index build: ") & r$method == "sort_name_lists()"]
  figures$`index-cost` <- sprintf(paste(
    "%s times the time of the plain sort on its lists, %s on the GO-like collection, %s on 3,000 sets of",
    "1,000 distinct names and %s on sets of a million names under a 160-byte start"),
    range_of(ib, 1), num(idx[1]), num(idx[2]), num(idx[3]))
}

files <- c("README.md", file.path("bench", "README.md"), "NEWS.md", file.path("man", "sort_name_lists.Rd"),
           file.path("man", "match_table.Rd"))
marker <- "(?s)<!-- tables.R: ([a-z-]+) -->(.*?)<!-- /tables.R -->"
# In a help page, a figure stands on lines of its own between Rd comments.
rd_marker <- "(?s)% tables.R: ([a-z-]+)\n(.*?)% /tables.R"
filled <- function(text) {
  hits <- regmatches(text, gregexpr(marker, text, perl = TRUE))[[1]]
  for (h in hits) {
    name <- sub(marker, "\\1", h, perl = TRUE)
    if (is.null(figures[[name]])) stop("no figure named ", name)
    inside <- sub(marker, "\\2", h, perl = TRUE)
    # A figure on a line of its own stays on lines of its own.
    value <- if (grepl("\n", inside, fixed = TRUE)) paste0("\n", figures[[name]], "\n") else figures[[name]]
    text <- sub(h, paste0("<!-- tables.R: ", name, " -->", value, "<!-- /tables.R -->"), text, fixed = TRUE)
  }
  hits <- regmatches(text, gregexpr(rd_marker, text, perl = TRUE))[[1]]
  for (h in hits) {
    name <- sub(rd_marker, "\\1", h, perl = TRUE)
    if (is.null(figures[[name]])) stop("no figure named ", name)
    text <- sub(h, paste0("% tables.R: ", name, "\n", figures[[name]], "\n% /tables.R"), text, fixed = TRUE)
  }
  text
}
if (mode == "print") {
  for (nm in names(figures)) cat("### ", nm, "\n\n", figures[[nm]], "\n\n", sep = "")
} else {
  stale <- character(0)
  for (f in files) {
    text <- paste(readLines(f, encoding = "UTF-8"), collapse = "\n")
    new <- filled(text)
    if (!identical(new, text)) {
      stale <- c(stale, f)
      if (mode == "write") writeLines(new, f, useBytes = TRUE)
    }
  }
  if (mode == "write") cat("wrote", if (length(stale)) stale else "nothing", "\n")
  if (mode == "check") {
    if (length(stale)) {
      cat("not what bench/tables.R makes of the committed results:", stale, "\n")
      quit(status = 1)
    }
    cat("README.md, bench/README.md, NEWS.md, ?sort_name_lists and ?match_table quote the committed results\n")
  }
}
