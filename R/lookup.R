# Lookups through sort orders. Each wrapper is one .Call into the native
# library; positions and indices are zero-based, as the library returns them.
# An order left out (NULL) is computed by the library itself, and so are the
# list labels: they default to the names of `name_lists`.

metan_binary_search_not_unique <- function(names, order = NULL, key) {
  .Call("metan_binary_search_not_unique", names, order, key, PACKAGE = "tavrolin")
}

find_old_names2 <- function(names, order = NULL, key) {
  .Call("find_old_names2", names, order, key, PACKAGE = "tavrolin")
}

# with_keys = TRUE asks the native function for a third column, the index of
# each row's key, by an attribute on `keys` that it reads for nothing else.
get_row_indices2 <- function(name_lists, keys, key_labels, list_labels = names(name_lists),
                             orders = NULL, with_keys = FALSE) {
  if (!isTRUE(with_keys) && !isFALSE(with_keys))
    stop("`with_keys` must be TRUE or FALSE", call. = FALSE)
  if (with_keys && length(keys) > 0L) attr(keys, "tavrolin.with_keys") <- TRUE
  .Call("get_row_indices2", name_lists, keys, key_labels, list_labels, orders,
        PACKAGE = "tavrolin")
}
