# The kept index: sort_name_lists(index = TRUE) gives the same orders with an
# index of the whole list, and get_row_indices2() matched through it must
# give the rows of the plain call with the same orders, or, where the index
# does not describe the lists and orders passed, match as without it.

index_ways <- c("index", "index ranks")

# The rows of every way through the index, and by cost, must be those of the
# plain searches through the same orders.
expect_index_rows <- function(sets, orders, keys, key_labels, list_labels, label = "") {
  for (with_keys in c(FALSE, TRUE)) {
    want <- rows_by("search", sets, keys, key_labels, list_labels, orders, with_keys = with_keys)
    for (way in c(list(NULL), as.list(index_ways)))
      expect_identical(rows_by(way, sets, keys, key_labels, list_labels, orders, with_keys = with_keys),
                       want, label = paste(label, if (is.null(way)) "by cost" else way, with_keys))
  }
}

test_that("an indexed sort gives the orders of the plain one", {
  set.seed(31)
  col <- random_collection(60, 40, 50)
  plain <- sort_name_lists(col$sets)
  indexed <- sort_name_lists(col$sets, index = TRUE)
  expect_identical(unclass(indexed)[names(plain)], plain)
  expect_identical(names(indexed), names(col$sets))
  expect_s3_class(indexed, "tavrolin_orders")
  expect_identical(unclass(sort_name_lists(list(), index = TRUE))[seq_len(0)], list())
  expect_identical(unclass(sort_name_lists(list(character(0), "b"), index = TRUE))[1:2],
                   list(integer(0), 0L))
})

test_that("the kept orders print what they hold, whether their index is kept, and the first few", {
  sets <- setNames(lapply(1:20000, function(i) sprintf("g%d", (i + 0:11) %% 5000)), sprintf("S%05d", 1:20000))
  o <- sort_name_lists(sets, index = TRUE)
  out <- capture.output(print(o))
  expect_identical(out[1], "<tavrolin_orders> 20,000 orders of 240,000 names, with an index of 5,000 distinct names")
  expect_length(out, 7L)
  expect_identical(out[2], paste(" $S00001: int [1:12]", paste(head(o$S00001, 10), collapse = " "), "..."))
  expect_identical(out[7], "# 19,995 more; unclass() prints every order")
  expect_length(capture.output(print(o, n = 2)), 4L)
  expect_identical(capture.output(print(sort_name_lists(list(c("b", "a")), index = TRUE))),
                   c("<tavrolin_orders> 1 order of 2 names, with an index of 2 distinct names",
                     " [[1]]: int [1:2] 1 0"))
  # read back from a file, the orders are plain orders, and say so
  f <- tempfile()
  on.exit(unlink(f))
  saveRDS(o, f)
  back <- capture.output(print(readRDS(f)))
  expect_match(back[2], "^# their index is gone .*sort the list again with `index = TRUE`")
  expect_identical(back[-(1:2)], out[-1])
  # the index dropped, as by attributes<-, and every order printed unclassed
  attr(o, "tavrolin.index") <- NULL
  expect_match(capture.output(print(o))[1], ", without an index$")
  expect_gt(length(capture.output(print(unclass(o)[1:50]))), 100L)
  capture.output(expect_invisible(print(o)))
})

test_that("the index gives the plain search's rows on random collections, each way", {
  set.seed(32)
  label_sets <- c("C2", "c5", "H")
  # Small lists and lists of many shared names, with keys under three
  # labels, one label recycled, each set its own label, and keys that no
  # set holds or no label has.
  for (shape in list(c(sets = 30, pool = 12, size = 20, keys = 60),
                     c(sets = 200, pool = 60, size = 300, keys = 400),
                     c(sets = 1500, pool = 300, size = 40, keys = 2000))) {
    for (trial in 1:3) {
      col <- random_collection(shape[["sets"]], shape[["pool"]], shape[["size"]])
      orders <- sort_name_lists(col$sets, index = TRUE)
      keys <- c(sample(col$pool, shape[["keys"]], TRUE), "no such gene", toupper(sample(col$pool, 5)))
      sub <- sample(label_sets, length(col$sets), TRUE)
      expect_index_rows(col$sets, orders, keys, sample(tolower(label_sets), length(keys), TRUE), sub,
                        label = paste("three labels", shape[["sets"]]))
      expect_index_rows(col$sets, orders, keys, "c2", sub, label = "one key label")
      expect_index_rows(col$sets, orders, keys, sample(label_sets, length(keys), TRUE), "H",
                        label = "one list label")
      own <- sample(names(col$sets), length(keys), TRUE)
      expect_index_rows(col$sets, orders, keys, toupper(own), names(col$sets), label = "own labels")
    }
  }
})

test_that("each way of the index takes the groups it costs least for, the rows the same", {
  set.seed(33)
  col <- random_collection(400, 100, 400)
  orders <- sort_name_lists(col$sets, index = TRUE)
  sets <- col$sets
  # A few query genes under one label of hundreds of sets: by runs. Many
  # keys for each set under its own label: by ranks.
  few <- sample(col$pool, 20)
  ways <- ways_taken(sets, few, "ALL", "all", orders)
  expect_true(all(ways[lengths(sets) > 0] == "index"))
  many <- unlist(lapply(sets, function(s) c(s, sample(col$pool, 30))), use.names = FALSE)
  own <- rep(names(sets), lengths(sets) + 30L)
  ways <- ways_taken(sets, many, own, names(sets), orders)
  expect_true(all(ways[lengths(sets) > 0] == "index ranks"))
  # Either side of the switch, the rows are the plain search's.
  expect_index_rows(sets, orders, few, "ALL", "all")
  expect_index_rows(sets, orders, many, own, names(sets))
  # Elements without names, and elements whose label no key has, are not
  # matched.
  ways <- ways_taken(sets, few, "ALL", rep_len(c("all", "none"), length(sets)), orders)
  expect_true(all(is.na(ways[lengths(sets) == 0 | seq_along(sets) %% 2 == 0])))
})

test_that("runs and ranks are searched or read whole on either side of their switches", {
  set.seed(34)
  # One symbol in every set: its run is long. Searched for a group of a
  # few sets, read whole for a group of most of them.
  sets <- lapply(1:300, function(j) c("common", sample(sprintf("g%03d", 1:500), 40)))
  names(sets) <- sprintf("S%d", 1:300)
  orders <- sort_name_lists(sets, index = TRUE)
  labels <- ifelse(seq_along(sets) <= 3, "few", "most")
  keys <- c("COMMON", "g001", "G250", "nothing")
  expect_index_rows(sets, orders, rep(keys, 2), rep(c("few", "most"), each = 4), labels)
  # A long set asked for a few keys (searched) or for many (read whole).
  long <- list(big = sprintf("g%05d", sample.int(20000)), small = c("g00001", "g00002"))
  orders <- sort_name_lists(long, index = TRUE)
  expect_index_rows(long, orders, c("G00007", "g19999", "x"), "big", names(long))
  expect_index_rows(long, orders, sprintf("g%05d", sample.int(30000, 5000)), "big", names(long))
})

test_that("lists too long or too wide for packed pairs match the same", {
  skip_if(nzchar(Sys.getenv("TAVROLIN_UNDER_VALGRIND")), "too slow under valgrind")
  # 70,000 sets and one set of 70,000 names: a pair's set and position take
  # more than 32 bits together.
  set.seed(35)
  sets <- c(as.list(sprintf("g%d", sample.int(1000, 70000, TRUE))),
            list(sprintf("g%d", sample.int(1000, 70000, TRUE))))
  orders <- sort_name_lists(sets, index = TRUE)
  keys <- sprintf("G%d", sample.int(1200, 300))
  expect_index_rows(sets, orders, keys, "s", "S")
  expect_index_rows(sets, orders, keys, "s", c(rep("T", 70000), "S"))
})

test_that("an index that may not describe the lists or orders passed is not used", {
  set.seed(36)
  col <- random_collection(80, 30, 60)
  sets <- col$sets
  orders <- sort_name_lists(sets, index = TRUE)
  keys <- sample(col$pool, 100, TRUE)
  used <- function(s, o) {
    ways <- ways_taken(s, keys, "x", "X", o)
    any(ways %in% index_ways)
  }
  expect_true(used(sets, orders))
  expect_true(used(lapply(sets, identity), orders))  # the same vectors
  expect_true(used(sets, unclass(orders)))  # the same orders and index
  # copies that hold the same strings are what the index knows
  expect_true(used(lapply(sets, function(v) v[seq_along(v)]), orders))
  # Each change leaves the orders sorting the sets, so that the rows can be
  # compared.
  changed <- list(
    "an order changed in place" = function(s, o) { o[[3]][1] <- o[[3]][1]; list(s, o) },
    "an order replaced" = function(s, o) { o[[4]] <- sort_newname_list(s[[4]]); list(s, o) },
    "a set changed, with its order made anew" = function(s, o) {
      s[[3]][1] <- toupper(s[[3]][1])
      o[[3]] <- sort_newname_list(s[[3]])
      list(s, o)
    },
    "the sets subset, the orders unclassed" = function(s, o) list(s[1:40], unclass(o)[1:40]),
    "read back from a file" = function(s, o) {
      f <- tempfile()
      saveRDS(o, f)
      on.exit(unlink(f))
      list(s, readRDS(f))
    },
    "attributes stripped" = function(s, o) { attributes(o) <- list(names = names(o)); list(s, o) },
    "the attribute replaced" = function(s, o) { attr(o, "tavrolin.index") <- 1:3; list(s, o) },
    "another list's index" = function(s, o) {
      attr(o, "tavrolin.index") <- attr(sort_name_lists(s[1:80], index = TRUE), "tavrolin.index")
      o[[1]] <- o[[1]]
      list(lapply(s, function(v) v[seq_along(v)]), o)
    },
    "the list as a data frame" = function(s, o) {
      s <- s[lengths(s) == 1L][1:3]
      list(as.data.frame(s), sort_name_lists(s, index = TRUE))
    })
  for (what in names(changed)) {
    x <- changed[[what]](sets, orders)
    expect_false(used(x[[1]], x[[2]]), label = what)
    for (way in list(NULL, "index")) {
      expect_identical(rows_by(way, x[[1]], keys, "x", "X", x[[2]], with_keys = TRUE),
                       rows_by("search", x[[1]], keys, "x", "X", x[[2]], with_keys = TRUE),
                       label = paste(what, format(way)))
    }
  }
  # the index is still that of the original, which is still used, and so
  # it is through kept orders subset or reordered alike with their sets
  expect_true(used(sets, orders))
  expect_true(used(sets[1:40], orders[1:40]))
  expect_true(used(rev(sets), rev(orders)))
})

test_that("a set changed after its orders were made is an error, never rows through its old order", {
  set.seed(1)
  s <- list(S = sprintf("G%04d", sample(9999, 1000)))
  o <- sort_name_lists(s, index = TRUE)
  s$S[500] <- "ZZZ1"
  changed <- "^`name_lists\\[\\[1\\]\\]` \\(\"S\"\\) changed after its orders were made: .*Sort the list again"
  for (way in list(NULL, "search", "walk", "classes", "index"))
    expect_error(rows_by(way, s, "ZZZ1", orders = o), changed, label = format(way))
  expect_error(match_table(s, "ZZZ1", orders = o), changed)
  expect_identical(nrow(match_table(s, "ZZZ1")), 1L)
  # A case variant that the old order still sorts, or another set's vector
  # in its place, is a change all the same; the other elements are not
  # looked at, and an order of the user's own for the changed one is theirs.
  col <- random_collection(30, 20, 40)$sets
  oc <- sort_name_lists(col, index = TRUE)
  long <- which.max(lengths(col))
  col2 <- col
  col2[[long]][1] <- toupper(col2[[long]][1])
  expect_error(get_row_indices2(unname(col2), "x", "a", "a", unname(unclass(oc))),
               sprintf("^`name_lists\\[\\[%d\\]\\]` changed after", long))
  col2[[long]] <- col[[3 - (long == 3)]]
  expect_error(match_table(col2, "x", orders = oc), "changed after its orders were made")
  oc2 <- oc
  oc2[[long]] <- sort_newname_list(col2[[long]])
  expect_identical(match_table(col2, col2[[long]], orders = oc2), match_table(col2, col2[[long]]))
  # subset apart from its orders: the orders' names say so first
  expect_error(match_table(col[-1], "x", orders = oc), "is not named as `name_lists`")
})

test_that("a wrong order through an index that is not used is found as without one", {
  sets <- list(a = c("x", "y", "z"), b = c("p", "q"))
  orders <- sort_name_lists(sets, index = TRUE)
  orders[[1]] <- c(2L, 1L, 0L)
  expect_identical(get_row_indices2(sets, "q", "b", orders = orders),
                   get_row_indices2(sets, "q", "b", orders = unclass(orders)))
  orders[[1]] <- c(0L, 1L, 7L)
  expect_error(get_row_indices2(sets, c("x", "y", "z"), "a", orders = orders), "orders\\[\\[1\\]\\]")
})

test_that("the index keeps only character vectors, and never a data frame's columns", {
  expect_error(sort_name_lists(list("a", factor("b")), index = TRUE),
               "`name_lists[[2]]` must be a character vector, not a factor", fixed = TRUE)
  expect_error(sort_name_lists(list("a", NULL), index = TRUE),
               "`name_lists[[2]]` must be a character vector, not NULL", fixed = TRUE)
  expect_error(sort_name_lists(list("a"), index = NA), "`index` must be TRUE or FALSE")
  expect_error(sort_name_lists(list("a"), index = c(TRUE, TRUE)), "`index` must be TRUE or FALSE")
  df <- data.frame(S1 = c("a", "c", "e"), S2 = c("b", "c", "f"))
  expect_warning(o <- sort_name_lists(df, index = TRUE), "no index is kept of a data frame's columns")
  expect_null(attr(o, "tavrolin.index"))
  expect_identical(o, sort_name_lists(df))
  # the orders of a data frame's columns are its columns' orders
  expect_identical(unclass(o), lapply(df, sort_newname_list))
  skip_if_not_installed("data.table")
  # A data frame written in place by data.table, its orders still sorting
  # it: the rows of what it holds now, not of what an index would know.
  data.table::set(df, i = 2L, j = "S1", value = "d")
  expect_identical(match_table(df, c("c", "d"), orders = o), match_table(df, c("c", "d")))
  dt <- data.table::data.table(a = c("x", "Y"), b = c("y", "x"))
  expect_warning(o <- sort_name_lists(dt, index = TRUE), "of a data.table's columns")
  expect_null(attr(o, "tavrolin.index"))
  expect_identical(o, sort_name_lists(dt))
})

test_that("an index costs the orders little to save or measure", {
  set.seed(37)
  col <- random_collection(300, 200, 300)
  plain <- sort_name_lists(col$sets)
  indexed <- sort_name_lists(col$sets, index = TRUE)
  f <- tempfile()
  on.exit(unlink(f))
  saveRDS(indexed, f, compress = FALSE)
  kept <- file.size(f)
  saveRDS(plain, f, compress = FALSE)
  expect_lt(kept, file.size(f) + 1000)
  expect_lt(as.numeric(object.size(indexed)), as.numeric(object.size(plain)) + 1000)
})

test_that("orders brought back by a finalizer after they were found unused match without the index", {
  skip_on_os(c("windows", "mac", "solaris"))
  # A finalizer keeps the orders of an index once a collection has found
  # them unused; later collections free what the index held. With freed
  # blocks unmapped at once, reading the index then would fault; valgrind
  # reports such a read, and runs it here, where collecting twice is enough.
  brought_back <- function(sets, collections) {
    saved <- NULL
    local({
      o <- sort_name_lists(sets, index = TRUE)
      reg.finalizer(new.env(), function(e) saved <<- o)
    })
    invisible(gc())
    for (i in seq_len(collections)) x <- numeric(2e6)
    for (i in 1:2) invisible(gc())
    plain <- lapply(saved, identity)
    list(saved = !is.null(saved),
         indexed = any(ways_taken(sets, "g1", "x", "X", saved) %in% c("index", "index ranks")),
         rows = identical(rows_by(NULL, sets, "g1", "x", "X", saved),
                          rows_by("search", sets, "g1", "x", "X", plain)))
  }
  res <- if (under_valgrind) {
    brought_back(as.list(paste0("g", 1:50 %% 7)), 20)
  } else {
    in_own_r(list(brought_back = brought_back, ways_taken = ways_taken, rows_by = rows_by),
             function() brought_back(as.list(paste0("g", 1:20000 %% 97)), 400))
  }
  expect_true(res$saved)
  expect_false(res$indexed)
  expect_true(res$rows)
})

test_that("a string that a set written in place no longer holds keeps its address in the index", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if_not_installed("data.table")
  skip_if(under_valgrind, "too slow under valgrind")
  # set() writes over the set's last reference to "KEEPME". The index keeps
  # the string, so that no string made after it can take its address and be
  # matched as it: the index answers for what the set held when it was made,
  # the documented limit of in-place writes. (The string is made, never
  # written: a literal in the code would keep it alive. Without the index
  # keeping it, R gave its address to one of the first few thousand keys
  # every time, in an R of its own.)
  res <- in_own_r(list(), function() {
    suppressPackageStartupMessages(library(data.table))
    lapply(1:3, function(i) {
      # a list made a data.table in place, its column written in place, and
      # made a plain list again: its vector is still the index's own
      s <- list(a = c("keepme", rep(paste0("s", 1:20), 100)))
      s$a[1000] <- toupper(paste0("keep", "me"))
      o <- sort_name_lists(s, index = TRUE)
      setDT(s)
      set(s, 1000L, "a", "s1")
      attributes(s) <- list(names = "a")
      invisible(gc())
      keys <- sprintf("%07d", 1:3e5 + i * 1e6)
      options(tavrolin.ways = TRUE)
      list(new = get_row_indices2(s, keys, "a", orders = o, with_keys = TRUE),
           old = get_row_indices2(s, toupper(paste0("keep", "me")), "a", orders = o))
    })
  })
  for (r in res) {
    expect_null(r$new)
    expect_identical(attr(r$old, "ways"), "index")
    expect_identical(unname(r$old)[, 1:2, drop = FALSE], matrix(0L, 1, 2))
  }
})

test_that("orders kept as a data frame are matched without the index", {
  s <- list(A = c("b", "a", "c"), B = c("y", "x", "z"))
  o <- sort_name_lists(s, index = TRUE)
  df <- o
  attr(df, "row.names") <- 1:3
  class(df) <- "data.frame"
  expect_identical(unique(ways_taken(s, c("a", "x"), c("A", "B"), names(s), df)), "search")
  skip_if_not_installed("data.table")
  # A's order written in place to one that is wrong for its names: the
  # rows are what a search through it finds, not the index's.
  data.table::setDT(o)
  data.table::set(o, 1L, "A", 0L)
  data.table::set(o, 2L, "A", 1L)
  expect_identical(unname(get_row_indices2(s, "a", "A", orders = o)), matrix(c(0L, 1L), 1))
})

test_that("an index is kept of classed sets only where as.character() gives the text they hold", {
  as.character.revchr <- function(x, ...) rev(unclass(x))
  registerS3method("as.character", "revchr", as.character.revchr)
  s <- list(A = structure(letters[1:5], class = "revchr"), B = c("b", "a"))
  expect_warning(o <- sort_name_lists(s, index = TRUE),
                 "`name_lists[[1]]`, of class \"revchr\", other names than it holds", fixed = TRUE)
  expect_identical(o, sort_name_lists(s))
  expect_null(attr(o, "tavrolin.index"))
  # I() and noquote() hold the text that as.character() gives
  s <- list(A = I(c("b", "a")), B = noquote(c("y", "X")))
  o <- sort_name_lists(s, index = TRUE)
  expect_identical(unclass(o)[1:2], unclass(sort_name_lists(s)))
  expect_identical(unique(ways_taken(s, c("a", "x"), c("A", "B"), names(s), o)), "index")
})
