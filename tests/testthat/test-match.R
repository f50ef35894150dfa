test_that("worked examples of labelled matching", {
  lists <- list(c("p1", "p2", "p3"), c("p3", "p4"))
  expect_identical(
    get_row_indices2(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"), c("S1", "S2"),
                     list(0:2, 0:1)),
    matrix(c(0L, 1L, 1L, 0L, 0L, 1L), ncol = 2))
  # Position 1 of the order, not index 0 of the element.
  expect_identical(get_row_indices2(list(c("b", "a")), "b", "S", "S", list(c(1L, 0L))),
                   matrix(c(0L, 1L), ncol = 2))
  expect_identical(get_row_indices2(list(rep("d", 5)), "D", "S", "S", list(0:4)),
                   matrix(c(0L, 2L), ncol = 2))
  # One key, two elements of its label: one row for each, in element order.
  expect_identical(
    get_row_indices2(list(c("k", "z"), c("a", "k")), "K", "L", c("l", "L"),
                     list(0:1, 0:1)),
    matrix(c(0L, 1L, 0L, 1L), ncol = 2))
})

test_that("no list, no key, no equal label or no hit gives NULL", {
  expect_null(get_row_indices2(list(), "a", "S", character(0), list()))
  expect_null(get_row_indices2(list("a"), character(0), character(0), "S", list(0L)))
  expect_null(get_row_indices2(list("a"), "a", "T", "S", list(0L)))
  expect_null(get_row_indices2(list("a"), "b", "S", "S", list(0L)))
  expect_null(get_row_indices2(list(character(0)), "b", "S", "S", list(integer(0))))
})

test_that("keys are taken as character, and the result has no dimnames", {
  rows <- get_row_indices2(list(c("10", "9", "100")), c(9, 100), c("S", "S"), "S",
                           list(c(0L, 2L, 1L)))
  expect_identical(rows, matrix(c(0L, 0L, 2L, 1L), ncol = 2))
  expect_identical(attributes(rows), list(dim = c(2L, 2L)))
})

test_that("labels are taken as character, and list labels default to the list's names", {
  lists <- list(c("p1", "p2"), c("p2", "p3"))
  o <- sort_name_lists(lists)
  want <- get_row_indices2(lists, c("p2", "p3"), c("A", "b"), c("a", "B"), o)
  expect_identical(want, matrix(c(0L, 1L, 1L, 1L), ncol = 2))
  expect_identical(get_row_indices2(lists, c("p2", "p3"), factor(c("A", "b")), factor(c("a", "B")), o),
                   want)
  expect_identical(get_row_indices2(setNames(lists, c("a", "B")), c("p2", "p3"), c("A", "b"),
                                    orders = o), want)
  expect_identical(get_row_indices2(setNames(lists, c("a", "B")), c("p2", "p3"), c("A", "b")), want)
  # numbers and classed vectors as labels, by their text
  expect_identical(get_row_indices2(lists, c("p2", "p3"), c(1, 2), 1:2, o), want)
  days <- as.Date("2020-01-01") + 0:1
  expect_identical(get_row_indices2(lists, c("p2", "p3"), days, format(days), o), want)
})

test_that("more than a few hundred rows come out as with one large buffer", {
  names <- sprintf("g%04d", 0:999)
  keys <- rev(names)
  rows <- get_row_indices2(list(names, names), keys, rep("S", 1000), c("S", "S"),
                           list(0:999, 0:999))
  expect_identical(rows, cbind(rep(0:1, each = 1000), rep(999:0, 2)))
})

test_that("random matchings agree with the pairwise plain-R design", {
  set.seed(2718)
  pool <- c("a", "A", "b", "B", "ab", "b_", "c", "", NA, "\u00e9", "x", "X")
  labels <- c("S1", "s1", "S2", "T", "t", "", NA)
  # Few keys per element (searched one by one) and many keys per element
  # (one walk along the order), with repeated and missing keys.
  for (shape in list(c(L = 4, n = 60, K = 6), c(L = 3, n = 8, K = 120),
                     c(L = 6, n = 25, K = 40), c(L = 2, n = 400, K = 300),
                     c(L = 30, n = 12, K = 500))) {
    for (trial in 1:15) {
      lists <- lapply(seq_len(shape[["L"]]), function(j) random_names(sample(0:shape[["n"]], 1), pool, 2L))
      orders <- sort_name_lists(lists)
      keys <- random_names(shape[["K"]], pool, 2L)
      key_labels <- sample(labels, length(keys), TRUE)
      list_labels <- sample(labels, length(lists), TRUE)
      expect_identical(get_row_indices2(lists, keys, key_labels, list_labels, orders),
                       ref_rows(lists, keys, key_labels, list_labels, orders))
    }
  }
})

test_that("names longer than a word, with any byte anywhere, sort and match as byte by byte", {
  # Every byte value at each of the first ten places of an eleven-byte name,
  # and every prefix of it: names are compared a word at a time, and the
  # fold must touch 'A'..'Z' only, whatever the neighbouring bytes hold.
  base <- charToRaw("abcdefghijk")
  names <- unlist(lapply(1:10, function(i) vapply(1:255, function(b) {
    r <- base
    r[i] <- as.raw(b)
    rawToChar(r)
  }, "")))
  names <- c(names, vapply(0:11, function(k) rawToChar(base[seq_len(k)]), ""))
  upper <- function(x) vapply(x, function(s) {
    r <- charToRaw(s)
    lo <- r >= as.raw(0x61) & r <= as.raw(0x7a) & runif(length(r)) < 0.5
    r[lo] <- as.raw(as.integer(r[lo]) - 32L)
    rawToChar(r)
  }, "", USE.NAMES = FALSE)
  set.seed(99)
  # The first two elements are searched for two hundred keys, the third is
  # walked for every name.
  lists <- list(upper(sample(names)), upper(sample(names, 1500)), upper(sample(names)))
  orders <- sort_name_lists(lists)
  ref <- function(x) order(fold_bytes(x), method = "radix") - 1L
  expect_identical(orders, lapply(lists, ref))
  short <- split(lists[[1]], rep_len(1:300, length(lists[[1]])))  # sorted another way
  expect_identical(sort_name_lists(short), lapply(unname(short), ref))
  keys <- upper(c(sample(names, 200), "abcdefghijkl", "abcdefghijj", "abcdefgh\x7f", names))
  key_labels <- rep(c("S", "T"), c(203, length(names)))
  rows <- get_row_indices2(lists, keys, key_labels, c("S", "s", "T"), orders)
  expect_identical(rows, ref_rows(lists, keys, key_labels, c("S", "s", "T"), orders,
                                  .fold = fold_bytes))
  expect_gt(nrow(rows), 2800)
  # without orders, by counting, and walked with more elements of the label
  expect_identical(get_row_indices2(lists, keys, key_labels, c("S", "s", "T")), rows)
  walked <- get_row_indices2(rep(lists, 4), keys, key_labels, rep(c("S", "s", "T"), 4), rep(orders, 4))
  expect_identical(walked, ref_rows(rep(lists, 4), keys, key_labels, rep(c("S", "s", "T"), 4),
                                    rep(orders, 4), .fold = fold_bytes))
})

test_that("names that share their first twelve bytes match by the rest of their text", {
  # Gene-like names often share a long start ("Hist1h2bc..."): the matching
  # compares the first twelve bytes as numbers and must go on to the text
  # beyond them, for keys against names and for keys against keys.
  set.seed(314)
  stem <- "hist1h2bc_ab"
  tails <- c("", "1", "10", "2", "a", "b", "_x", "x", "xy", "xz", "\u00e9", "1a2b3c4d")
  case <- function(x) {
    up <- runif(length(x)) < 0.5
    x[up] <- toupper(x[up])
    x
  }
  lists <- lapply(c(40, 300, 5), function(n) case(paste0(stem, sample(tails[-12], n, TRUE))))
  orders <- sort_name_lists(lists)
  # Many keys under one label, so each element is walked; "...1a2b3c4d" is
  # in no element, and keys equal but for case count as one text.
  keys <- case(paste0(stem, sample(tails, 400, TRUE)))
  rows <- get_row_indices2(lists, keys, rep("S", 400), rep("S", 3), orders)
  expect_identical(rows, ref_rows(lists, keys, rep("S", 400), rep("S", 3), orders))
  expect_gt(nrow(rows), 300)
  expect_identical(get_row_indices2(lists, keys, rep("S", 400), rep("S", 3)), rows)
  # searched, with a few keys per element
  few <- keys[1:9]
  expect_identical(get_row_indices2(lists, few, rep("S", 9), rep("S", 3), orders),
                   ref_rows(lists, few, rep("S", 9), rep("S", 3), orders))
})

test_that("without orders the matching sorts the elements itself", {
  set.seed(141)
  pool <- c("a", "A", "b", "B", "ab", "b_", "c", "", NA, "x")
  for (shape in list(c(L = 4, n = 60, K = 6), c(L = 3, n = 8, K = 120))) {
    for (trial in 1:10) {
      lists <- lapply(seq_len(shape[["L"]]), function(j) random_names(sample(0:shape[["n"]], 1), pool, 2L))
      keys <- random_names(shape[["K"]], pool, 2L)
      key_labels <- sample(c("S", "s", "T"), length(keys), TRUE)
      list_labels <- sample(c("S", "T", "U"), length(lists), TRUE)
      expect_identical(get_row_indices2(lists, keys, key_labels, list_labels),
                       ref_rows(lists, keys, key_labels, list_labels, lapply(lists, ref_order)))
    }
  }
  expect_identical(.Call("get_row_indices2", list(c("b", "a")), "b", "S", "S", NULL, PACKAGE = "tavrolin"),
                   matrix(c(0L, 1L), ncol = 2))
})

# Whether get_row_indices2 walks an element of n names asked for g keys when
# e elements share its label. Only the walk reads the whole order, so only it
# finds an order wrong where no search probes: the last two names swapped.
walks <- function(n, g, e) {
  n <- as.integer(n)
  nm <- sprintf("n%05d", seq_len(n))
  wrong <- c(seq_len(n - 2L) - 1L, n - 1L, n - 2L)
  res <- tryCatch(get_row_indices2(rep(list(nm), e), rep(nm[1], g), rep("S", g), rep("S", e),
                                   rep(list(wrong), e)),
                  error = function(cond) conditionMessage(cond))
  is.character(res) && grepl("is not the sort order", res)
}

test_that("the walk takes over from the searches where they cost more, the rows the same either side", {
  set.seed(404)
  for (case in list(c(n = 7, e = 12), c(n = 20, e = 4), c(n = 300, e = 2), c(n = 5000, e = 1))) {
    n <- case[["n"]]
    e <- case[["e"]]
    # the fewest keys that walk, by doubling and then halving the step
    hi <- 1
    while (!walks(n, hi, e) && hi < 1e5) hi <- hi * 2
    expect_true(walks(n, hi, e), label = paste("a walk for n =", n))
    lo <- hi %/% 2
    while (hi - lo > 1) {
      mid <- (lo + hi) %/% 2
      if (walks(n, mid, e)) hi <- mid else lo <- mid
    }
    expect_false(walks(n, hi - 1, e))
    # just below and at the switch, with names repeated and keys that miss
    lists <- lapply(seq_len(e), function(j) sort(sample(c("a", "A", "b", sprintf("k%04d", 1:n)), n, TRUE)))
    orders <- sort_name_lists(lists)
    for (g in c(hi - 1, hi)) {
      keys <- sample(c(unlist(lists), "zz", "a0"), g, TRUE)
      expect_identical(get_row_indices2(lists, keys, rep("S", g), rep("S", e), orders),
                       ref_rows(lists, keys, rep("S", g), rep("S", e), orders),
                       label = paste("n =", n, "g =", g))
    }
  }
})

test_that("an order that does not sort its names gives the plain searches' rows or an error", {
  # Unsorted names under the identity order: a few keys are searched one by
  # one and answer as the plain search does; many keys over many elements are
  # walked, and the walk finds the order wrong.
  nm <- c("m", "b", "z", "a", "q", "c", "x")
  expect_identical(get_row_indices2(list(nm), rep("a", 14), rep("S", 14), "S", list(0:6)),
                   cbind(rep(0L, 14), rep(3L, 14)))
  many <- function(x, o, key, g = 400, e = 12)
    get_row_indices2(rep(list(x), e), rep(key, g), rep("S", g), rep("S", e), rep(list(o), e))
  expect_error(many(nm, 0:6, "a"),
               "^`orders\\[\\[1\\]\\]` is not the sort order of `name_lists\\[\\[1\\]\\]`: its elements 1 and 2 ")
  # An order sorted but for its last two names is caught although no key
  # reaches them.
  expect_error(many(c("a", "b", "c", "e", "d"), 0:4, "a"), "its elements 4 and 5 \\(values 3 and 4\\)")
  # Equal names out of index order, and a repeated value.
  expect_error(many(c("a", "A", letters[2:7]), c(1L, 0L, 2:7), "g"),
               "`orders\\[\\[1\\]\\]` is not the sort order of `name_lists\\[\\[1\\]\\]`: its elements 1 and 2 ")
  expect_error(many(letters[1:8], c(0L, 0L, 2:7), "g"),
               "`orders\\[\\[1\\]\\]` is not the sort order of `name_lists\\[\\[1\\]\\]`: its elements 1 and 2 ")

  set.seed(77)
  pool <- c("a", "A", "b", "B", "c", "ab")
  errors <- 0
  for (trial in 1:150) {
    # three elements searched or, with nine more of their label, walked
    L <- sample(c(3, 12), 1)
    lists <- lapply(seq_len(L), function(j) random_names(sample(1:40, 1), pool, 2L))
    orders <- lapply(lists, function(x) {
      n <- length(x)
      switch(sample(3, 1), ref_order(x), sample.int(n) - 1L, rev(ref_order(x)))
    })
    keys <- random_names(sample(c(3, 200), 1), pool, 2L)
    key_labels <- rep("S", length(keys))
    list_labels <- rep("S", L)
    res <- tryCatch(get_row_indices2(lists, keys, key_labels, list_labels, orders),
                    error = conditionMessage)
    if (is.character(res)) {
      errors <- errors + 1
      expect_match(res, "^`orders\\[\\[[0-9]+\\]\\]` is not the sort order of `name_lists\\[\\[[0-9]+\\]\\]`")
    } else {
      expect_identical(res, ref_rows(lists, keys, key_labels, list_labels, orders))
    }
  }
  expect_gt(errors, 20)
})
