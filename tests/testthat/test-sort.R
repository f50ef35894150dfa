test_that("worked examples sort as the fold and stability require", {
  cases <- list(
    list(c("b", "A", "a", "B"), c(1L, 2L, 0L, 3L)),
    list(c("geneA", "gene_b"), c(1L, 0L)),            # '_' sorts before the folded 'a'
    list(c("ab", "AB", "a"), c(2L, 0L, 1L)),          # prefix first, equal names keep order
    list(c("10", "9", "100"), c(0L, 2L, 1L)),         # by character, not by value
    list(c("x", "X", "x", "X"), 0:3),                 # all equal: identity
    list(c("a", "["), c(1L, 0L)),                     # '[' sorts before every letter
    list(c("Z", "["), c(1L, 0L)),
    list(c("{", "z"), c(1L, 0L)),                     # '{' sorts after every letter
    list(c("\u00e9", "z", "~"), c(1L, 2L, 0L)),       # bytes >= 0x80 after all ASCII
    list(character(0), integer(0))
  )
  for (case in cases) expect_identical(sort_newname_list(case[[1]]), case[[2]])
})

test_that("random names sort exactly as the plain-R oracle", {
  set.seed(20261222)
  # Lengths around the switch from the short-vector sort to the distinct-string
  # sort, and long enough for many repeats and case variants.
  for (n in c(1, 2, 3, 13, 63, 64, 65, 200, 5000, 60000)) {
    x <- random_names(n)
    expect_identical(sort_newname_list(x), ref_order(x), label = paste("n =", n))
  }
  # Long names that share their first dozen bytes and differ only later.
  stem <- c("abcdefghijkl", "ABCDEFGHIJKL", "abcdefghijk", "abcdefghijklm", "ABCDEFGH")
  x <- paste0(sample(stem, 3000, TRUE), sample(c("", "a", "B", "_", "0"), 3000, TRUE))
  expect_identical(sort_newname_list(x), ref_order(x))
})

test_that("vectors that repeat many, few or none of their strings sort as the oracle", {
  set.seed(11)
  names_of <- function(k) paste0(sample(c("Nm", "nM", "gene_", "Hist1h"), k, TRUE), seq_len(k),
                                 sample(c("", "_x", "-AS1", "a"), k, TRUE))
  a <- names_of(250)
  b <- names_of(30)
  d <- names_of(1500)
  l <- paste0("transcript_", sample(1000:9999, 300), "_variant_", sample(c("a", "b", "AB"), 300, TRUE))
  shapes <- list(
    # each string twice, many of the names in both cases
    twice = sample(rep(c(a, toupper(a[1:50])), 2)),
    # most strings distinct: 60 of 100
    mostly_distinct = sample(c(b, toupper(b), sample(b, 40, TRUE))),
    # every string distinct, each followed by its case variant
    all_distinct = as.vector(rbind(d, toupper(d))),
    # repeats first, then mostly new strings, then strings seen before
    repeats_first = c(rep(b, 3), d, toupper(d), sample(c(b, d), 600, TRUE)),
    # a few strings, each many times
    few = sample(c("b", "B", "a", "A_", "a_"), 5000, TRUE),
    # long names in both cases that differ only in their middle or at the end
    long = sample(rep(c(l, toupper(l)), 3)),
    # thousands of distinct names, each a few times: the classes are sorted
    # by their prefix bytes, then by their text where those are equal
    many_classes = sample(rep(c(names_of(2000), paste0("Prefix_shared", 1:800, c("", "b")),
                                "\u00e9t\u00e9", "ab", "A", "", "zzzzzzzzzzzzzzzz"), 4)),
    # hundreds of classes share their first eight bytes and differ in the
    # next four, among classes that do not
    shared_heads = sample(rep(c(e <- paste0("Ensg0000", sample.int(1e6, 600)), toupper(e[1:200]),
                                names_of(1000)), 3))
  )
  for (nm in names(shapes))
    expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]), label = nm)
})

test_that("mostly distinct strings sort as the oracle, however many share their first bytes", {
  set.seed(17)
  # Distinct strings are sorted in parts split by their first bytes, each
  # part as long as the scratch allows; the parts come out of the split in
  # no particular order, so case variants of a name must still be put back
  # in index order.
  variants <- function(x) {
    k <- length(x) %/% 3
    sample(c(x, toupper(x[1:k]), casefold(x[k + 1:k], upper = FALSE)))
  }
  ids <- sprintf("%011d", sample.int(1e9, 6000))
  shapes <- list(
    # no string twice; first letters spread, one of them most common
    spread = variants(paste0(sample(c("Abc", "Tp", "Tmem", "Hist", "Zf"), 6000, TRUE, c(5, 2, 2, 1, 1)),
                             seq_len(6000))),
    # the first four bytes shared by all, the rest split them
    shared_head = variants(paste0("Ensg", ids)),
    # twelve bytes and more shared by all: no byte of the prefix splits them
    shared_prefix = variants(paste0("Shared_prefix_", seq_len(6000), sample(c("", "a", "B"), 6000, TRUE))),
    # hundreds of strings share their first eight bytes, among others that
    # share only the first
    shared_heads = variants(c(paste0("Ensg0000", sample.int(1e6, 400)), paste0("Ensembl", 1:600),
                              paste0("Tp", 1:5000))),
    # most strings distinct, some twice
    some_twice = sample(c(variants(paste0("Ensg", ids[1:4000])), sample(ids, 1500, TRUE)))
  )
  for (nm in names(shapes))
    expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]), label = nm)
})

test_that("long vectors sort as the oracle, with many classes or past the early count", {
  set.seed(29)
  gene <- function(k) unique(paste0(sample(c("Nm", "gene_", "Hist1h", "abc"), k, TRUE),
                                    sample.int(99999L, k, TRUE), sample(c("", "-AS1", "a"), k, TRUE)))
  case_mix <- function(x) {
    up <- runif(length(x)) < 0.3
    x[up] <- toupper(x[up])
    x
  }
  d <- gene(400000)
  shapes <- list(
    # some ten thousand classes of a few names each
    classes = case_mix(sample(rep_len(gene(10000), 40000))),
    # longer than a vector whose names are counted as their strings are
    # found: each name a few times, and most strings distinct
    long_repeats = case_mix(sample(rep_len(gene(130000), 530000))),
    long_mostly_distinct = case_mix(sample(c(d, sample(d, 130000, TRUE))))
  )
  for (nm in names(shapes))
    expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]), label = nm)
})

test_that("vectors of a million names and more, sorted by the runs of their strings, sort as the oracle", {
  set.seed(31)
  n <- 2^20
  gene <- function(k) unique(paste0(sample(c("Nm", "gene_", "Hist1h", "abc"), k, TRUE),
                                    sample.int(999999L, k, TRUE), sample(c("", "-AS1", "a"), k, TRUE)))
  d <- gene(1e6)
  capital <- function(x) paste0(toupper(substr(x, 1, 1)), substring(x, 2))
  some <- d[1:25000]
  shapes <- list(
    # names a few times over, in one or two cases; some in three or four
    # cases, so that a class merges the indices of several strings; some
    # names once only
    repeats = sample(c(rep_len(d[1:1e5], n - 2.5e5), toupper(d[1:5e4]), d[2e5 + 1:1e5],
                       some, toupper(some), capital(casefold(some)), casefold(some))),
    # no string twice, though many names twice, in two cases
    distinct_strings = sample(c(d[1:(n - 2e5)], toupper(d[1:2e5]))),
    # most strings distinct, some repeated
    mostly_distinct = sample(c(d[1:(n - 2e5)], sample(d[1:(n - 2e5)], 2e5, TRUE))),
    # one string, and one name in three cases
    one_string = rep("Gene_1", n),
    one_name = sample(rep_len(c("gene_1", "GENE_1", "Gene_1"), n)),
    # strings that lie in the vector's order, as made: each once (and the
    # names twice, in two cases), or a fifth of them twice over
    in_order = c(d[1:(n - 2e5)], toupper(d[1:2e5])),
    in_order_repeats = c(d[1:(n - 2.5e5)], d[1:2.5e5]),
    # ids that share a long start, in their order and shuffled
    ids_in_order = sprintf("ENST%011d", sample.int(4e6, n)),
    ids_shuffled = sample(sprintf("ENST%011d", sample.int(4e6, n)))
  )
  for (nm in names(shapes)) {
    expect_length(shapes[[nm]], n)
    expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]), label = nm)
  }
})

test_that("names that share a long start sort as the oracle, every way a vector or list is sorted", {
  set.seed(33)
  ids <- function(k, start = "ENST0000") paste0(start, sprintf("%07d", sample.int(9999999L, k)))
  # Names that share less of the start than most do, at random places: a
  # name shorter than it, the start itself, a name that leaves it early, the
  # start in other cases.
  odd <- c("ENST", "ENST0000", "ENST00001", "ENSG00001234567", "enst00001234567", "EnSt0000999", "ENST0000",
           "ENST0000é", "ENST0000_", "")
  with_odd <- function(x, k) { at <- sample.int(length(x), k); x[at] <- sample(odd, k, TRUE); x }
  shapes <- list(
    short = ids(60),
    distinct = ids(5000),
    distinct_odd = with_odd(ids(5000), 3),
    repeated = sample(rep(ids(20000), 3)),
    repeated_odd = with_odd(sample(rep(ids(20000), 3)), 2),
    many_repeats = sample(rep(ids(3000), 15)),
    many_repeats_odd = with_odd(sample(rep(ids(3000), 15)), 4),
    case_variants = sample(c(ids(3000), tolower(ids(3000)), ids(3000, "ensT0000"))),
    three_bytes = ids(4000, "ENS"),
    shared_text = sample(rep(c("ENST00000000001", "ENST00000000001X", "ENST0000000000"), 700))
  )
  for (nm in names(shapes))
    expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]), label = nm)
  # lists: sorted one by one, together by the ranks of their shared
  # strings, and with an index
  pool <- ids(3000)
  sets <- lapply(1:60, function(i) sample(pool, 800, TRUE))
  sets[[7]] <- with_odd(sets[[7]], 5)
  want <- lapply(sets, ref_order)
  expect_identical(sort_name_lists(sets), want)
  expect_identical(unclass(sort_name_lists(sets, index = TRUE))[seq_along(sets)], want)
  apart <- lapply(1:20, function(i) with_odd(ids(300), 2))
  expect_identical(sort_name_lists(apart), lapply(apart, ref_order))
})

test_that("names under a shared start of any length, with odd names among them, sort as the oracle", {
  set.seed(35)
  start_of <- function(len) substr(strrep("aBcDeFgHiJ/", ceiling(len / 11)), 1, len)
  for (len in c(7, 8, 9, 12, 13, 63, 64, 65, 200, 400)) {
    start <- start_of(len)
    tail <- sprintf("%06d", sample.int(999999L, 6000))
    x <- paste0(start, tail)
    last <- substr(start, len, len)
    # names that stop inside the start, leave it at its last byte (to either
    # side), hold it in other cases, or hold another start
    odd <- c(substr(start, 1, len - 1), substr(start, 1, len %/% 2), "", NA, start,
             paste0(substr(start, 1, len - 1), "~", "1"), paste0(substr(start, 1, len - 1), " ", "2"),
             paste0(toupper(start), "000001"), paste0(tolower(start), tail[1:3]), "zzz", "A")
    put <- function(x, k, where) {
      at <- switch(where, first = seq_len(k), last = length(x) - seq_len(k) + 1L,
                   middle = length(x) %/% 2 + seq_len(k), sample.int(length(x), k))
      x[at] <- sample(odd, k, TRUE)
      x
    }
    shapes <- list(plain = x, case_inside = sample(c(x[1:3000], toupper(x[3001:6000]))))
    for (where in c("first", "middle", "last", "random"))
      for (k in c(1, 3, 12)) shapes[[paste(where, k)]] <- put(x, k, where)
    # many odd names, more than are set apart; strings repeated, sorted by
    # their ranks; directories of neighbours sharing more than all share
    shapes$many_odd <- put(x, 200, "random")
    shapes$repeated <- put(sample(rep(x[1:2000], 20)), 3, "random")
    dirs <- paste0(start, "/", vapply(1:5, function(i) strrep(letters[i], 30 * i), ""), "/")
    shapes$neighbours <- put(paste0(sample(dirs, 6000, TRUE), tail), 2, "random")
    for (nm in names(shapes))
      expect_identical(sort_newname_list(shapes[[nm]]), ref_order(shapes[[nm]]),
                       label = paste("start of", len, nm))
    # the sort by ranks of a list's shared strings, and the kept index
    sets <- lapply(1:40, function(i) sample(shapes[["random 3"]], 500))
    want <- lapply(sets, ref_order)
    expect_identical(sort_name_lists(sets), want, label = paste("lists, start of", len))
    kept <- sort_name_lists(sets, index = TRUE)
    expect_identical(unclass(kept)[seq_along(sets)], want, label = paste("index, start of", len))
    # the matching: every way gives the rows of no orders
    keys <- c(sample(unlist(sets), 300), toupper(sample(unlist(sets), 50)), odd)
    for (way in list(NULL, "search", "walk", "classes"))
      expect_identical(rows_by(way, sets, keys, orders = sort_name_lists(sets), with_keys = TRUE),
                       rows_by("count", sets, keys, with_keys = TRUE), label = paste(len, format(way)))
    for (way in list(NULL, "index", "index ranks"))
      expect_identical(rows_by(way, sets, keys, orders = kept, with_keys = TRUE),
                       rows_by("count", sets, keys, with_keys = TRUE), label = paste(len, format(way)))
    expect_identical(match_found(sets, keys, orders = kept), fold(keys) %in% fold(unlist(sets)))
  }
})

test_that("a million names under a long start, a few of them odd, sort as the oracle", {
  skip_if(under_valgrind, "too slow under valgrind")
  set.seed(36)
  n <- 2^20
  start <- strrep("Data/Run_", 9)
  made <- paste0(start, sprintf("%07d", sample.int(9999999L, n)))
  made[c(1, 5e5, n)] <- c("", substr(start, 1, 40), paste0(start, "~"))
  # in the order they were made, their strings in memory in that order, and
  # shuffled
  expect_identical(sort_newname_list(made), ref_order(made))
  shuffled <- sample(made)
  expect_identical(sort_newname_list(shuffled), ref_order(shuffled))
})

test_that("the same bytes in different declared encodings compare equal", {
  utf8 <- enc2utf8("caf\u00e9")
  latin <- iconv(utf8, "UTF-8", "latin1")
  bytes <- utf8
  Encoding(bytes) <- "bytes"
  x <- rep(c(utf8, "cafe", bytes, "CAF\u00e9", latin), 30)
  # As stored: "cafe" < "caf\xc3\xa9" (UTF-8, bytes, and the folded "CAF\u00e9")
  # < "caf\xe9" (latin1).
  rank <- rep(c(2L, 1L, 2L, 2L, 3L), 30)
  expect_identical(sort_newname_list(x), order(rank) - 1L)
})

test_that("vectors and lists that repeat their strings many times over sort as the oracle", {
  set.seed(37)
  # A few hundred names, in several cases, and the same bytes in three
  # declared encodings: such vectors from 2^15 names on, and lists of them,
  # are sorted by the ranks of their distinct strings, which the bytes'
  # fold decides.
  utf8 <- enc2utf8(c("caf\u00e9", "Caf\u00e9s"))
  bytes <- utf8
  Encoding(bytes) <- "bytes"
  stems <- unique(paste0(sample(c("Tp", "Cd", "Hist1h", "gene_"), 400, TRUE), sample.int(999, 400)))
  pool <- c(stems, toupper(stems[1:100]), tolower(stems[101:150]), utf8, bytes,
            iconv(utf8, "UTF-8", "latin1"))
  for (n in c(2^15 - 1, 2^15, 1e5)) {
    x <- sample(pool, n, TRUE)
    expect_identical(sort_newname_list(x), order(fold_bytes(x), method = "radix") - 1L,
                     label = paste("n =", n))
  }
  # A vector whose sample repeats, and whose rest does not: the ranks give up
  # once too many strings are met.
  x <- c(sample(pool, 30000, TRUE), sprintf("G%06d", sample.int(1e6, 40000)))
  y <- sample(x)
  expect_identical(sort_newname_list(y), order(fold_bytes(y), method = "radix") - 1L)
  # Lists: sets of many sizes drawn from the pool, empty sets, one huge set,
  # one set twice (the same object), and a set of distinct names.
  sets <- lapply(round(rlnorm(400, log(40), 1.2)), function(k) sample(pool, k, TRUE))
  sets[sample.int(400, 40)] <- list(character(0))
  sets[[7]] <- sample(pool, 60000, TRUE)
  sets[[9]] <- sets[[8]]
  sets[[11]] <- sprintf("U%05d", sample.int(20000, 3000))
  names(sets) <- sprintf("S%03d", seq_along(sets))
  want <- lapply(sets, function(v) order(fold_bytes(v), method = "radix") - 1L)
  expect_identical(sort_name_lists(sets), want)
  expect_identical(unclass(sort_name_lists(sets, index = TRUE))[names(sets)], want)
  # a list whose sets share too few strings is sorted set by set, the same
  distinct <- lapply(1:50, function(j) sprintf("D%d_%d", j, sample.int(1e5, 800)))
  expect_identical(sort_name_lists(distinct), lapply(distinct, ref_order))
  # one set in ten drawn from the pool, the rest from distinct names: a
  # sample of every tenth set says the strings are shared, and ranking them
  # gives up once it meets too many
  mixed <- lapply(0:639, function(j) if (j %% 10 == 0) sample(pool, 200, TRUE)
                                      else sprintf("M%d_%d", j, sample.int(1e4, 100)))
  expect_identical(sort_name_lists(mixed), lapply(mixed, function(v) order(fold_bytes(v), method = "radix") - 1L))
  one <- sample(pool, 200, TRUE)
  expect_identical(sort_name_lists(rep(list(one), 300))[[300]],
                   order(fold_bytes(one), method = "radix") - 1L)
})

test_that("input is taken as character", {
  expect_identical(sort_newname_list(c(10, 9, 100)), c(0L, 2L, 1L))
  expect_identical(sort_newname_list(c(10L, 9L, NA)), ref_order(c("10", "9", "NA")))
  expect_identical(sort_newname_list(c(TRUE, FALSE, NA)), c(1L, 2L, 0L))
  expect_identical(sort_newname_list(factor(c("b", "a", "B"))), c(1L, 0L, 2L))
  expect_identical(sort_newname_list(NULL), integer(0))
  expect_identical(sort_newname_list(c(NA, "nb", "Na")), c(0L, 2L, 1L))
})

test_that("sort_name_lists sorts every element and keeps the list's names", {
  expect_identical(sort_name_lists(list(c("b", "a"), character(0), "x")),
                   list(c(1L, 0L), integer(0), 0L))
  expect_identical(sort_name_lists(list()), list())
  # as lapply() would name them, so that an order is found by its set's name
  named <- list(first = c("b", "A", "a", "B"), second = 3:1)
  expect_identical(sort_name_lists(named), list(first = c(1L, 2L, 0L, 3L), second = c(2L, 1L, 0L)))
  expect_identical(sort_name_lists(named)[["second"]], sort_newname_list(named$second))
  expect_identical(names(sort_name_lists(data.frame(a = "x", b = "y"))), c("a", "b"))
  # the native entry point returns them unnamed
  expect_null(names(.Call("sort_name_lists", named, PACKAGE = "tavrolin")))
  set.seed(7)
  lists <- lapply(c(0, 1, 5, 64, 65, 3000), random_names)
  expect_identical(sort_name_lists(lists), lapply(lists, ref_order))
})

test_that("many elements do not exhaust the protection stack", {
  lists <- rep(list(c("b", "a")), 100000)
  res <- sort_name_lists(lists)
  expect_length(res, 100000)
  expect_identical(res[[100000]], c(1L, 0L))
})

test_that("results are fresh and arguments are left alone", {
  x <- c("b", "a")
  before <- x
  r1 <- sort_newname_list(x)
  r2 <- sort_newname_list(x)
  expect_identical(r1, r2)
  r1[1] <- 99L
  expect_identical(r2, c(1L, 0L))
  expect_identical(x, before)
  expect_null(attributes(sort_newname_list(c(a = "b", b = "a"))))
})

test_that("what cannot be taken as character is an error naming the argument", {
  expect_error(sort_newname_list(sum), "`names` must be an atomic vector")
  expect_error(sort_newname_list(new.env()), "`names` must be .*not an environment")
  expect_error(sort_newname_list(list("a")), "`names` must be .*not a list")
  expect_error(sort_name_lists("a"), "`name_lists` must be a list")
  expect_error(sort_name_lists(list("a", sum)), "`name_lists\\[\\[2\\]\\]` must be")
  # A long vector without materialising it: an ALTREP sequence.
  expect_error(sort_newname_list(seq_len(2^31)), "`names` is too long")
  expect_error(sort_name_lists(list(1, seq_len(2^31))), "`name_lists\\[\\[2\\]\\]` is too long")
})
