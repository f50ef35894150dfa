# The main path of every entry point under gctorture: R collects garbage at
# every allocation, so an object the library forgot to protect is reused and
# the result changes (or R fails). Inputs are small but long enough for the
# distinct-string sort and for both ways of matching.

test_that("results are the same under gctorture", {
  set.seed(99)
  x <- random_names(150)
  repeated <- sample(c(x[1:20], toupper(x[1:20])), 300, TRUE)
  distinct <- paste0(c("n", "N"), rep(1:60, each = 2))
  small <- c("b", "A", "a", "B")
  lists <- list(random_names(90), character(0), small, random_names(10))
  orders <- sort_name_lists(lists)
  keys <- c(random_names(40), "b", "A")
  key_labels <- sample(c("S", "s", "T"), length(keys), TRUE)
  list_labels <- c("S", "T", "s", "S")
  # Everything but the calls themselves is made beforehand: R code run under
  # gctorture is slow, and it is the library that is being tested.
  fac <- factor(small)
  num <- c(10, 9, 100)
  coerced <- list(a = 3:1, b = small)
  small_order <- c(1L, 2L, 0L, 3L)
  x_order <- sort_newname_list(x)
  int_keys <- 1:3
  int_labels <- c("S", "T", "S")
  # A classed vector whose as.character() method does as little as can be:
  # R code run under gctorture is slow, the more so the more it allocates.
  registerS3method("as.character", "tav_torture", function(x, ...) c("b", "A", "a"))
  classed <- structure(1:3, class = "tav_torture")
  classed_list <- structure(list(1, 2, 3), class = "tav_torture")
  classed_chr <- list(structure(c("x", "y", "z"), class = "tav_torture"))
  named_lists <- setNames(lists, list_labels)
  indexed <- sort_name_lists(lists, index = TRUE)
  # enough sets that what is made of their labels is kept with the index
  many <- setNames(lapply(1:300, function(i) x[c(i %% 150 + 1, (7 * i) %% 150 + 1)]), paste0("S", 1:300))
  many_labels <- sample(toupper(names(many)), 60, TRUE)
  many_keys <- sample(x, 60, TRUE)
  answer <- function(f, way, ...) {
    old <- options(tavrolin.ways = way)
    on.exit(options(old))
    res <- f(...)
    attr(res, "scratch") <- NULL
    res
  }
  run <- function() {
    list(
      sort_newname_list(x),
      sort_newname_list(num),                # coerced
      sort_newname_list(fac),                # labels of a factor
      sort_name_lists(lists),
      sort_name_lists(coerced),              # coerced elements
      metan_binary_search_not_unique(small, small_order, "b"),
      metan_binary_search_not_unique(small, small_order, "z"),
      find_old_names2(small, small_order, "B"),
      find_old_names2(x, x_order, x[1]),
      get_row_indices2(lists, keys, key_labels, list_labels, orders),
      get_row_indices2(lists, int_keys, int_labels, list_labels, orders),  # coerced keys
      get_row_indices2(lists, "zz", "S", list_labels, orders)              # NULL
    )
  }
  # The sorts of vectors that repeat few or none of their strings are kept
  # out of run(): with two more calls in that one list, its tortured run took
  # a minute instead of a fraction of a second.
  # and the sorts by ranks of a long vector of few strings, and of a list
  # whose sets share them
  few <- sample(x[1:300], 2^15, TRUE)
  shared <- lapply(1:40, function(i) sample(x[1:300], 1000, TRUE))
  sorts <- function() list(sort_newname_list(repeated), sort_newname_list(distinct),
                           sort_newname_list(few), sort_name_lists(shared),
                           lapply(sort_name_lists(shared, index = TRUE), identity))
  # So are the calls that convert by as.character(), or go without orders.
  others <- function() list(
    sort_newname_list(classed),                            # as.character() called
    suppressWarnings(find_old_names2(small, NULL, classed)), # no order, classed key of 3: warns
    get_row_indices2(lists, keys, key_labels, list_labels), # orders computed
    sort_newname_list(classed_list),                        # a list with a method
    get_row_indices2(named_lists, keys, key_labels, orders = orders), # labels from names
    get_row_indices2(lists, keys, key_labels, list_labels, orders, with_keys = TRUE),
    # the classes, with orders and without, and with the keys of the rows
    rows_by("classes", lists, keys, key_labels, list_labels, orders),
    rows_by("classes", lists, keys, key_labels, list_labels, with_keys = TRUE),
    # the kept index: made, and matched through by runs and by ranks
    local({
      made <- sort_name_lists(lists, index = TRUE)
      list(lapply(made, identity), rows_by("index", lists, keys, key_labels, list_labels, made))
    }),
    rows_by("index", lists, keys, key_labels, list_labels, indexed, with_keys = TRUE),
    rows_by("index ranks", lists, keys, key_labels, list_labels, indexed),
    # no index of a classed set that as.character() gives other text
    suppressWarnings(sort_name_lists(classed_chr, index = TRUE)),
    # the table, through orders, the index, and without orders each way;
    # and no labels
    match_table(lists, keys, key_labels, list_labels, orders),
    table_by("index", lists, keys, key_labels, list_labels, indexed),
    table_by("count", lists, keys, key_labels, list_labels),
    table_by("classes", lists, keys, key_labels, list_labels),
    match_table(lists, character(0)),
    get_row_indices2(lists, keys, orders = orders),
    # whether keys are found, and the counts: key by key through the index
    # (the labels' tables made, then read as kept), by its other ways, and
    # without it
    local({
      made <- sort_name_lists(many, index = TRUE)
      list(match_found(many, many_keys, many_labels, orders = made),
           match_counts(many, many_keys, many_labels, orders = made))
    }),
    match_counts(lists, keys, orders = indexed),
    answer(match_found, "index ranks", lists, keys, key_labels, list_labels, indexed),
    answer(match_counts, "index", lists, keys, key_labels, list_labels, indexed),
    answer(match_found, "count", lists, keys, key_labels, list_labels),
    answer(match_counts, "classes", lists, keys, key_labels, list_labels, orders)
  )
  # The workflow: a GMT file read in chunks that split its lines, the
  # distinct names, the sets in a universe, the counts of queries, the
  # enrichment, each through the index, subset kept orders and none.
  gmt <- tempfile(fileext = ".gmt")
  on.exit(unlink(gmt), add = TRUE)
  writeLines(c(paste("S1", "d", paste(x[1:30], collapse = "\t"), sep = "\t"), "",
               paste("S2", "", paste(x[20:60], collapse = "\t"), sep = "\t"), "S3\tnone"), gmt)
  universe <- c(x[10:80], toupper(x[1:5]))
  queries <- list(q1 = keys[1:20], q2 = keys[21:42])
  part <- indexed[c(3, 1)]
  workflow <- function() list(
    local({
      old <- options(tavrolin.gmt_chunk = 64L)
      on.exit(options(old))
      read_gmt(gmt)
    }),
    unique_names(keys),
    match_sets(lists, universe),
    match_sets(lists, universe, orders = indexed),
    match_counts(lists, queries),
    match_counts(lists, queries, orders = indexed),
    match_counts(lists[c(3, 1)], queries, orders = part),
    match_enrichment(lists, queries, universe),
    match_enrichment(lists, queries, orders = indexed),
    match_enrichment(lists[c(3, 1)], queries, universe, orders = part),
    match_found(lists[c(3, 1)], keys, orders = part),
    get_row_indices2(lists[c(3, 1)], keys, key_labels, list_labels[c(3, 1)], orders = part)
  )
  expected <- list(run(), sorts(), others(), workflow())
  # R's JIT compiles these functions on their second call, the tortured
  # one, and compiling under gctorture takes twenty times as long as the
  # calls themselves.
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  gctorture(TRUE)
  tortured <- list(run(), sorts(), others(), workflow())
  gctorture(FALSE)
  expect_identical(tortured, expected)
})
