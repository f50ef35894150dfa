# Prints the speed tables of bench/README.md and README.md, in markdown,
# from the results of bench/run.R, next to the targets that the issues set.
#
#   Rscript bench/tables.R [bench/results/results.csv]
args <- commandArgs(trailingOnly = TRUE)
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
table_md <- function(header, rows) {
  cat("| ", paste(header, collapse = " | "), " |\n", sep = "")
  cat("|", paste(rep("---", length(header)), collapse = "|"), "|\n", sep = "")
  for (x in rows) cat("| ", paste(x, collapse = " | "), " |\n", sep = "")
  cat("\n")
}

# The sorts: targets are tavrolin's time over that of R's radix order of
# the names already lower-cased.
sort_targets <- list(`sort gene-like` = c(`1e+04` = 0.65, `1e+05` = 0.65, `1e+06` = 0.55, `1e+07` = 0.55),
                     `sort all-distinct` = c(`1e+04` = 0.50, `1e+05` = 0.40, `1e+06` = 0.30, `1e+07` = 0.30))
sizes <- sort(unique(r$size[r$benchmark == "sort gene-like"]))
rows <- lapply(sizes, function(n) {
  unlist(lapply(names(sort_targets), function(b) {
    t <- row_of(b, n, "sort_newname_list")
    tol <- row_of(b, n, "order(tolower(x))")
    y <- row_of(b, n, "order(y), y folded")
    target <- sort_targets[[b]][format(n, scientific = TRUE)]
    c(if (b == "sort gene-like") format(n, big.mark = ",", scientific = FALSE),
      secs(t$median_s), num(t$median_s / tol$median_s),
      sprintf("%s (%s)", num(y$ratio_paired), num(y$ratio)), num(target),
      if (n >= 1e5) sprintf("%.0f B", t$rss_bytes_per) else "")
  }))
})
cat("### Sorts\n\n")
table_md(c("names", "gene-like", "vs `order(tolower(x))`", "vs `order(y)`: paired (bench)", "target",
           "peak memory per name", "all-distinct", "vs `order(tolower(x))`",
           "vs `order(y)`: paired (bench)", "target", "peak memory per name"), rows)

# The matching: targets are times faster than data.table on one thread,
# kept orders against a kept index, and no orders against one shot.
shapes <- c("200 lists x 20,000 names, 50,000 keys over 200 labels",
            "50 lists x 20,000 names, 50,000 keys under one label",
            "1,000 lists x 2,000 names, 200,000 keys over 1,000 labels",
            "20,000 lists x 20 names, 200,000 keys over 5,000 labels",
            "collection overlap: 23,000 sets, 2,000 genes under 3 labels",
            "collection lookup: 23,000 sets, 200,000 (set, gene) pairs")
kept_targets <- c(10, 4, 8, 6, 2, 10)
shot_targets <- c(20, 10, 10, 8, 10, 20)
match_rows <- function(kind, first, peer, extra, targets) {
  lapply(seq_along(shapes), function(i) {
    b <- paste0("get_row_indices2, ", kind, ": ", shapes[i])
    x <- r[r$benchmark == b, ]
    t <- x[x$method == first, ]
    p <- x[x$method == peer, ]
    vs <- function(m) {
      y <- x[x$method == m, ]
      if (nrow(y) == 0) "" else if (is.na(y$ratio_paired)) times(y$ratio) else
        sprintf("%s (%s)", times(y$ratio_paired), times(y$ratio))
    }
    c(shapes[i], secs(t$median_s), vs(peer), sprintf("%gx", targets[i]), vapply(extra, vs, ""),
      bytes(t$rss_bytes / t$size), bytes(t$rss_bytes / (t$keys + t$rows)))
  })
}
cat("### Labelled matching, kept orders\n\n")
table_md(c("`get_row_indices2`, kept orders", "time", "data.table kept index, 1 thread", "target",
           "data.table kept index, default threads", "plain R", "pairwise design",
           "peak memory per name", "per key and row"),
         match_rows("kept orders", "get_row_indices2", "data.table kept index, 1 thread",
                    c("data.table kept index, default threads", "plain R (which + match)",
                      "pairwise design, doubling buffers"), kept_targets))
cat("### Labelled matching, no orders\n\n")
table_md(c("`get_row_indices2`, no orders", "time", "data.table one shot, 1 thread", "target",
           "data.table one shot, default threads", "peak memory per name", "per key and row"),
         match_rows("one shot", "get_row_indices2, no orders", "data.table one shot, 1 thread",
                    "data.table one shot, default threads", shot_targets))
cat("### The key of each row\n\n")
keyed <- r[r$method == "get_row_indices2, with keys", ]
table_md(c("shape", "time with keys over time without, paired (bench)"),
         lapply(seq_len(nrow(keyed)), function(i)
           c(sub("^get_row_indices2, kept orders: ", "", keyed$benchmark[i]),
             sprintf("%.2f (%.2f)", 1 / keyed$ratio_paired[i], 1 / keyed$ratio[i]))))

# README's short table: one sort size and one matching shape against each
# peer.
cat("### README\n\n")
n <- 1e6
g <- row_of("sort gene-like", n, "sort_newname_list")
b1 <- "get_row_indices2, kept orders: collection overlap: 23,000 sets, 2,000 genes under 3 labels"
b2 <- "get_row_indices2, one shot: collection overlap: 23,000 sets, 2,000 genes under 3 labels"
k <- r[r$benchmark == b1, ]
o <- r[r$benchmark == b2, ]
ratio <- function(x, m) { y <- x[x$method == m, ]; if (is.na(y$ratio_paired)) y$ratio else y$ratio_paired }
table_md(c("task", "tavrolin", "peer", "tavrolin is"),
         list(c("sort 1e6 gene-like names", secs(g$median_s), "`order(tolower(x))`",
                sprintf("%.0fx faster", 1 / row_of("sort gene-like", n, "order(tolower(x))")$ratio)),
              c("sort 1e6 gene-like names", secs(g$median_s), "`order(y)` of names already lower-cased",
                sprintf("%.1fx faster", 1 / row_of("sort gene-like", n, "order(y), y folded")$ratio_paired)),
              c("collection overlap, kept orders", secs(k$median_s[k$method == "get_row_indices2"]),
                "data.table, kept index, 1 thread", sprintf("%.2fx as fast", 1 / ratio(k, "data.table kept index, 1 thread"))),
              c("collection overlap, kept orders", secs(k$median_s[k$method == "get_row_indices2"]),
                "plain R loop of `match()`", sprintf("%.0fx faster", 1 / ratio(k, "plain R (which + match)"))),
              c("collection overlap, no orders", secs(o$median_s[o$method == "get_row_indices2, no orders"]),
                "data.table, index built in the call, 1 thread",
                sprintf("%.0fx faster", 1 / ratio(o, "data.table one shot, 1 thread")))))
