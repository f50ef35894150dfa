# The workflow around the matching, each name counted once however it is
# spelled, against plain R: the fold by chartr(), %in%, !duplicated(),
# phyper() and p.adjust(); by every way (no orders, plain orders, the kept
# index, kept orders subset), on random collections with case variants,
# names twice in a set, empty sets and sets outside the universe.

ref_unique <- function(x) {
  x <- as.character(x)
  x[!duplicated(fold(x))]
}

ref_sets <- function(sets, universe, min_size = 1, max_size = Inf) {
  got <- lapply(sets, function(s) universe[fold(universe) %in% fold(s)])
  got[lengths(got) >= min_size & lengths(got) <= max_size]
}

ref_enrichment <- function(sets, queries, universe = NULL, min_size = 1, max_size = Inf) {
  if (!is.list(queries)) queries <- list(queries)
  u <- unique(fold(if (is.null(universe)) unlist(sets) else universe))
  N <- length(u)
  size <- vapply(sets, function(s) sum(u %in% fold(s)), 0L)
  tested <- size >= min_size & size <= max_size
  rows <- list()
  for (q in seq_along(queries)) {
    qu <- intersect(unique(fold(queries[[q]])), u)
    ov <- vapply(sets, function(s) sum(qu %in% fold(s)), 0L)
    keep <- which(tested & ov > 0)
    p <- phyper(ov[keep] - 1L, size[keep], N - size[keep], length(qu), lower.tail = FALSE)
    padj <- p.adjust(p, "BH", n = sum(tested))
    o <- order(p, keep)
    qname <- if (is.null(names(queries))) q else names(queries)[q]
    rows[[q]] <- data.frame(query = rep(qname, length(keep)), set = names(sets)[keep][o],
                            size = size[keep][o], overlap = ov[keep][o],
                            query_size = rep(length(qu), length(keep)),
                            universe_size = rep(N, length(keep)),
                            expected = (size[keep] * length(qu) / N)[o], p_value = p[o],
                            p_adjust = padj[o], stringsAsFactors = FALSE)
  }
  res <- do.call(rbind, rows)
  rownames(res) <- NULL
  res
}

# A collection with the odd cases: a set holding a gene in two spellings,
# empty sets, a set of names outside the universe.
odd_collection <- function(sets, pool, size) {
  col <- random_collection(sets, pool, size)
  s <- col$sets
  s[[2]] <- c(s[[2]], "TwoWays", "twoways")
  s[[3]] <- c("OUTSIDE1", "outside2")
  s[[4]] <- character(0)
  list(sets = s, pool = col$pool)
}

# The orders each way: none, plain, kept, and a subset of kept orders of a
# larger list (its own sets first, then others).
orders_each_way <- function(sets) {
  extra <- setNames(lapply(1:5, function(i) c(paste0("extra", i), "TwoWays")), paste0("X", 1:5))
  big <- c(extra[1:2], sets, extra[3:5])
  kept <- sort_name_lists(big, index = TRUE)
  list(none = NULL, plain = sort_name_lists(sets), index = sort_name_lists(sets, index = TRUE),
       subset = kept[names(sets)])
}

test_that("unique_names() keeps the first spelling of each name, in order", {
  set.seed(61)
  for (n in c(0, 1, 50, 5000)) {
    x <- random_names(n)
    expect_identical(unique_names(x), ref_unique(x))
  }
  expect_identical(unique_names(c("TP53", "tp53", NA, "NA", "Actb", "ACTB", "b")), c("TP53", NA, "Actb", "b"))
  expect_identical(unique_names(factor(c("b", "B", "a"))), c("b", "a"))
  expect_identical(unique_names(c(10, 9, 10)), c("10", "9"))
  expect_identical(unique_names(NULL), character(0))
  many <- sprintf("g%06d", sample.int(3e5))
  x <- c(many, toupper(many))
  expect_identical(unique_names(x), many)
  expect_error(unique_names(list("a")), "`x` must be an atomic vector")
})

test_that("match_sets() gives each set's entries of the universe as %in% of the folded names would", {
  set.seed(62)
  for (shape in list(c(40, 20, 30), c(300, 120, 200))) {
    col <- odd_collection(shape[1], shape[2], shape[3])
    sets <- col$sets
    universe <- c(sample(col$pool, length(col$pool) %/% 2), "TWOWAYS", "Tp1", "not in any set")
    universe <- c(universe, toupper(universe[1:3]))  # entries twice, in two spellings
    for (way in names(o <- orders_each_way(sets))) {
      for (bounds in list(c(1, Inf), c(0, Inf), c(3, 10), c(2, 2))) {
        expect_identical(match_sets(sets, universe, bounds[1], bounds[2], orders = o[[way]]),
                         ref_sets(sets, universe, bounds[1], bounds[2]), label = paste(way, bounds[1], bounds[2]))
      }
    }
  }
  expect_identical(match_sets(list(a = "x"), character(0)), setNames(list(), character(0)))
  expect_identical(match_sets(list("X", "y"), "x"), list("x"))
  expect_identical(match_sets(list(), "x"), list())
  expect_error(match_sets(list(a = "x")), "`universe` must be given")
  expect_error(match_sets(list(a = "x"), "x", min_size = NA), "`min_size` must be a single number, not NA")
  expect_error(match_sets(list(a = "x"), "x", max_size = 1:2), "`max_size` must be a single number, not a vector of length 2")
  expect_error(match_sets(list(a = 1:2), "x"), "`name_lists\\[\\[1\\]\\]` must be a character vector")
  expect_error(match_sets(list(a = "x"), list("x")), "`universe` must be an atomic vector")
})

test_that("match_counts() of a list of queries is each query's counts, by every way", {
  set.seed(63)
  col <- odd_collection(200, 60, 40)
  sets <- col$sets
  queries <- list(q1 = sample(col$pool, 30, TRUE), q2 = c("TWOWAYS", "twoways", "nowhere"),
                  q3 = character(0), q4 = toupper(sample(col$pool, 80)))
  want <- sapply(queries, function(q) match_counts(sets, q))
  for (way in names(o <- orders_each_way(sets))) {
    forced <- if (is.null(o[[way]])) list(NULL, "count", "classes")
              else if (way == "plain") list(NULL, "search", "walk", "classes")
              else list(NULL, "index", "index ranks", "index keys")
    for (f in forced)
      expect_identical(by_way(match_counts, f, sets, queries, orders = o[[way]]), want,
                       label = paste(way, if (is.null(f)) "by cost" else f))
  }
  expect_identical(dimnames(match_counts(unname(sets), unname(queries))), list(NULL, NULL))
  expect_identical(match_counts(sets, list()), matrix(0L, length(sets), 0, dimnames = list(names(sets), NULL)))
  expect_identical(match_counts(list(), list(a = "x")), matrix(integer(0), 0, 1, dimnames = list(NULL, "a")))
  expect_error(match_counts(sets, queries, key_labels = "S"), "`key_labels` must be NULL when `keys` is a list of queries")
  expect_error(match_counts(sets, list(a = "x", b = sum)), "`keys\\[\\[2\\]\\]` must be an atomic vector")
})

test_that("match_enrichment() counts each name once and tests as phyper() and p.adjust() do", {
  set.seed(64)
  for (shape in list(c(60, 30, 25), c(400, 150, 120))) {
    col <- odd_collection(shape[1], shape[2], shape[3])
    sets <- col$sets
    universe <- c(sample(col$pool, length(col$pool) * 2 %/% 3), "TwoWays", "outside2")
    queries <- list(A = c(sample(col$pool, 25), "TWOWAYS", "twoways", "not a gene"),
                    B = rep(toupper(sample(col$pool, 10)), 2), C = character(0),
                    D = c("OUTSIDE1", "Outside2"))
    for (way in names(o <- orders_each_way(sets))) {
      for (u in list(NULL, universe)) {
        for (bounds in list(c(1, Inf), c(3, 12))) {
          got <- match_enrichment(sets, queries, u, bounds[1], bounds[2], orders = o[[way]])
          want <- ref_enrichment(sets, queries, u, bounds[1], bounds[2])
          what <- paste(way, if (is.null(u)) "no universe" else "universe", bounds[2])
          expect_equal(got, want, tolerance = 1e-12, label = what)
          # the p-values are phyper()'s, the adjusted p.adjust()'s, to the bit
          expect_identical(got$p_value, want$p_value, label = what)
          expect_identical(got$p_adjust, want$p_adjust, label = what)
        }
      }
    }
    # one query as a vector, its rows numbered 1
    one <- match_enrichment(sets, queries$A)
    expect_identical(one$query, rep(1L, nrow(one)))
    expect_equal(one[-1], ref_enrichment(sets, queries["A"])[-1])
  }
  sets <- list(S1 = c("TP53", "tp53", "Actb"), S2 = c("ACTB", "Gapdh"), S3 = "x")
  got <- match_enrichment(sets, list(q = c("tp53", "actb", "ACTB")), members = TRUE)
  expect_identical(got$members, list(c("TP53", "Actb"), "ACTB"))
  expect_identical(got$set, c("S1", "S2"))
  # no set tested, no query
  none <- match_enrichment(sets, "nothing")
  expect_identical(nrow(none), 0L)
  expect_identical(names(none), c("query", "set", "size", "overlap", "query_size", "universe_size",
                                  "expected", "p_value", "p_adjust"))
  expect_identical(nrow(match_enrichment(sets, list())), 0L)
  expect_error(match_enrichment(sets, "x", members = NA), "`members` must be TRUE or FALSE")
  expect_error(match_enrichment(sets, list(1, sum)), "`queries\\[\\[2\\]\\]` must be an atomic vector")
})

test_that("match_enrichment() asks phyper() once for rows of equal sizes and overlap, and right for each", {
  # Many queries of many sizes give rows of more than a thousand distinct
  # (size, overlap, query size), with many rows sharing each.
  set.seed(66)
  col <- random_collection(300, 400, 200)
  sets <- col$sets
  queries <- lapply(sample(5:200, 40, TRUE), function(k) sample(col$pool, k))
  got <- match_enrichment(sets, queries)
  expect_gt(nrow(unique(got[c("size", "overlap", "query_size")])), 1000)
  expect_lt(nrow(unique(got[c("size", "overlap", "query_size")])), nrow(got))
  want <- ref_enrichment(sets, queries)
  expect_equal(got, want, tolerance = 1e-12)
  expect_identical(got$p_value, want$p_value)
  expect_identical(got$p_adjust, want$p_adjust)
})

test_that("kept orders subset keep the index, and answer as a fresh index of the subset does", {
  set.seed(65)
  col <- odd_collection(300, 80, 60)
  sets <- col$sets
  kept <- sort_name_lists(sets, index = TRUE)
  keys <- c(sample(col$pool, 150, TRUE), "TwoWays")
  size <- lengths(sets)
  for (i in list(size >= 5, -(1:10), c(7, 3, 3, 250), rev(names(sets))[1:40], c(TRUE, FALSE))) {
    sub <- sets[i]
    o <- kept[i]
    expect_s3_class(o, "tavrolin_orders")
    expect_identical(unclass(o)[seq_along(o)], unclass(sort_name_lists(sub))[seq_along(o)])
    labels <- sample(names(sets), length(keys), TRUE)
    for (way in list(NULL, "index", "index ranks", "index keys")) {
      label <- paste(deparse(head(i, 3)), if (is.null(way)) "by cost" else way)
      if (!identical(way, "index keys")) {
        expect_identical(rows_by(way, sub, keys, orders = o, with_keys = TRUE),
                         rows_by("search", sub, keys, orders = sort_name_lists(sub), with_keys = TRUE), label = label)
        expect_identical(rows_by(way, sub, keys, labels, orders = o),
                         rows_by("search", sub, keys, labels, orders = sort_name_lists(sub)), label = label)
        expect_identical(table_by(way, sub, keys, orders = o), table_by("search", sub, keys), label = label)
      }
      expect_identical(by_way(match_found, way, sub, keys, orders = o), match_found(sub, keys), label = label)
      expect_identical(by_way(match_counts, way, sub, keys, orders = o), match_counts(sub, keys), label = label)
      expect_identical(by_way(match_counts, way, sub, keys, labels, orders = o), match_counts(sub, keys, labels),
                       label = label)
      expect_identical(by_way(match_found, way, sub, keys, labels, orders = o), match_found(sub, keys, labels),
                       label = label)
    }
    queries <- list(a = keys[1:50], b = character(0), c = keys[60:151])
    expect_identical(match_counts(sub, queries, orders = o), match_counts(sub, queries))
    one_group <- rep("g", length(sub))
    expect_identical(match_counts(sub, keys, "g", one_group, orders = o), match_counts(sub, keys, "g", one_group))
    expect_identical(match_sets(sub, col$pool[1:40], orders = o), match_sets(sub, col$pool[1:40]))
    expect_equal(match_enrichment(sub, list(keys[1:20], keys[30:60]), orders = o),
                 match_enrichment(sub, list(keys[1:20], keys[30:60])))
  }
  # through the index: the way each element took
  old <- options(tavrolin.ways = TRUE)
  ways <- attr(get_row_indices2(sets[size >= 5], keys, orders = kept[size >= 5]), "ways")
  options(old)
  expect_true(all(ways %in% c("index", "index ranks", NA)))
  # a subset of a subset, and a set changed after the orders were made
  o <- kept[size >= 5][2:5]
  expect_identical(match_counts(sets[size >= 5][2:5], keys, orders = o), match_counts(sets[size >= 5][2:5], keys))
  changed <- sets[size >= 5][2:5]
  changed[[3]][1] <- "changed"
  expect_error(match_counts(changed, keys, orders = o),
               sprintf("`name_lists[[3]]` (\"%s\") changed after its orders were made", names(changed)[3]), fixed = TRUE)
  # an element the orders do not have gives plain orders
  expect_false(inherits(kept[c(names(sets)[1], "no such set")], "tavrolin_orders"))
  expect_identical(kept[], kept)
  # c() and a file keep no index, and print so
  both <- c(kept[1:2], kept[3])
  expect_match(capture.output(print(both))[1], "without an index: c\\(\\) of kept orders keeps none")
  expect_identical(match_counts(sets[1:3], keys, orders = both), match_counts(sets[1:3], keys))
  expect_match(capture.output(print(kept[3:4]))[1], "taken from kept orders of 300 sets, through their index")
  f <- tempfile()
  on.exit(unlink(f))
  saveRDS(kept[1:5], f)
  expect_match(capture.output(print(readRDS(f)))[2], "^# their index is gone")
  expect_identical(match_counts(sets[1:5], keys, orders = readRDS(f)), match_counts(sets[1:5], keys))
})

test_that("read_gmt() reads plain and compressed files, LF or CRLF, as written", {
  write_bytes <- function(lines, eol = "\n", con = NULL) {
    f <- tempfile(fileext = ".gmt")
    writeBin(charToRaw(paste0(paste(lines, collapse = eol), eol)), f)
    f
  }
  lines <- c("SET_A\tfirst set\tTP53\tActb\tGAPDH", "", "SET_B\t\tactb\t\tZ\u00e9b\t",
             "SET_C\tonly a description", "   \t ", "SET_D\tx\tTP53\tTP53")
  want <- list(SET_A = c("TP53", "Actb", "GAPDH"), SET_B = c("actb", "Z\u00e9b"), SET_C = character(0),
               SET_D = c("TP53", "TP53"))
  for (eol in c("\n", "\r\n")) {
    f <- write_bytes(lines, eol)
    got <- read_gmt(f)
    expect_identical(unclass(got)[names(want)], want)
    expect_identical(attr(got, "descriptions"), c("first set", "", "only a description", "x"))
    expect_identical(Encoding(got$SET_B[2]), "UTF-8")
    gz <- tempfile(fileext = ".gmt.gz")
    con <- gzfile(gz, "wb")
    writeBin(readBin(f, "raw", file.size(f)), con)
    close(con)
    expect_identical(read_gmt(gz), got)
    # lines that run on across the chunks the file is read in
    old <- options(tavrolin.gmt_chunk = 7L)
    expect_identical(read_gmt(gz), got)
    expect_identical(read_gmt(f), got)
    options(old)
    expect_identical(read_gmt(file(f)), got)
  }
  # genes found again by their bytes: of every length to 40, each differing
  # from others of its length in one byte, at every place, or in case only
  set.seed(67)
  base <- vapply(1:40, function(n) paste(sample(c(letters, 0:9), n, TRUE), collapse = ""), "")
  genes <- unlist(lapply(base, function(b) {
    n <- nchar(b)
    c(b, toupper(b), vapply(seq_len(n), function(p) `substr<-`(b, p, p, if (substr(b, p, p) == "_") "-" else "_"), ""))
  }))
  sets <- lapply(1:30, function(i) sample(genes, 200, TRUE))
  f <- write_bytes(paste0("S", 1:30, "\td\t", vapply(sets, paste, "", collapse = "\t")))
  expect_identical(unname(unclass(read_gmt(f))[1:30]), sets)
  # no newline at the end; an empty file
  f <- tempfile()
  writeBin(charToRaw("S\td\ta\tb"), f)
  expect_identical(unclass(read_gmt(f))["S"], list(S = c("a", "b")))
  writeBin(raw(0), f)
  expect_identical(length(read_gmt(f)), 0L)
  # errors and warnings name what they are about
  expect_error(read_gmt(write_bytes(c("A\td\tx", "B\td", "lonely"))),
               "`file` line 3 (\"lonely\") holds one field: each line of a GMT file holds a set's name",
               fixed = TRUE)
  nul <- tempfile()
  writeBin(c(charToRaw("A\td\tx\nB\td\ty"), as.raw(0), charToRaw("z\n")), nul)
  expect_error(read_gmt(nul), "`file` line 2 (\"B d y z\") holds a NUL byte", fixed = TRUE)
  expect_error(read_gmt(file.path(tempdir(), "no such file.gmt")), "`file` does not exist: \".*no such file.gmt\"")
  expect_error(read_gmt(tempdir()), "`file` is a directory")
  expect_error(read_gmt(c("a", "b")), "`file` must be the path of a GMT file")
  expect_warning(twice <- read_gmt(write_bytes(c("A\td\tx", "B\td\ty", "A\te\tz"))),
                 "1 set name is used more than once, each set kept: \"A\"")
  expect_identical(unclass(twice)[1:3], list(A = "x", B = "y", A = "z"))
})
