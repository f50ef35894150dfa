# match_found() and match_counts(): whether each key would have a row of
# get_row_indices2(), and how many rows each element would have, by every
# way of matching, against R's own reading of the rows.

# What R reads off the rows of the same call: the keys that have a row, and
# each element's number of rows, zeros included, named as the list.
found_from <- function(rows, K) seq_len(K) %in% (rows[, "key"] + 1L)
counts_from <- function(rows, sets) {
  n <- tabulate(if (is.null(rows)) integer(0) else rows[, "element"] + 1L, length(sets))
  names(n) <- names(sets)
  n
}

test_that("whether each key is found, and each set's count, are the rows' by every way", {
  set.seed(51)
  for (shape in list(c(sets = 40, pool = 15, size = 30, keys = 80),
                     c(sets = 400, pool = 100, size = 200, keys = 900))) {
    col <- random_collection(shape[["sets"]], shape[["pool"]], shape[["size"]])
    sets <- col$sets
    # a set holding a key in two spellings, and keys given twice
    sets[[2]] <- c(sets[[2]], "TwoWays", "twoways")
    keys <- c(sample(col$pool, shape[["keys"]], TRUE), "no such gene", toupper(sample(col$pool, 5)),
              "TWOWAYS", "twoways")
    keys <- c(keys, keys[1:10])
    plain <- sort_name_lists(sets)
    indexed <- sort_name_lists(sets, index = TRUE)
    sub <- sample(c("C2", "c5", "H"), length(sets), TRUE)
    labelled <- list(
      three = list(sample(c("c2", "C5", "h"), length(keys), TRUE), sub),
      one = list("C2", sub),
      own = list(toupper(sample(names(sets), length(keys), TRUE)), names(sets)),
      one_list_label = list(sample(c("x", "X", "y"), length(keys), TRUE), "x"),
      none = list(NULL, NULL))
    for (lab in names(labelled)) {
      kl <- labelled[[lab]][[1]]
      ll <- labelled[[lab]][[2]]
      call_with <- function(f, way, o) {
        if (is.null(kl)) by_way(f, way, sets, keys, orders = o)
        else by_way(f, way, sets, keys, kl, ll, orders = o)
      }
      rows <- call_with(function(...) get_row_indices2(..., with_keys = TRUE), "search", plain)
      want_found <- found_from(rows, length(keys))
      want_counts <- counts_from(rows, sets)
      for (o in list(NULL, plain, indexed)) {
        ways <- if (is.null(o)) list(NULL, "count", "classes")
                else if (identical(o, plain)) list(NULL, "search", "walk", "classes")
                else list(NULL, "index", "index ranks", "index keys")
        for (way in ways) {
          what <- paste(lab, if (is.null(o)) "no orders" else if (identical(o, plain)) "orders" else "index",
                        if (is.null(way)) "by cost" else way)
          # twice through the index: the second call reads the list labels'
          # tables kept with it
          for (again in 1:2) {
            expect_identical(call_with(match_found, way, o), want_found, label = what)
            expect_identical(call_with(match_counts, way, o), want_counts, label = what)
          }
        }
      }
    }
  }
})

test_that("through the index, keys are answered key by key unless another way is asked for", {
  set.seed(52)
  col <- random_collection(300, 80, 100)
  o <- sort_name_lists(col$sets, index = TRUE)
  keys <- sample(col$pool, 200, TRUE)
  old <- options(tavrolin.ways = TRUE)
  on.exit(options(old))
  ways <- attr(match_found(col$sets, keys, sample(names(col$sets), 200, TRUE), orders = o), "ways")
  expect_true(all(ways %in% c("index keys", NA)))
  expect_true(any(ways %in% "index keys"))
  expect_true(is.numeric(attr(match_counts(col$sets, keys, orders = o), "scratch")))
  # The rows ask for the rows' ways.
  expect_false(any(attr(get_row_indices2(col$sets, keys, orders = o), "ways") %in% "index keys"))
})

test_that("list labels changed, or written in place, are grouped anew", {
  set.seed(53)
  col <- random_collection(400, 60, 30)
  sets <- col$sets
  o <- sort_name_lists(sets, index = TRUE)
  keys <- sample(col$pool, 300, TRUE)
  labels <- names(sets)
  key_labels <- sample(labels, 300, TRUE)
  want <- function(ll) found_from(get_row_indices2(sets, keys, key_labels, ll, with_keys = TRUE), 300)
  expect_identical(match_found(sets, keys, key_labels, labels, o), want(labels))
  # the same strings in another vector are the same labels
  expect_identical(match_found(sets, keys, key_labels, labels[seq_along(labels)], o), want(labels))
  # other labels, of the same length
  other <- labels
  other[1:200] <- labels[201:400]
  expect_identical(match_found(sets, keys, key_labels, other, o), want(other))
  expect_identical(match_counts(sets, keys, key_labels, other, o),
                   counts_from(get_row_indices2(sets, keys, key_labels, other, with_keys = TRUE), sets))
  skip_if_not_installed("data.table")
  dt <- data.table::data.table(l = labels)
  expect_identical(match_found(sets, keys, key_labels, dt$l, o), want(labels))
  data.table::set(dt, 1:200, "l", labels[201:400])
  expect_identical(match_found(sets, keys, key_labels, dt$l, o), want(other))
})

test_that("no sets, no keys, or no label met give answers of the right length", {
  sets <- list(a = c("x", "Y"), b = character(0), c = "y")
  o <- sort_name_lists(sets, index = TRUE)
  for (orders in list(NULL, sort_name_lists(sets), o)) {
    expect_identical(match_found(sets, c("y", "z", "X"), orders = orders), c(TRUE, FALSE, TRUE))
    expect_identical(match_counts(sets, c("y", "z", "X", "y"), orders = orders), c(a = 3L, b = 0L, c = 2L))
    expect_identical(match_found(sets, character(0), orders = orders), logical(0))
    expect_identical(match_found(sets, NULL, orders = orders), logical(0))
    expect_identical(match_counts(sets, NULL, orders = orders), c(a = 0L, b = 0L, c = 0L))
    expect_warning(f <- match_found(sets, "x", "nope", orders = orders), "no key label equals a list label")
    expect_identical(f, FALSE)
    expect_warning(n <- match_counts(sets, "x", "nope", orders = orders), "no key label equals a list label")
    expect_identical(n, c(a = 0L, b = 0L, c = 0L))
  }
  expect_identical(match_found(list(), c("a", "b")), c(FALSE, FALSE))
  expect_identical(match_counts(list(), "a"), integer(0))
  expect_identical(match_counts(unname(sets), "y", "s", "S"), c(1L, 0L, 1L))
  expect_identical(match_counts(list(character(0)), "x", orders = sort_name_lists(list(character(0)), index = TRUE)), 0L)
})

test_that("the arguments are checked as the rows' are, and a changed set is an error", {
  sets <- list(S1 = c("p1", "p2"), S2 = c("p3", "p4"))
  for (f in list(match_found, match_counts)) {
    expect_error(f("p1", "p1"), "`name_lists` must be a list, not a character vector")
    expect_error(f(sets, "p1", c("S1", "S2")), "`key_labels` must be one label, or one for each")
    expect_error(f(sets, "p1", list_labels = "S1"), "`list_labels` is given but `key_labels` is not")
    expect_error(f(sets, sum), "`keys` must be an atomic vector")
    expect_error(f(sets, "p1", orders = list(0:1)), "`orders` must be a list at least as long")
    o <- sort_name_lists(sets, index = TRUE)
    changed <- sets
    changed$S2[1] <- "new"
    expect_error(f(changed, "new", orders = o), "`name_lists[[2]]` (\"S2\") changed after its orders were made",
                 fixed = TRUE)
  }
})
