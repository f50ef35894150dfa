# match_table(): what get_row_indices2(with_keys = TRUE) finds, as a table of
# one row per match, by every way of matching; and matching without labels.

test_that("the table is the rows of each way, read back by R's own indexing", {
  set.seed(41)
  for (shape in list(c(sets = 40, pool = 15, size = 30, keys = 80),
                     c(sets = 300, pool = 80, size = 200, keys = 600))) {
    col <- random_collection(shape[["sets"]], shape[["pool"]], shape[["size"]])
    sets <- col$sets
    plain <- sort_name_lists(sets)
    indexed <- sort_name_lists(sets, index = TRUE)
    keys <- c(sample(col$pool, shape[["keys"]], TRUE), "no such gene", toupper(sample(col$pool, 5)))
    sub <- sample(c("C2", "c5", "H"), length(sets), TRUE)
    labelled <- list(
      three = list(sample(c("c2", "C5", "h"), length(keys), TRUE), sub),
      one = list("C2", sub),
      own = list(toupper(sample(names(sets), length(keys), TRUE)), names(sets)),
      none = list(NULL, NULL))
    for (lab in names(labelled)) {
      kl <- labelled[[lab]][[1]]
      ll <- labelled[[lab]][[2]]
      call_with <- function(f, way, o) {
        if (is.null(kl)) f(way, sets, keys, orders = o) else f(way, sets, keys, kl, ll, orders = o)
      }
      for (o in list(NULL, plain, indexed)) {
        ways <- if (is.null(o)) list(NULL, "count", "classes")
                else if (identical(o, plain)) list(NULL, "search", "walk", "classes")
                else list(NULL, "index", "index ranks")
        for (way in ways) {
          what <- paste(lab, if (is.null(o)) "no orders" else if (identical(o, plain)) "orders" else "index",
                        if (is.null(way)) "by cost" else way)
          rows <- call_with(function(w, ...) rows_by(w, ..., with_keys = TRUE), way, o)
          expect_identical(call_with(table_by, way, o), ref_table(sets, keys, rows, unclass(o)), label = what)
        }
      }
    }
  }
})

test_that("a set that holds a name twice or in two spellings gives the one that the search meets", {
  # "P3" at index 2 is where the binary search meets the run of p3 first;
  # without orders, the same place of the stable sort order.
  sets <- list(S1 = c("p1", "P2", "p3"), S2 = c("p3", "p4", "P3"), S3 = rep(c("x", "X"), 3))
  want <- data.frame(set = c("S2", "S3"), name = c("P3", "x"), key = c("p3", "X"),
                     element = 1:2, index = c(2L, 2L), key_index = 0:1)
  for (o in list(NULL, sort_name_lists(sets), sort_name_lists(sets, index = TRUE)))
    expect_identical(match_table(sets, c("p3", "X"), c("S2", "s3"), orders = o), want)
})

test_that("no match, no keys or no sets give a table of no row with the same columns", {
  sets <- list(a = c("x", "y"), b = "z")
  none <- data.frame(set = character(0), name = character(0), key = character(0),
                     element = integer(0), index = integer(0), key_index = integer(0))
  expect_identical(match_table(sets, "w", "a"), none)
  expect_identical(match_table(sets, character(0)), none)
  expect_identical(match_table(sets, NULL), none)
  expect_identical(match_table(list(), NULL), none)
  expect_null(get_row_indices2(sets, NULL))
  expect_identical(match_table(list(), "x"), none)
  expect_identical(match_table(sets, "w", orders = sort_name_lists(sets, index = TRUE)), none)
})

test_that("without names, a set is given by its label; without labels either, by NA", {
  sets <- list(c("b", "a"), c("A", "c"))
  expect_identical(match_table(sets, "a", "S", c("S", "T"))$set, "S")
  expect_identical(match_table(sets, "a", "S", "S")$set, c("S", "S"))
  expect_identical(match_table(sets, "a")$set, c(NA_character_, NA_character_))
  expect_identical(match_table(sets, 1:2, "s", "S")$key, character(0))
  expect_identical(match_table(list(c("1", "2")), 2, "s", "S")$key, "2")  # the key as character
})

test_that("without key labels every key is looked up in every set, as under one label for all", {
  set.seed(42)
  col <- random_collection(120, 40, 80)
  sets <- col$sets
  keys <- sample(col$pool, 150, TRUE)
  orders <- sort_name_lists(sets, index = TRUE)
  for (o in list(NULL, unclass(orders)[names(sets)], orders))
    expect_identical(get_row_indices2(sets, keys, orders = o, with_keys = TRUE),
                     get_row_indices2(sets, keys, "all", "ALL", orders = o, with_keys = TRUE))
  # an explicit NULL, as wrappers pass it on, is no labels
  expect_identical(match_table(sets, keys, key_labels = NULL, list_labels = NULL),
                   match_table(sets, keys))
  expect_identical(get_row_indices2(sets, keys, NULL, NULL, orders), get_row_indices2(sets, keys, orders = orders))
  # the list's names are not labels then: an unnamed list needs none
  expect_identical(get_row_indices2(unname(sets), keys[1:5]),
                   get_row_indices2(sets, keys[1:5], "x", "x"))
})

test_that("orders and lists named apart are refused before anything is matched", {
  set.seed(7)
  u <- paste0("G", 1:5000)
  A <- list(a = sample(u, 3000), b = sample(u, 3000))
  oA <- sort_name_lists(A, index = TRUE)
  expect_error(get_row_indices2(A[2:1], A$b[1:3], "b", orders = oA),
               "`orders` is not named as `name_lists`: element 1 is \"a\" in `orders` and \"b\"", fixed = TRUE)
  expect_error(match_table(A[2], A$b[1:3], orders = oA), "subset both alike")
  # names on one side only, or the same names, are not compared
  expect_identical(nrow(get_row_indices2(unname(A), A$b[1:3], "b", c("a", "b"), orders = oA)), 3L)
  expect_identical(nrow(get_row_indices2(A, A$b[1:3], "b", orders = unname(unclass(oA)))), 3L)
})
