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
# each row's key, by an attribute on `keys` that it reads for nothing else.
# The columns are named here, as which(arr.ind = TRUE) names its own; the
# native function gives none.
#
# key_labels = NULL looks every key up in every element; list labels are
# then not read, and giving them is refused as a likely slip.
get_row_indices2 <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                             orders = NULL, with_keys = FALSE) {
  if (!isTRUE(with_keys) && !isFALSE(with_keys))
    stop("`with_keys` must be TRUE or FALSE", call. = FALSE)
  if (is.null(key_labels)) list_labels <- no_list_labels(missing(list_labels))
  if (with_keys && length(keys) > 0L) attr(keys, "tavrolin.with_keys") <- TRUE
  rows <- .Call("get_row_indices2", name_lists, keys, key_labels, list_labels, orders,
                PACKAGE = "tavrolin")
  # dimnames<- is primitive: the fresh matrix is named in place, not copied
  if (!is.null(rows)) dimnames(rows) <- list(NULL, c("element", "position", "key")[seq_len(ncol(rows))])
  rows
}

# What get_row_indices2(with_keys = TRUE) finds, as a data frame of one row
# per match, made by the native function in the pass that finds the rows
# (asked for by an attribute on `keys`, as with_keys is).
match_table <- function(name_lists, keys, key_labels = NULL, list_labels = names(name_lists),
                        orders = NULL) {
  if (is.null(key_labels)) list_labels <- no_list_labels(missing(list_labels))
  # An attribute cannot be set on NULL; no keys is no row either way.
  attr(keys, "tavrolin.table") <- TRUE
  .Call("get_row_indices2", name_lists, keys, key_labels, list_labels, orders,
        PACKAGE = "tavrolin")
}

no_list_labels <- function(defaulted) {
  if (!defaulted)
    stop(simpleError(paste("`list_labels` is given but `key_labels` is not: give both, or neither",
                           "to look every key up in every element"), sys.call(-1)))
  NULL
}
