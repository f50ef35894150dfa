# Lookups through sort orders. Each wrapper is one .Call into the native
# library; positions and indices are zero-based, as the library returns them.

metan_binary_search_not_unique <- function(names, order, key) {
  .Call("metan_binary_search_not_unique", names, order, key, PACKAGE = "tavrolin")
}

find_old_names2 <- function(names, order, key) {
  .Call("find_old_names2", names, order, key, PACKAGE = "tavrolin")
}

get_row_indices2 <- function(name_lists, keys, key_labels, list_labels, orders) {
  .Call("get_row_indices2", name_lists, keys, key_labels, list_labels, orders,
        PACKAGE = "tavrolin")
}
