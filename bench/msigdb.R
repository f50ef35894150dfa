# A collection the size of MSigDB's, made up here so that no outside data
# set is needed: 35,000 sets of 5 to 2,000 symbols (sizes log-normal about
# 60), drawn from 25,000 human-style symbols of skewed popularity; 5% of the
# sets in mouse-style title case ("Actb"), 1% holding a gene in two
# spellings, a few set names used twice. Written as a GMT file, plain and
# gzipped, and read back by read_gmt() and by readLines() and strsplit().
# The user's side: a universe of 20,200 symbols (the genes measured, a
# fifth of them in title case) and query lists drawn from it. Sourced by
# run.R; the anchors of the workflow's benchmarks are here too.

msigdb_pool <- function(n = 25000) {
  stems <- c("ABC", "TP", "MIR", "LINC", "SLC", "CD", "ZNF", "OR", "HIST1H", "RPS", "KIF", "ATP",
             "COL", "IL", "TMEM", "FAM", "ZFP", "CCDC", "GM", "PTPR", "ADAM", "CYP", "KRT", "SNOR")
  sym <- character(0)
  while (length(sym) < n)
    sym <- unique(c(sym, paste0(sample(stems, n, TRUE), sample.int(999L, n, TRUE),
                                sample(c("", "", "", "A", "B", "-AS1", "P2"), n, TRUE))))
  list(symbol = sym[seq_len(n)], weight = 1 / seq_len(n)^0.8)
}

title_case <- function(x) paste0(substr(x, 1, 1), tolower(substring(x, 2)))

msigdb_collection <- function(sets = 35000, pool = msigdb_pool()) {
  size <- pmin(2000L, pmax(5L, as.integer(round(rlnorm(sets, log(60), 0.9)))))
  genes <- lapply(size, function(k) draw_symbols(pool, k))
  mouse <- which(runif(sets) < 0.05)
  genes[mouse] <- lapply(genes[mouse], title_case)
  twice <- which(runif(sets) < 0.01)
  genes[twice] <- lapply(genes[twice], function(s) {
    g <- s[sample.int(length(s), 1)]
    append(s, if (g == toupper(g)) title_case(g) else toupper(g), after = sample.int(length(s) + 1L, 1) - 1L)
  })
  kind <- sample(c("GOBP", "GOMF", "REACTOME", "KEGG", "HP", "WP"), sets, TRUE)
  name <- sprintf("%s_SET_%05d", kind, seq_len(sets))
  dup <- sample.int(sets, 6)
  name[dup[4:6]] <- name[dup[1:3]]
  list(sets = setNames(genes, name), pool = pool,
       descriptions = sprintf("https://example.org/msigdb/%s", name))
}

write_gmt <- function(col, file) {
  lines <- paste(names(col$sets), col$descriptions,
                 vapply(col$sets, paste, "", collapse = "\t"), sep = "\t")
  con <- if (grepl("\\.gz$", file)) gzfile(file, "w") else file(file, "w")
  writeLines(lines, con)
  close(con)
  invisible(file)
}

# The genes a user measured: 20,200 of the pool's symbols, the popular ones
# more likely, a fifth of them in title case; and `lists` query lists of
# `size` of them, a few given twice.
msigdb_universe <- function(pool, n = 20200) {
  u <- pool$symbol[sort(sample.int(length(pool$symbol), n, prob = sqrt(pool$weight)))]
  mouse <- runif(n) < 0.2
  u[mouse] <- title_case(u[mouse])
  u
}
msigdb_queries <- function(universe, lists, size = 300) {
  q <- lapply(seq_len(lists), function(i) {
    x <- sample(universe, size)
    c(x, sample(x, 3))
  })
  setNames(q, sprintf("cluster%03d", seq_len(lists)))
}

# The anchors, as users write them.
# GMT: readLines() and strsplit(), the genes after the first two fields.
gmt_by_strsplit <- function(file) {
  parts <- strsplit(readLines(file), "\t", fixed = TRUE)
  sets <- lapply(parts, function(p) p[-(1:2)])
  names(sets) <- vapply(parts, `[`, "", 1L)
  sets
}
# The sets in a universe: the names folded, fmatch() into the folded
# universe, split() by set (indices only, not the universe's spellings).
sets_by_fmatch <- function(sets, universe) {
  at <- fastmatch::fmatch(fold(unlist(sets, use.names = FALSE)), fold(universe))
  by <- rep.int(seq_along(sets), lengths(sets))
  split(at[!is.na(at)], by[!is.na(at)])
}
# The counts of many lists: a sparse incidence of the folded names, kept
# (one 1 for a name a set holds, in however many spellings), and the
# queries' matrix made in the call.
incidence_of <- function(sets) {
  f <- fold(unlist(sets, use.names = FALSE))
  names <- unique(f)
  m <- Matrix::sparseMatrix(i = match(f, names), j = rep.int(seq_along(sets), lengths(sets)),
                            x = 1, dims = c(length(names), length(sets)))
  m@x[] <- 1
  list(m = m, names = names)
}
counts_by_crossprod <- function(inc, queries) {
  at <- match(fold(unlist(queries, use.names = FALSE)), inc$names)
  by <- rep.int(seq_along(queries), lengths(queries))
  q <- Matrix::sparseMatrix(i = at[!is.na(at)], j = by[!is.na(at)], x = 1,
                            dims = c(length(inc$names), length(queries)))
  Matrix::crossprod(inc$m, q)
}
# The enrichment loop as fora-style tools write it: each set's distinct
# genes as integer codes in the folded universe, kept; per list, its
# codes, intersect() with each set, phyper(), p.adjust().
fora_codes <- function(sets, universe) {
  fu <- unique(fold(universe))
  list(universe = fu, sets = lapply(sets, function(s) {
    x <- match(unique(fold(s)), fu)
    x[!is.na(x)]
  }))
}
enrichment_by_fora <- function(codes, queries, min_size = 15, max_size = 500) {
  size <- lengths(codes$sets)
  tested <- which(size >= min_size & size <= max_size)
  N <- length(codes$universe)
  lapply(queries, function(q) {
    x <- match(unique(fold(q)), codes$universe)
    x <- x[!is.na(x)]
    k <- vapply(codes$sets[tested], function(s) length(intersect(s, x)), 0L)
    p <- phyper(k - 1L, size[tested], N - size[tested], length(x), lower.tail = FALSE)
    keep <- k > 0
    data.frame(set = names(codes$sets)[tested][keep], overlap = k[keep], p_value = p[keep],
               p_adjust = p.adjust(p, "BH")[keep])
  })
}
