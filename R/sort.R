# Sort orders. Each wrapper is one .Call into the native library; results are
# zero-based, as the library returns them (add 1 to index R vectors).

sort_newname_list <- function(names) {
  .Call("sort_newname_list", names, PACKAGE = "tavrolin")
}

# The orders keep the names of `name_lists`, as lapply() would, so that
# orders[["SET_A"]] is the order of name_lists[["SET_A"]]; the native entry
# point itself returns them unnamed.
sort_name_lists <- function(name_lists) {
  orders <- .Call("sort_name_lists", name_lists, PACKAGE = "tavrolin")
  names(orders) <- names(name_lists)
  orders
}
