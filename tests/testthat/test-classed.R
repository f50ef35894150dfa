# Classed vectors are taken as as.character() gives them, method dispatch
# included, in the entry points themselves; factors by their labels.

# A class of the tests' own: as.character() spells the number out, so the
# stored values and the text sort differently.
as.character.tav_spelled <- function(x, ...) {
  c("zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine")[unclass(x) + 1L]
}
registerS3method("as.character", "tav_spelled", as.character.tav_spelled)
spelled <- function(v) structure(as.integer(v), class = "tav_spelled")

test_that("classed vectors sort as their as.character() text", {
  dates <- as.Date("1970-01-01") + c(10, 9, 100, 9)
  times <- as.POSIXct("1970-01-01", tz = "UTC") + c(100, 99, 86400 * 400, 5)
  cases <- list(dates = dates, times = times, spelled = spelled(c(3, 1, 8, 0, 1)))
  for (nm in names(cases)) {
    x <- cases[[nm]]
    # the stored numbers would sort otherwise
    expect_false(identical(ref_order(as.character(x)), ref_order(unclass(x))), label = nm)
    expect_identical(sort_newname_list(x), ref_order(as.character(x)), label = nm)
    expect_identical(.Call("sort_newname_list", x, PACKAGE = "tavrolin"),
                     ref_order(as.character(x)), label = nm)
  }
  expect_identical(sort_newname_list(as.Date("1970-01-01") + c(9, 10)), 0:1)
  expect_identical(sort_name_lists(unname(cases)), lapply(unname(cases), function(x) ref_order(as.character(x))))
  # factors keep their labels; unclassed numbers their text
  expect_identical(sort_newname_list(factor(c("b", "a", "B"), levels = c("B", "b", "a"))), c(1L, 0L, 2L))
})

# A factor subclass whose method does not give the labels: "p", "Q" as
# labels, "b", "a" by the method.
as.character.tav_fac <- function(x, ...) c("b", "a")[unclass(x)]
registerS3method("as.character", "tav_fac", as.character.tav_fac)

test_that("a factor subclass is taken by its own as.character() method", {
  f <- structure(c(1L, 2L, 1L), levels = c("p", "Q"), class = c("tav_fac", "factor"))
  expect_identical(sort_newname_list(f), c(1L, 0L, 2L))
  expect_identical(sort_name_lists(list(f)), list(c(1L, 0L, 2L)))
  names <- c("a", "b", "p")
  o <- 0:2
  expect_identical(find_old_names2(names, o, f[2]), 0L)
  expect_identical(metan_binary_search_not_unique(names, o, f[1]), c(1L, 1L))
  expect_identical(get_row_indices2(list(names), f, rep("S", 3), "S", list(o)),
                   as_rows(matrix(c(0L, 0L, 0L, 1L, 0L, 1L), ncol = 2)))
})

test_that("a classed list is taken by its class's as.character() method, a data frame as columns", {
  lt <- as.POSIXlt(as.POSIXct("1970-01-01", tz = "UTC") + c(86400 * 400, 99, 5))
  expect_identical(sort_newname_list(lt), ref_order(as.character(lt)))
  # sort_name_lists takes a data frame as the list of its columns, as lapply() does
  df <- data.frame(a = c("b", "A", "a"), b = c("z", "y", "x"))
  expect_identical(sort_name_lists(df), list(a = c(1L, 2L, 0L), b = 2:0))
})

test_that("conversion errors are reported in the caller's call", {
  bad <- structure(c(1L, 5L), levels = c("a", "b"), class = "factor")
  err <- tryCatch(sort_newname_list(bad), error = identity)
  expect_identical(conditionCall(err), quote(sort_newname_list(bad)))
  expect_match(conditionMessage(err), "^`names` could not be taken as character: ")
})

test_that("64-bit integer IDs sort and match by their digits", {
  skip_if_not_installed("bit64")
  ids <- bit64::as.integer64(c("9", "10", "123456789012345", "-4", "10"))
  txt <- as.character(ids)
  expect_identical(sort_newname_list(ids), ref_order(txt))
  rows <- get_row_indices2(list(txt), ids[2:3], c("S", "S"), "S", list(ref_order(txt)))
  expect_identical(rows, get_row_indices2(list(txt), txt[2:3], c("S", "S"), "S", list(ref_order(txt))))
})

test_that("classed keys are looked up by their as.character() text", {
  names <- c("1970-01-10", "9", "three", "3", "1970-01-11")
  o <- ref_order(names)
  key_cases <- list(as.Date("1970-01-10"), spelled(3), as.POSIXct("1970-01-10", tz = "UTC"))
  for (key in key_cases) {
    txt <- as.character(key)
    expect_identical(find_old_names2(names, o, key), find_old_names2(names, o, txt))
    expect_identical(metan_binary_search_not_unique(names, o, key),
                     metan_binary_search_not_unique(names, o, txt))
    expect_identical(get_row_indices2(list(names), key, "S", "S", list(o)),
                     get_row_indices2(list(names), txt, "S", "S", list(o)))
    expect_identical(.Call("get_row_indices2", list(names), key, "S", "S", list(o), PACKAGE = "tavrolin"),
                     .Call("get_row_indices2", list(names), txt, "S", "S", list(o), PACKAGE = "tavrolin"))
  }
  expect_identical(get_row_indices2(list(names), as.Date("1970-01-10") + 0:1, c("S", "S"), "S", list(o)),
                   as_rows(matrix(c(0L, 0L, 0L, 1L), ncol = 2)))
  # key is taken as character like keys: numbers, factors; only key[1] is searched
  expect_identical(find_old_names2(c("10", "9"), c(0L, 1L), 10), 0L)
  expect_warning(expect_identical(find_old_names2(c("10", "9"), c(0L, 1L), c(9L, 10L)), 1L),
                 "^only the first element of `key` is searched$")
  expect_identical(find_old_names2(c("10", "9", "9"), c(0L, 1L, 2L), factor("9")), 1:2)
  expect_identical(metan_binary_search_not_unique(c("TRUE", "x"), 0:1, TRUE), c(0L, 0L))
})

test_that("a method that fails or gives no text is an error naming the argument", {
  registerS3method("as.character", "tav_broken", function(x, ...) stop("no text here"))
  registerS3method("as.character", "tav_numeric", function(x, ...) unclass(x))
  broken <- structure(1:2, class = "tav_broken")
  numeric <- structure(1:2, class = "tav_numeric")
  expect_error(sort_newname_list(broken),
               "^`names` could not be taken as character: as.character\\(\\) failed: no text here$")
  expect_error(sort_name_lists(list("a", numeric)),
               "^`name_lists\\[\\[2\\]\\]` could not be taken as character: as.character\\(\\) gave an integer vector")
  expect_error(get_row_indices2(list("a"), broken, c("S", "S"), "S", list(0L)),
               "^`keys` could not be taken as character: ")
  expect_error(find_old_names2("a", 0L, numeric), "^`key` could not be taken as character: ")
  # A classed call is converted, never evaluated.
  call <- structure(quote(stop("evaluated")), class = "tav_call")
  expect_identical(sort_newname_list(call), ref_order(as.character(call)))
})
