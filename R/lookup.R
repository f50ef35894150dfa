# Lookups through sort orders. Each wrapper is one .Call into the native
# library; positions and indices are zero-based, as the library returns them.
# An order left out (NULL) is computed by the library itself, and so are the
# list labels: they default to the names of `name_lists`.

# `order` comes before `key`: a key given in its place, as
# find_old_names2(x, "B"), is said so.
metan_binary_search_not_unique <- function(names, order = NULL, key) {
  if (missing(key)) key_missing("metan_binary_search_not_unique", order)
  .Call("metan_binary_search_not_unique", names, order, key, PACKAGE = "tavrolin")
}

find_old_names2 <- function(names, order = NULL, key) {
  if (missing(key)) key_missing("find_old_names2", order)
  .Call("find_old_names2", names, order, key, PACKAGE = "tavrolin")
}

key_missing <- function(fn, order) {
  msg <- if (is.character(order) || is.factor(order)) {
    sprintf("`key` is missing, and `order` is %s: `order` comes second, so pass the name as `key`, as in %s(names, key = %s)",
            if (is.factor(order)) "a factor" else "a character vector", fn,
            deparse(as.character(order)[1]))
  } else {
    "`key` is missing: give the name to look for"
  }
  stop(simpleError(msg, sys.call(-1)))
}

# with_keys = TRUE asks the native function for a third column, the index of
# each row's key (see asking()). The columns are named here, as
# which(arr.ind = TRUE) names its own; the native function gives none.
#
# key_labels = NULL looks every key up in every element; list labels are
# then not read, and giving them is refused as a likely slip (NULL is none).
get_row_indices2 <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                             orders = NULL, with_keys = FALSE) {
  if (!isTRUE(with_keys) && !isFALSE(with_keys))
    stop("`with_keys` must be TRUE or FALSE", call. = FALSE)
  list_labels <- labels_checked(name_lists, keys, key_labels, list_labels, missing(list_labels))
  rows <- .Call("get_row_indices2", name_lists, asking(keys, if (with_keys) "keys" else "rows"),
                key_labels, list_labels, orders, PACKAGE = "tavrolin")
  # dimnames<- is primitive: the fresh matrix is named in place, not copied
  if (!is.null(rows)) dimnames(rows) <- list(NULL, c("element", "position", "key")[seq_len(ncol(rows))])
  rows
}

# What get_row_indices2(with_keys = TRUE) finds, as a data frame of one row
# per match, made by the native function in the pass that finds the rows
# (asked for as with_keys is).
match_table <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                        orders = NULL) {
  list_labels <- labels_checked(name_lists, keys, key_labels, list_labels, missing(list_labels))
  .Call("get_row_indices2", name_lists, asking(keys, "table"), key_labels, list_labels, orders,
        PACKAGE = "tavrolin")
}

# Whether each key would have a row of get_row_indices2(), and how many rows
# each element would have: asked of the native function as the table is,
# which then records no row.
match_found <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                        orders = NULL) {
  list_labels <- labels_checked(name_lists, keys, key_labels, list_labels, missing(list_labels))
  .Call("get_row_indices2", name_lists, asking(keys, "found"), key_labels, list_labels, orders,
        PACKAGE = "tavrolin")
}

# `keys` may be a list of queries (without key labels): the counts are then
# a matrix, sets by queries, made in the same one call.
match_counts <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                         orders = NULL) {
  queries <- is.list(keys) && !is.object(keys)
  if (queries && !is.null(key_labels))
    stop(simpleError(paste("`key_labels` must be NULL when `keys` is a list of queries: each",
                           "query's keys are looked up in every set"), sys.call()))
  list_labels <- labels_checked(name_lists, keys, key_labels, list_labels, missing(list_labels))
  counts <- .Call("get_row_indices2", name_lists, asking(keys, "counts"), key_labels, list_labels,
                  orders, PACKAGE = "tavrolin")
  # names<- and dimnames<- on the fresh result name it in place
  if (queries) dimnames(counts) <- list(names(name_lists), names(keys))
  else names(counts) <- names(name_lists)
  counts
}

# What the R functions ask of the native matching: `keys` goes as a list of
# one element, the keys, whose attribute "tavrolin.ask" says what ("rows",
# "keys", "table", "found", "counts" or "describe"). Asked so, the native
# function also takes one label, or one for each key or element, and no
# more (a five-argument call with the keys as they are takes more, the
# first ones read). An attribute set on the keys themselves would copy
# them, 8 bytes a key.
asking <- function(keys, what) structure(list(keys), tavrolin.ask = what)

# The list labels that the native function is given: none without key
# labels (list labels given then are refused), else those given. That there
# is one label, or one for each key or element, is checked by the native
# function on the keys and labels as it reads them (taken as character), as
# every call from here asks of it (see asking()).
labels_checked <- function(name_lists, keys, key_labels, list_labels, defaulted) {
  if (is.null(key_labels)) {
    if (!defaulted && !is.null(list_labels))
      stop(simpleError(paste("`list_labels` is given but `key_labels` is not: give both, or neither",
                             "to look every key up in every element"), sys.call(-1)))
    return(NULL)
  }
  list_labels
}
