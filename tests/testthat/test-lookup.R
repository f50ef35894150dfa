# The single-hit search is reached from R through get_row_indices2 with one
# list element and one key.
unique_hit <- function(names, order, key) {
  orders <- if (is.null(order)) NULL else list(order)
  rows <- get_row_indices2(list(names), key, "S", "S", orders)
  if (is.null(rows)) NULL else unname(rows[1, 2])
}

test_that("worked examples of both searches", {
  cases <- list(
    # names, order, key, unique hit, widened run
    list(c("a", "b", "b", "b", "c"), 0:4, "B", 2L, c(1L, 3L)),
    list(c("x", "x", "x"), 0:2, "X", 1L, c(0L, 2L)),
    list(c("x", "x"), 0:1, "x", 0L, c(0L, 1L)),
    list(rep("d", 5), 0:4, "D", 2L, c(0L, 4L)),
    list(c("b", "a"), c(1L, 0L), "b", 1L, c(1L, 1L)),   # a position, not index 0
    list(c("a", "c"), 0:1, "b", NULL, NULL),
    list(c("Gene", "gENE"), 0:1, "GENE", 0L, c(0L, 1L)),
    list(c("", "a"), 0:1, "", 0L, c(0L, 0L)),
    list(c("a", "b"), 0:1, "", NULL, NULL),
    list(c("NA", NA), 0:1, NA_character_, 0L, c(0L, 1L)),
    list(character(0), integer(0), "a", NULL, NULL)
  )
  for (case in cases) {
    label <- paste(deparse(case[1:3]), collapse = "")
    expect_identical(unique_hit(case[[1]], case[[2]], case[[3]]), case[[4]], label = label)
    expect_identical(metan_binary_search_not_unique(case[[1]], case[[2]], case[[3]]),
                     case[[5]], label = label)
  }
})

test_that("only key[1] is searched, with one warning when key has more", {
  expect_warning(r <- metan_binary_search_not_unique(c("a", "b"), 0:1, c("b", "a", "c")),
                 "^only the first element of `key` is searched$")
  expect_identical(r, c(1L, 1L))
  w <- 0
  withCallingHandlers(find_old_names2(c("a", "b"), NULL, c("b", "a")),
                      warning = function(cond) { w <<- w + 1; invokeRestart("muffleWarning") })
  expect_identical(w, 1)
  expect_no_warning(find_old_names2(c("a", "b"), 0:1, "b"))
  # as a warning turned into an error, it leaves the session as it was
  op <- options(warn = 2)
  on.exit(options(op))
  expect_error(find_old_names2(c("a", "b"), 0:1, c("b", "a")), "only the first element")
})

test_that("find_old_names2 returns the ascending indices of every equal name", {
  expect_identical(find_old_names2(c("b", "a", "B"), c(1L, 0L, 2L), "b"), c(0L, 2L))
  expect_identical(find_old_names2(c("b", "a", "B"), c(1L, 0L, 2L), "A"), 1L)
  expect_null(find_old_names2(c("b", "a", "B"), c(1L, 0L, 2L), "c"))
  expect_identical(find_old_names2(rep(c("q", "Q"), 4), 0:7, "q"), 0:7)
  expect_null(find_old_names2(character(0), integer(0), "q"))
})

test_that("random searches agree with the plain-R search, probe for probe", {
  set.seed(314)
  pool <- c("a", "A", "b", "B", "ab", "b_", "B[", "c", "", NA, "\u00e9")
  for (trial in 1:300) {
    names <- random_names(sample(0:40, 1), pool, 2L)
    order <- ref_order(names)
    key <- random_names(1, pool, 2L)
    expect_identical(unique_hit(names, order, key), ref_unique(names, order, key))
    run <- ref_not_unique(names, order, key)
    expect_identical(metan_binary_search_not_unique(names, order, key), run)
    expect_identical(find_old_names2(names, order, key), ref_find(names, order, key))

    # An order value that the search never reads changes nothing; one that
    # it reads is an error. This pins down the probe positions themselves.
    if (length(names) < 2) next
    r <- joint_ranks(names, key)
    probes <- ref_search(r[[1]], order, r[[2]])$probes
    read <- if (is.null(run)) probes else union(probes, seq(run[1] - 1L, run[2] + 1L))
    unread <- setdiff(seq_along(names) - 1L, read)
    poison <- function(pos) replace(order, pos + 1L, 100000000L)
    if (length(unread)) {
      p <- unread[sample.int(length(unread), 1)]
      expect_identical(metan_binary_search_not_unique(names, poison(p), key), run)
      expect_identical(unique_hit(names, poison(p), key), ref_unique(names, order, key))
    }
    p <- probes[sample.int(length(probes), 1)]
    expect_error(metan_binary_search_not_unique(names, poison(p), key),
                 "`order` holds 100000000 in element")
  }
})

test_that("without an order the lookups give what the kept order gives", {
  set.seed(1618)
  pool <- c("a", "A", "b", "B", "ab", "b_", "c", "", NA, "\u00e9", "abcdefghij", "ABCDEFGHIJK")
  for (trial in 1:100) {
    names <- random_names(sample(0:50, 1), pool, 2L)
    key <- random_names(1, pool, 2L)
    o <- ref_order(names)
    expect_identical(find_old_names2(names, key = key), ref_find(names, o, key))
    expect_identical(metan_binary_search_not_unique(names, key = key), ref_not_unique(names, o, key))
    expect_identical(unique_hit(names, NULL, key), ref_unique(names, o, key))
    expect_identical(.Call("find_old_names2", names, NULL, key, PACKAGE = "tavrolin"),
                     ref_find(names, o, key))
  }
})

test_that("an order that does not sort its names gives the plain search's answer or an error", {
  set.seed(2024)
  pool <- c("a", "A", "b", "B", "c", "ab")
  errors <- 0
  for (trial in 1:200) {
    names <- random_names(sample(1:30, 1), pool, 2L)
    n <- length(names)
    # a shuffled order, one-based values folded back into range, or repeats
    order <- switch(sample(3, 1), sample.int(n) - 1L, (ref_order(names) + 1L) %% n,
                    sample.int(n, n, TRUE) - 1L)
    key <- sample(names, 1)
    res <- tryCatch(find_old_names2(names, order, key), error = conditionMessage)
    run <- tryCatch(metan_binary_search_not_unique(names, order, key), error = conditionMessage)
    if (is.character(res)) {
      errors <- errors + 1
      expect_match(res, "^`order` is not the sort order of `names`: its elements ")
      expect_identical(run, res)
    } else {
      # what is returned is what the plain search and widening give, and the
      # indices ascend, as the help page says
      expect_identical(res, ref_find(names, order, key))
      expect_identical(run, ref_not_unique(names, order, key))
      expect_false(is.unsorted(res, strictly = TRUE))
    }
  }
  expect_gt(errors, 50)
})
