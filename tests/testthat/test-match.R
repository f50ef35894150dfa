test_that("worked examples of labelled matching", {
  lists <- list(c("p1", "p2", "p3"), c("p3", "p4"))
  expect_identical(
    get_row_indices2(lists, c("p3", "p4", "p1"), c("s2", "S2", "S1"), c("S1", "S2"),
                     list(0:2, 0:1)),
    as_rows(matrix(c(0L, 1L, 1L, 0L, 0L, 1L), ncol = 2)))
  # Position 1 of the order, not index 0 of the element.
  expect_identical(get_row_indices2(list(c("b", "a")), "b", "S", "S", list(c(1L, 0L))),
                   as_rows(matrix(c(0L, 1L), ncol = 2)))
  expect_identical(get_row_indices2(list(rep("d", 5)), "D", "S", "S", list(0:4)),
                   as_rows(matrix(c(0L, 2L), ncol = 2)))
  # One key, two elements of its label: one row for each, in element order.
  expect_identical(
    get_row_indices2(list(c("k", "z"), c("a", "k")), "K", "L", c("l", "L"),
                     list(0:1, 0:1)),
    as_rows(matrix(c(0L, 1L, 0L, 1L), ncol = 2)))
})

test_that("no list, no key, no equal label or no hit gives NULL", {
  expect_null(get_row_indices2(list(), "a", "S", character(0), list()))
  expect_null(get_row_indices2(list("a"), character(0), character(0), "S", list(0L)))
  expect_null(suppressWarnings(get_row_indices2(list("a"), "a", "T", "S", list(0L))))
  expect_null(get_row_indices2(list("a"), "b", "S", "S", list(0L)))
  expect_null(get_row_indices2(list(character(0)), "b", "S", "S", list(integer(0))))
})

test_that("keys are taken as character; the columns are named, the native result's are not", {
  args <- list(list(c("10", "9", "100")), c(9, 100), c("S", "S"), "S", list(c(0L, 2L, 1L)))
  rows <- do.call(get_row_indices2, args)
  expect_identical(rows, as_rows(matrix(c(0L, 0L, 2L, 1L), ncol = 2)))
  expect_identical(attributes(rows), list(dim = c(2L, 2L), dimnames = list(NULL, c("element", "position"))))
  expect_identical(colnames(do.call(get_row_indices2, c(args, with_keys = TRUE))),
                   c("element", "position", "key"))
  expect_identical(attributes(do.call(.Call, c("get_row_indices2", args, PACKAGE = "tavrolin"))),
                   list(dim = c(2L, 2L)))
})

test_that("labels are taken as character, and list labels default to the list's names", {
  lists <- list(c("p1", "p2"), c("p2", "p3"))
  o <- sort_name_lists(lists)
  want <- get_row_indices2(lists, c("p2", "p3"), c("A", "b"), c("a", "B"), o)
  expect_identical(want, as_rows(matrix(c(0L, 1L, 1L, 1L), ncol = 2)))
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
  expect_identical(rows, as_rows(cbind(rep(0:1, each = 1000), rep(999:0, 2))))
})

test_that("random matchings agree with the pairwise plain-R design", {
  set.seed(2718)
  pool <- c("a", "A", "b", "B", "ab", "b_", "c", "", NA, "\u00e9", "x", "X")
  labels <- c("S1", "s1", "S2", "T", "t", "", NA)
  # Few keys per element and many keys per element, with repeated and
  # missing keys, each way.
  for (shape in list(c(L = 4, n = 60, K = 6), c(L = 3, n = 8, K = 120),
                     c(L = 6, n = 25, K = 40), c(L = 2, n = 400, K = 300),
                     c(L = 30, n = 12, K = 500))) {
    for (trial in 1:15) {
      lists <- lapply(seq_len(shape[["L"]]), function(j) random_names(sample(0:shape[["n"]], 1), pool, 2L))
      orders <- sort_name_lists(lists)
      keys <- random_names(shape[["K"]], pool, 2L)
      key_labels <- sample(labels, length(keys), TRUE)
      list_labels <- sample(labels, length(lists), TRUE)
      want <- ref_rows(lists, keys, key_labels, list_labels, orders)
      expect_rows_each_way(want, lists, keys, key_labels, list_labels, orders)
      expect_rows_each_way(want, lists, keys, key_labels, list_labels)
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
  # The first two elements are asked for two hundred keys, the third for
  # every name.
  lists <- list(upper(sample(names)), upper(sample(names, 1500)), upper(sample(names)))
  orders <- sort_name_lists(lists)
  ref <- function(x) order(fold_bytes(x), method = "radix") - 1L
  expect_identical(orders, lapply(lists, ref))
  short <- split(lists[[1]], rep_len(1:300, length(lists[[1]])))  # sorted another way
  expect_identical(sort_name_lists(short), lapply(short, ref))
  keys <- upper(c(sample(names, 200), "abcdefghijkl", "abcdefghijj", "abcdefgh\x7f", names))
  key_labels <- rep(c("S", "T"), c(203, length(names)))
  rows <- ref_rows(lists, keys, key_labels, c("S", "s", "T"), orders, .fold = fold_bytes)
  expect_gt(nrow(rows), 2800)
  expect_rows_each_way(rows, lists, keys, key_labels, c("S", "s", "T"), orders)
  expect_rows_each_way(rows, lists, keys, key_labels, c("S", "s", "T"))
})

test_that("names that share their first twelve bytes match by the rest of their text", {
  # Gene-like names often share a long start ("Hist1h2bc..."): the matching
  # compares the first twelve bytes as numbers and must go on to the text
  # beyond them, for keys against names and for keys against keys, each way.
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
  rows <- ref_rows(lists, keys, rep("S", 400), rep("S", 3), orders)
  expect_gt(nrow(rows), 300)
  expect_rows_each_way(rows, lists, keys, rep("S", 400), rep("S", 3), orders)
  expect_rows_each_way(rows, lists, keys, rep("S", 400), rep("S", 3))
  # a few keys per element
  few <- keys[1:9]
  expect_rows_each_way(ref_rows(lists, few, rep("S", 9), rep("S", 3), orders), lists, few,
                       rep("S", 9), rep("S", 3), orders)
})

test_that("without orders the matching gives the positions of the sort order", {
  set.seed(141)
  pool <- c("a", "A", "b", "B", "ab", "b_", "c", "", NA, "x")
  for (shape in list(c(L = 4, n = 60, K = 6), c(L = 3, n = 8, K = 120))) {
    for (trial in 1:10) {
      lists <- lapply(seq_len(shape[["L"]]), function(j) random_names(sample(0:shape[["n"]], 1), pool, 2L))
      keys <- random_names(shape[["K"]], pool, 2L)
      key_labels <- sample(c("S", "s", "T"), length(keys), TRUE)
      list_labels <- sample(c("S", "T", "U"), length(lists), TRUE)
      expect_rows_each_way(ref_rows(lists, keys, key_labels, list_labels, lapply(lists, ref_order)),
                           lists, keys, key_labels, list_labels)
    }
  }
  expect_identical(.Call("get_row_indices2", list(c("b", "a")), "b", "S", "S", NULL, PACKAGE = "tavrolin"),
                   matrix(c(0L, 1L), ncol = 2))
})

# e elements of n names under one label, asked for g keys drawn from their
# names: the same n strings in every element (`shared`), or strings of each
# element's own.
labelled <- function(n, g, e, shared, with_orders = TRUE) {
  lists <- lapply(seq_len(e), function(j) sprintf(if (shared) "n%05d" else paste0("e", j, "_%05d"), seq_len(n)))
  keys <- rep_len(lists[[1]], g)
  list(lists, keys, rep("S", g), rep("S", e), if (with_orders) sort_name_lists(lists))
}
took <- function(input) unique(do.call(ways_taken, input))

# The fewest keys, up to 1e5, for which every element of labelled(n, g, e,
# shared) takes `way`: by doubling, then halving the step.
fewest_keys <- function(way, n, e, shared, with_orders = TRUE) {
  takes <- function(g) identical(took(labelled(n, g, e, shared, with_orders)), way)
  hi <- 1
  while (!takes(hi) && hi < 1e5) hi <- hi * 2
  if (!takes(hi)) return(NA)
  lo <- hi %/% 2
  while (hi - lo > 1) {
    mid <- (lo + hi) %/% 2
    if (takes(mid)) hi <- mid else lo <- mid
  }
  hi
}

test_that("each way takes over where it costs less, the rows the same either side", {
  # Strings of each element's own, asked for more keys: from the searches to
  # the walk; the same strings in every element: to the classes.
  for (case in list(list(way = "walk", n = 300, e = 2, shared = FALSE),
                    list(way = "walk", n = 5000, e = 4, shared = FALSE),
                    list(way = "classes", n = 7, e = 12, shared = TRUE),
                    list(way = "classes", n = 300, e = 2, shared = TRUE),
                    list(way = "classes", n = 5000, e = 3, shared = TRUE))) {
    g <- do.call(fewest_keys, case[c("way", "n", "e", "shared")])
    label <- paste(case$way, "for n =", case$n)
    expect_false(is.na(g), label = label)
    below <- took(labelled(case$n, g - 1, case$e, case$shared))
    expect_false(case$way %in% below, label = label)
    # just below and at the switch, with names repeated and keys that miss
    set.seed(g)
    for (k in c(g - 1, g)) {
      input <- labelled(case$n, k, case$e, case$shared)
      lists <- lapply(input[[1]], function(x) sample(c(x, "a", "A", "b"), length(x), TRUE))
      keys <- sample(c(unlist(lists), "zz", "a0"), k, TRUE)
      orders <- sort_name_lists(lists)
      expect_identical(rows_by(NULL, lists, keys, input[[3]], input[[4]], orders),
                       ref_rows(lists, keys, input[[3]], input[[4]], orders),
                       label = paste(label, "g =", k))
    }
  }
})

test_that("the classes take the elements that share their strings, with orders or without", {
  # Eight elements of 5,000 names asked for 2,000 keys: the same strings in
  # each, or strings of each element's own, 40,000 of them.
  for (with_orders in c(TRUE, FALSE)) {
    shared <- labelled(5000, 2000, 8, TRUE, with_orders)
    apart <- labelled(5000, 2000, 8, FALSE, with_orders)
    expect_identical(took(shared), "classes")
    expect_identical(took(apart), if (with_orders) "walk" else "count")
    for (input in list(shared, apart))
      expect_identical(do.call(rows_by, c(list(NULL), input)),
                       do.call(rows_by, c(list("search"), input[1:4], list(sort_name_lists(input[[1]])))))
  }
})

# The error that the walk, which checks the whole order, gives for element
# j alone, as it names that element.
order_error <- function(x, o, j) {
  res <- tryCatch(rows_by("walk", list(x), rep(x[1], 40), rep("S", 40), "S", list(o)),
                  error = conditionMessage)
  if (is.character(res)) gsub("[[1]]", paste0("[[", j, "]]"), res, fixed = TRUE) else NULL
}

test_that("an order found wrong is an error, whichever way finds it, and only then", {
  # Unsorted names under the identity order, read whole by the walk, by the
  # classes or by the search of a short element asked for many keys: the
  # same error each way. One key searched probe by probe trusts the order,
  # and gets the plain search's rows.
  nm <- c("m", "b", "z", "a", "q", "c", "x")
  msg <- "^`orders\\[\\[1\\]\\]` is not the sort order of `name_lists\\[\\[1\\]\\]`: its elements 1 and 2 \\(values 0 and 1\\)"
  for (way in list("search", "walk", "classes", NULL))
    expect_error(rows_by(way, list(nm), rep("a", 14), rep("S", 14), "S", list(0:6)), msg)
  expect_identical(rows_by("search", list(nm), "a", "S", "S", list(0:6)), as_rows(cbind(0L, 3L)))
  # Orders wrong where no search looks: sorted but for the last two names,
  # equal names out of index order, and a repeated value. Read whole, an
  # error; searched for one key, the plain search's rows; the classes see
  # only what the keys tell apart, and give the rows or the same error.
  for (case in list(list(c("a", "b", "c", "e", "d"), 0:4, "a", "its elements 4 and 5 \\(values 3 and 4\\)"),
                    list(c("a", "A", letters[2:7]), c(1L, 0L, 2:7), "g", "its elements 1 and 2 "),
                    list(letters[1:8], c(0L, 0L, 2:7), "g", "its elements 1 and 2 "))) {
    many <- function(way) rows_by(way, list(case[[1]]), rep(case[[3]], 40), rep("S", 40), "S", list(case[[2]]))
    expect_error(many("walk"), case[[4]])
    expect_error(many("search"), case[[4]])
    walked <- tryCatch(many("walk"), error = conditionMessage)
    classes <- tryCatch(many("classes"), error = conditionMessage)
    want <- ref_rows(list(case[[1]]), rep(case[[3]], 40), rep("S", 40), "S", list(case[[2]]))
    expect_true(identical(classes, walked) || identical(classes, want))
    expect_identical(rows_by("search", list(case[[1]]), case[[3]], "S", "S", list(case[[2]])),
                     ref_rows(list(case[[1]]), case[[3]], "S", "S", list(case[[2]])))
  }

  # Many sets of one pool of names, each order reversed: the classes that the
  # cost picks read the orders whole, and find them wrong, as the walk does.
  set.seed(78)
  pool <- sprintf("g%04d", 1:3000)
  sets <- lapply(1:50, function(j) sample(pool, 500))
  reversed <- lapply(sort_name_lists(sets), rev)
  keys <- sample(pool, 2000)
  expect_identical(unique(ways_taken(sets, keys, "S", "S", sort_name_lists(sets))), "classes")
  by_cost <- tryCatch(get_row_indices2(sets, keys, "S", "S", reversed), error = conditionMessage)
  expect_identical(by_cost, order_error(sets[[1]], reversed[[1]], 1))
  expect_identical(tryCatch(rows_by("walk", sets, keys, "S", "S", reversed), error = conditionMessage),
                   by_cost)

  # Orders reversed, with two values swapped, one-based, with a value out of
  # range, with a value repeated, or shuffled, each way: the rows of the plain
  # search, or the error of an element whose order is wrong, as the walk
  # gives it. The walk checks every order, and reports the first wrong one.
  set.seed(77)
  pool <- c("a", "A", "b", "B", "c", "ab", "abcdefghijkl1", "ABCDEFGHIJKL2")
  wrong <- list(
    reversed = function(o) rev(o),
    swapped = function(o) { i <- sample(length(o), 2); o[i] <- o[rev(i)]; o },
    one_based = function(o) o + 1L,
    out_of_range = function(o) { o[sample(length(o), 1)] <- sample(c(-1L, length(o), NA), 1); o },
    repeated = function(o) { i <- sample(length(o), 2); o[i[1]] <- o[i[2]]; o },
    shuffled = function(o) sample(o))
  errors <- setNames(numeric(4), c("search", "walk", "classes", "auto"))
  for (trial in 1:120) {
    L <- sample(c(3, 12), 1)
    lists <- lapply(seq_len(L), function(j) random_names(sample(2:40, 1), pool, 2L))
    orders <- lapply(lists, function(x) {
      o <- ref_order(x)
      if (runif(1) < 0.7) wrong[[sample(length(wrong), 1)]](o) else o
    })
    expected <- Map(order_error, lists, orders, seq_len(L))
    keys <- random_names(sample(c(3, 200), 1), pool, 2L)
    key_labels <- rep("S", length(keys))
    list_labels <- rep("S", L)
    want <- tryCatch(ref_rows(lists, keys, key_labels, list_labels, orders), error = function(e) "no rows")
    for (way in names(errors)) {
      res <- tryCatch(rows_by(if (way == "auto") NULL else way, lists, keys, key_labels, list_labels, orders),
                      error = conditionMessage)
      if (is.character(res) && !identical(want, res)) {
        errors[[way]] <- errors[[way]] + 1
        expect_true(res %in% unlist(expected), label = paste(way, res))
      } else {
        expect_identical(res, want, label = way)
      }
    }
    first <- Find(Negate(is.null), expected)
    expect_identical(tryCatch(rows_by("walk", lists, keys, key_labels, list_labels, orders),
                              error = conditionMessage), if (is.null(first)) want else first)
  }
  expect_gt(errors[["walk"]], 60)
  expect_lt(errors[["classes"]], errors[["walk"]])
})

test_that("the classes give each element's rows in key order, however many the runs and keys", {
  # One label of 2,000 keys over 1,000 strings, each string the text of two
  # keys or more, and elements of a few to hundreds of those strings: the
  # rows are read off by key (many runs met), or by run into their places
  # (many rows), or by run and sorted (by insertion up to 32 rows, by radix
  # sort above).
  set.seed(5150)
  pool <- sprintf("k%04d", 1:1000)
  keys <- sample(c(pool, sample(pool, 1000, TRUE)))
  up <- runif(2000) < 0.3
  keys[up] <- toupper(keys[up])
  lists <- lapply(c(3, 8, 20, 40, 100, 300, 1000), function(n) sample(c(pool, sprintf("x%04d", 1:500)), n))
  orders <- sort_name_lists(lists)
  labels <- list(rep("S", 2000), rep("S", length(lists)))
  want <- ref_rows(lists, keys, labels[[1]], labels[[2]], orders)
  expect_gt(nrow(want), 1000)
  for (o in list(orders, NULL))
    expect_identical(rows_by("classes", lists, keys, labels[[1]], labels[[2]], o), want)
})

test_that("the classes sort an element's values alike at every size and with any number of key texts", {
  # Without orders, the classes sort each element's values: the merge sort
  # below 16 names, two passes of 8 bits from 16 to 511 names while the
  # values fit in 16 bits (fewer than 32,768 distinct key texts; one pass
  # below 128), the merge sort there otherwise, 11-bit passes from 512 on.
  set.seed(6174)
  for (texts in c(100, 20000, 40000)) {
    pool <- sprintf("t%06d", seq_len(texts))
    up <- runif(texts) < 0.3
    pool[up] <- toupper(pool[up])
    names_from <- c(rep_len(tolower(pool), 2000), sprintf("y%06d", 1:2000))
    lists <- lapply(c(12, 15, 16, 17, 100, 511, 512, 513), function(n) sample(names_from, n, TRUE))
    want <- rows_by("search", lists, pool, "S", "S", sort_name_lists(lists))
    expect_gt(nrow(want), 300)
    got <- rows_by("classes", lists, pool, "S", "S", NULL, ways = TRUE)
    expect_identical(attr(got, "ways"), rep("classes", length(lists)))
    attr(got, "ways") <- NULL
    expect_identical(got, want, label = paste(texts, "key texts"))
  }
})

test_that("one label is recycled for every key, or for every element", {
  lists <- list(c("p1", "p2"), c("p2", "p3"))
  o <- sort_name_lists(lists)
  want <- get_row_indices2(lists, c("p2", "p3"), c("S", "S"), c("S", "S"), o)
  expect_identical(want, as_rows(matrix(c(0L, 1L, 1L, 1L, 0L, 1L), ncol = 2)))
  expect_identical(get_row_indices2(lists, c("p2", "p3"), "s", c("S", "S"), o), want)
  expect_identical(get_row_indices2(lists, c("p2", "p3"), c("S", "S"), "S", o), want)
  expect_identical(get_row_indices2(lists, c("p2", "p3"), factor("S"), "s"), want)
  expect_null(suppressWarnings(get_row_indices2(lists, c("p2", "p3"), "T", "S", o)))
})

test_that("key labels that meet no list label are warned of, naming both", {
  sets <- list(SET_A = c("p1", "p2"), SET_B = c("p2", "p3"))
  orders <- sort_name_lists(sets, index = TRUE)
  msg <- 'no key label equals a list label: key labels such as "C2", list labels such as "SET_A"'
  # list labels left to default to the set names, with orders, without, and
  # through the index
  expect_warning(res <- get_row_indices2(sets, c("p2", "p3"), c("C2", "C5")), msg, fixed = TRUE)
  expect_null(res)
  expect_warning(get_row_indices2(sets, "p2", "C2", orders = unclass(orders)[1:2]), msg, fixed = TRUE)
  expect_warning(get_row_indices2(sets, "p2", "C2", orders = orders), msg, fixed = TRUE)
  # a label met, though no key is found, or no key at all: no warning
  expect_silent(expect_null(get_row_indices2(sets, "zz", "set_a")))
  expect_silent(expect_null(get_row_indices2(sets, character(0), character(0))))
})

test_that("with_keys gives the index of each row's key, each way, and leaves the rows as they are", {
  set.seed(1729)
  pool <- c("a", "A", "b", "ab", "AB", "c", "hist1h2bc_ab1", "HIST1H2BC_AB1", "x")
  for (shape in list(c(L = 5, n = 30, K = 8), c(L = 4, n = 6, K = 300), c(L = 40, n = 10, K = 60))) {
    for (trial in 1:6) {
      lists <- lapply(seq_len(shape[["L"]]), function(j) random_names(sample(0:shape[["n"]], 1), pool, 2L))
      orders <- sort_name_lists(lists)
      keys <- random_names(shape[["K"]], pool, 2L)  # with repeated keys
      key_labels <- sample(c("S", "s", "T"), length(keys), TRUE)
      list_labels <- sample(c("S", "T", "U"), length(lists), TRUE)
      want <- ref_rows(lists, keys, key_labels, list_labels, orders, .with_keys = TRUE)
      for (o in list(orders, NULL))
        for (way in ways_for(o))
          expect_identical(rows_by(way, lists, keys, key_labels, list_labels, o, with_keys = TRUE),
                           want, label = paste(if (is.null(way)) "by cost" else way))
      if (!is.null(want))
        expect_identical(get_row_indices2(lists, keys, key_labels, list_labels, orders), want[, 1:2, drop = FALSE])
    }
  }
  expect_null(get_row_indices2(list("a"), character(0), character(0), "S", with_keys = TRUE))
  expect_error(get_row_indices2(list("a"), "a", "S", "S", with_keys = NA), "`with_keys` must be TRUE or FALSE")
})

test_that("many keys against many sets without labels cost a pass over the names, each way the same rows", {
  set.seed(71)
  # Distinct ids in sets of 50, a tenth as many keys (more than take a
  # table of their places), some under the ids' shared start and some not:
  # shorter, the start itself, another start, case variants; names that go
  # on past the prefix, and names that stop inside it.
  ids <- sprintf("ENSG%011d", sample.int(1e8, 40000))
  ids[sample.int(40000, 30)] <- c("", "ENSG", "ENSG000", "enst00001234567", "Z", "ENSG0000000000000000extra",
                                  sprintf("ENSG%011d", 1:24))
  sets <- split(ids, rep(seq_len(800), each = 50))
  keys <- c(sample(ids, 2500), toupper(sample(ids, 500)), sprintf("ENSG%011d", sample.int(1e8, 1000)),
            "", "ENSG", "A", "zzz", "ENSG00000000000000", "ensg0000000000000000EXTRA")
  orders <- sort_name_lists(sets)
  want <- rows_by("search", sets, keys, orders = orders, with_keys = TRUE)
  for (way in list(NULL, "walk", "classes"))
    expect_identical(rows_by(way, sets, keys, orders = orders, with_keys = TRUE), want, label = format(way))
  for (way in list(NULL, "count", "classes"))
    expect_identical(rows_by(way, sets, keys, with_keys = TRUE), want, label = paste("no orders", format(way)))
  expect_identical(match_counts(sets, keys, orders = orders), tabulate(want[, "element"] + 1L, length(sets)) |>
                     setNames(names(sets)))
  # by cost, the classes take them, with orders or without
  expect_true(all(ways_taken(sets, keys, orders = orders) %in% c("classes", NA)))
  expect_true(all(ways_taken(sets, keys) %in% c("classes", NA)))
  # the same with three large label groups
  kl <- sample(c("A", "B", "C"), length(keys), TRUE)
  ll <- sample(c("a", "b", "c"), length(sets), TRUE)
  expect_identical(rows_by(NULL, sets, keys, kl, ll, orders), rows_by("search", sets, keys, kl, ll, orders))
})
