# Every kind of bad argument for every entry point is an R error that names the
# argument. Each case runs in a forked child, so a crash fails its case instead
# of ending the test process.

in_child <- function(expr) {
  job <- parallel::mcparallel(
    tryCatch({ force(expr); "no error" }, error = function(e) conditionMessage(e)),
    silent = TRUE)
  res <- parallel::mccollect(job, wait = TRUE)[[1]]
  if (is.null(res) || inherits(res, "try-error")) "the child process died" else res
}

nm <- c("b", "a", "B")
od <- c(1L, 0L, 2L)
lists <- list(c("p1", "p2"), c("p3", "p4"))
ords <- list(0:1, 0:1)
search_fns <- list(metan_binary_search_not_unique = metan_binary_search_not_unique,
                   find_old_names2 = find_old_names2)

cases <- list(
  # call, the message it must give
  list(quote(sort_newname_list(sum)), "^`names` must be an atomic vector .*not a function$"),
  list(quote(sort_newname_list(new.env())), "^`names` must be .*not an environment$"),
  list(quote(sort_newname_list(list("a", "b"))),
       "^`names` must be .*not a list: pass one of its elements, such as `x\\[\\[1\\]\\]`, or all of them as one vector with unlist\\(\\)$"),
  list(quote(sort_newname_list(quote(x))), "^`names` must be .*not a symbol$"),
  list(quote(sort_newname_list(seq_len(2^31))), "^`names` is too long"),
  list(quote(sort_name_lists(NULL)), "^`name_lists` must be a list, not NULL$"),
  list(quote(sort_name_lists(NULL, index = TRUE)), "^`name_lists` must be a list, not NULL$"),
  list(quote(sort_name_lists("a", index = TRUE)), "^`name_lists` must be a list, not a character vector$"),
  list(quote(sort_name_lists(c("a", "b"))), "^`name_lists` must be a list, not a character vector$"),
  list(quote(sort_name_lists(list("a", sum))), "^`name_lists\\[\\[2\\]\\]` must be .*not a function$"),
  list(quote(sort_name_lists(list(new.env()))), "^`name_lists\\[\\[1\\]\\]` must be .*not an environment$"),
  list(quote(sort_name_lists(list("a", list("b")))), "^`name_lists\\[\\[2\\]\\]` must be .*not a list: pass one"),
  # Lists, classed or not, are not names; a data frame says to pass a column.
  list(quote(sort_newname_list(data.frame(a = c("b", "a", "c")))),
       "^`names` must be an atomic vector \\(taken as character\\), not a data frame: pass one of its columns"),
  list(quote(sort_newname_list(structure(list("b", "a"), class = "tav_record"))),
       "^`names` must be an atomic vector .*not a list of class \"tav_record\" with no as.character\\(\\) method$"),
  list(quote(sort_name_lists(list("a", data.frame(x = "b")))),
       "^`name_lists\\[\\[2\\]\\]` must be an atomic vector .*not a data frame"),
  list(quote(get_row_indices2(lists, data.frame(k = "p1"), "S", c("S", "S"), ords)),
       "^`keys` must be an atomic vector .*not a data frame: pass one of its columns"),
  # A malformed factor's error names the argument.
  list(quote(sort_newname_list(structure(c(1L, 5L), levels = c("a", "b"), class = "factor"))),
       "^`names` could not be taken as character: as.character\\(\\) failed: malformed factor$"),
  list(quote(get_row_indices2(lists, structure(9L, levels = "a", class = "factor"), "S", c("S", "S"), ords)),
       "^`keys` could not be taken as character: .*malformed factor$"),

  list(quote(get_row_indices2(NULL, "a", "S", "S", ords)), "^`name_lists` must be a list, not NULL$"),
  list(quote(get_row_indices2("p1", "a", "S", "S", ords)), "^`name_lists` must be a list, not a character"),
  list(quote(get_row_indices2(list("a", 1:2), "a", "S", c("S", "S"), list(0L, 0:1))),
       "^`name_lists\\[\\[2\\]\\]` must be a character vector, not an integer vector: lookups read names as they are"),
  list(quote(get_row_indices2(list(factor("a")), "a", "S", "S", list(0L))),
       "^`name_lists\\[\\[1\\]\\]` must be a character vector, not a factor: .*`lapply\\(name_lists, as.character\\)`, and sort that$"),
  list(quote(get_row_indices2(list(NULL), "a", "S", "S", list(integer(0)))),
       "^`name_lists\\[\\[1\\]\\]` must be a character vector, not NULL: "),
  list(quote(get_row_indices2(lists, sum, "S", c("S", "S"), ords)), "^`keys` must be .*not a function$"),
  list(quote(get_row_indices2(lists, list("p1"), "S", c("S", "S"), ords)), "^`keys` must be .*not a list: "),
  list(quote(get_row_indices2(lists, c("p1", "p3", "p4"), c("S", "S"), c("S", "S"), ords)),
       "^`key_labels` must be one label, or one for each: a vector of length 1 or as long as `keys` \\(3\\), not one of length 2$"),
  list(quote(get_row_indices2(lists, "p1", NULL, c("S", "S"), ords)),
       "^`list_labels` is given but `key_labels` is not: give both, or neither to look every key up in every element$"),
  list(quote(match_table(lists, "p1", list_labels = "S")),
       "^`list_labels` is given but `key_labels` is not"),
  # More labels than keys or elements, as fewer, are refused; one is recycled.
  list(quote(get_row_indices2(lists, c("p1", "p3"), c("S", "S", "T"), c("S", "S"), ords)),
       "^`key_labels` must be one label, or one for each: a vector of length 1 or as long as `keys` \\(2\\), not one of length 3$"),
  list(quote(match_table(lists, "p1", c("S", "T"), "S")),
       "^`key_labels` must be .* as long as `keys` \\(1\\), not one of length 2$"),
  list(quote(match_table(lists, "p1", "S", c("S", "S", "T"), ords)),
       "^`list_labels` must be one label, or one for each: a vector of length 1 or as long as `name_lists` \\(2\\), not one of length 3$"),
  list(quote(get_row_indices2(list(a = "p1"), "p1", "S", c("S", "T"))),
       "^`list_labels` must be .* as long as `name_lists` \\(1\\), not one of length 2$"),
  # A deferred vector past 2^31 - 1 names is refused, never made.
  list(quote(get_row_indices2(list(as.character(1:3e9)), "1", "a", "a", list(0:2))),
       "^`name_lists\\[\\[1\\]\\]` is too long: at most 2147483647 elements are supported$"),
  # Labels past 2^31 - 1 names, given to every function that takes them.
  list(quote(get_row_indices2(list(a = "1"), c("1", "2"), as.character(1:3e9))),
       "^`key_labels` is too long: at most 2147483647 elements are supported$"),
  list(quote(match_found(list(a = "1", b = "2"), "1", "a", as.character(1:3e9))),
       "^`list_labels` is too long: at most 2147483647 elements are supported$"),
  list(quote(match_table(list(a = "1", b = "2"), c("1", "2"), as.character(1:3e9), c("a", "b"))),
       "^`key_labels` is too long: at most 2147483647 elements are supported$"),
  # A date-time held as POSIXlt is a list of its fields, not of name vectors.
  list(quote(get_row_indices2(as.POSIXlt("2026-01-01", tz = "UTC"), "a", "S")),
       "^`name_lists` must be a list of name vectors, not a POSIXlt date-time"),
  list(quote(match_found(as.POSIXlt("2026-01-01", tz = "UTC"), "a")),
       "^`name_lists` must be a list of name vectors, not a POSIXlt date-time"),
  list(quote(sort_name_lists(as.POSIXlt(c("2026-01-01", "2026-02-01"), tz = "UTC"))),
       "^`name_lists` must be a list of name vectors, not a POSIXlt date-time"),
  list(quote(get_row_indices2(lists, "p1", sum, c("S", "S"), ords)),
       "^`key_labels` must be an atomic vector \\(taken as character\\), not a function$"),
  list(quote(get_row_indices2(lists, "p1", list("S"), c("S", "S"), ords)),
       "^`key_labels` must be an atomic vector \\(taken as character\\), not a list: "),
  list(quote(get_row_indices2(c(lists, list("p5")), "p1", "S", c("S", "S"), c(ords, list(0L)))),
       "^`list_labels` must be one label, or one for each: a vector of length 1 or as long as `name_lists` \\(3\\), not one of length 2$"),
  list(quote(get_row_indices2(lists, "p1", "S", new.env(), ords)),
       "^`list_labels` must be an atomic vector \\(taken as character\\), not an environment$"),
  list(quote(get_row_indices2(lists, "p1", "S", orders = ords)),
       "^`list_labels` must be given when `name_lists` has no names"),
  list(quote(.Call("get_row_indices2", lists, "p1", "S", NULL, ords, PACKAGE = "tavrolin")),
       "^`list_labels` must be given when `name_lists` has no names"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), ords[1])),
       "^`orders` must be a list at least as long as `name_lists` \\(2\\), not one of length 1$"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), 0:1)),
       "^`orders` must be a list, not an integer vector$"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), list(0:1, NULL))),
       "^`orders\\[\\[2\\]\\]` must be an integer vector at least as long as `name_lists\\[\\[2\\]\\]` \\(2\\), not NULL$"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), list(c(0, 1), 0:1))),
       "^`orders\\[\\[1\\]\\]` must be an integer vector at least as long .*, not a double vector$"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), list(0:1, 0L))),
       "^`orders\\[\\[2\\]\\]` must be an integer vector at least as long .*\\(2\\), not one of length 1; the orders may be those of another list"),
  # Orders named otherwise than the lists: subset or reordered apart.
  list(quote(get_row_indices2(list(a = "x", b = "y", c = "z"), "x", "a", orders = list(a = 0L, c = 0L, b = 0L))),
       "^`orders` is not named as `name_lists`: element 2 is \"c\" in `orders` and \"b\" in `name_lists`\\. .*subset both alike, as `sets\\[keep\\]` and `orders\\[keep\\]`"),
  list(quote(get_row_indices2(lists, "p2", "S", c("S", "S"), list(c(0L, 100000000L), 0:1))),
       "^`orders\\[\\[1\\]\\]` holds 100000000 in element 2, outside 0 \\.\\. 1$"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), list(c(NA, 0L), 0:1))),
       "^`orders\\[\\[1\\]\\]` holds NA in element 1"),
  list(quote(get_row_indices2(lists, "p1", "S", c("S", "S"), list(c(-1L, 0L), 0:1))),
       "^`orders\\[\\[1\\]\\]` holds -1 in element 1, outside 0 \\.\\. 1$")
)

for (fn in names(search_fns)) {
  call <- function(...) as.call(c(as.name(fn), list(...)))
  cases <- c(cases, list(
    list(call(NULL, od, "b"), "^`names` must be a character vector, not NULL: lookups read names"),
    list(call(quote(sum), od, "b"), "^`names` must be a character vector, not a function: "),
    list(call(quote(new.env()), od, "b"), "^`names` must be a character vector, not an environment: "),
    list(call(as.list(nm), od, "b"), "^`names` must be a character vector, not a list: "),
    list(call(factor(nm), od, "b"), "^`names` must be a character vector, not a factor: .*as.character\\(\\)$"),
    list(call(1:3, od, "b"), "^`names` must be a character vector, not an integer vector: "),
    list(call(nm, c(1, 0, 2), "b"),
         "^`order` must be an integer vector at least as long as `names` \\(3\\), not a double vector$"),
    list(call(nm, c("1", "0", "2"), "b"), "^`order` must be an integer vector .*, not a character vector$"),
    list(call(nm, as.list(od), "b"), "^`order` must be an integer vector .*, not a list$"),
    list(call(nm, factor(od), "b"), "^`order` must be an integer vector .*, not a factor$"),
    list(call(nm, 1:0, "b"), "^`order` must be an integer vector .*\\(3\\), not one of length 2$"),
    list(call(c("a", "b"), c(0L, 100000000L), "b"), "^`order` holds 100000000 in element 2, outside 0 \\.\\. 1$"),
    list(call(nm, c(NA, 0L, 2L), "b"), "^`order` holds NA in element"),
    list(call(nm, c(1L, -5L, 2L), "a"), "^`order` holds -5 in element 2"),
    list(call(nm, od, character(0)), "^`key` must hold at least one name$"),
    list(call(nm, od, NULL), "^`key` must hold at least one name, not NULL$"),
    list(call(nm, od, list("b")), "^`key` must be an atomic vector \\(taken as character\\), not a list: "),
    list(call(nm, od, sum), "^`key` must be an atomic vector .*, not a function$"),
    list(call(nm, od, data.frame(k = "b")), "^`key` must be an atomic vector .*, not a data frame: "),
    list(call(nm, od, structure(c(1L, 7L), levels = "b", class = "factor")),
         "^`key` could not be taken as character: .*malformed factor$"),
    # A name given where the order goes, and no key at all.
    list(call(nm, "b"), paste0("^`key` is missing, and `order` is a character vector: `order` comes second, ",
                               "so pass the name as `key`, as in ", fn, "\\(names, key = \"b\"\\)$")),
    list(call(nm, factor("b")), "^`key` is missing, and `order` is a factor: "),
    list(call(nm), "^`key` is missing: give the name to look for$"),
    # Orders that cannot sort their names, seen in what the lookup reads.
    list(call(c("a", "A", "b"), c(1L, 0L, 2L), "a"),
         "^`order` is not the sort order of `names`: its elements 1 and 2 \\(values 1 and 0\\)"),
    list(call(rep("a", 8), rep(0L, 8), "a"), "^`order` is not the sort order of `names`: "),
    list(call(c("c", "b", "b"), 0:2, "b"), "^`order` is not the sort order of `names`: its elements 1 and 2 "),
    list(call(c("a", "b", "a"), 0:2, "b"), "^`order` is not the sort order of `names`: its elements 2 and 3 ")
  ))
}

test_that("every kind of bad argument is an R error that names it, never a crash", {
  skip_on_os("windows")
  for (case in cases) {
    msg <- in_child(eval(case[[1]]))
    expect_match(msg, case[[2]], label = deparse(case[[1]], width.cutoff = 500L))
  }
})

test_that("labels are measured against the keys as the matching reads them", {
  # length() of the keys' class says 1, as.character() gives three names
  registerS3method("length", "tav_one_long", function(x) 1L)
  registerS3method("as.character", "tav_one_long", function(x, ...) unclass(x))
  keys <- structure(c("p1", "p2", "p3"), class = "tav_one_long")
  sets <- list(S = c("p1", "p3"), T = "p2")
  want <- as_rows(matrix(c(0L, 0L, 1L, 0L, 1L, 0L), ncol = 2))
  labels <- c("S", "T", "S")
  expect_identical(get_row_indices2(sets, keys, labels), want)
  expect_identical(match_found(sets, keys, labels), c(TRUE, TRUE, TRUE))
  expect_identical(match_table(sets, keys, labels)$key, c("p1", "p3", "p2"))
  expect_error(get_row_indices2(sets, keys, c("S", "T")),
               "`key_labels` must be one label, or one for each: a vector of length 1 or as long as `keys` (3), not one of length 2",
               fixed = TRUE)
  # an S4 class whose length() is 1, and the other way round: labels as
  # long as length() says but not as the text are refused
  setClass("TavKeys", representation(ids = "character"), where = environment())
  setMethod("as.character", "TavKeys", function(x, ...) x@ids, where = environment())
  k4 <- new("TavKeys", ids = c("p1", "p2", "p3"))
  expect_identical(get_row_indices2(sets, k4, labels), want)
  expect_identical(match_counts(sets, k4, labels), c(S = 2L, T = 1L))
  registerS3method("length", "tav_long_three", function(x) 3L)
  registerS3method("as.character", "tav_long_three", function(x, ...) unclass(x))
  two <- structure(c("p1", "p2"), class = "tav_long_three")
  expect_error(match_found(sets, two, labels), "as long as `keys` (2), not one of length 3", fixed = TRUE)
  # the five-argument native call still takes more labels than keys
  expect_identical(.Call("get_row_indices2", sets, "p1", c("S", "T"), c("S", "T"), NULL, PACKAGE = "tavrolin"),
                   matrix(c(0L, 0L), ncol = 2))
})

test_that("valid but unusual input gives the defined result", {
  long <- strrep("ab", 500000)
  x <- c(paste0(long, "b"), toupper(long), paste0(long, "a"), long)
  expect_identical(sort_newname_list(x), c(1L, 3L, 2L, 0L))
  expect_identical(find_old_names2(x, sort_newname_list(x), tolower(long)), c(1L, 3L))
  latin <- iconv(c("\u00e9t\u00e9", "ete", "\u00c9T\u00c9"), "UTF-8", "latin1")
  expect_identical(sort_newname_list(latin), c(1L, 2L, 0L))  # 0xc9 < 0xe9, after ASCII
  expect_null(find_old_names2(latin, c(1L, 2L, 0L), "ETE\u0301"))
  expect_identical(find_old_names2(c(NA, "na", "b"), c(2L, 0L, 1L), NA_character_), 0:1)
  # An order longer than its names is accepted; only the first n values are read.
  expect_identical(metan_binary_search_not_unique(c("a", "b"), c(0L, 1L, 99L), "b"), c(1L, 1L))
})
