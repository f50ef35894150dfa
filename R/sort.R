# Sort orders. Each wrapper is one .Call into the native library; results are
# zero-based, as the library returns them (add 1 to index R vectors).

sort_newname_list <- function(names) {
  .Call("sort_newname_list", names, PACKAGE = "tavrolin")
}

# The orders keep the names of `name_lists`, as lapply() would, so that
# orders[["SET_A"]] is the order of name_lists[["SET_A"]]; the native entry
# point itself returns them unnamed.
#
# index = TRUE asks the native function for the kept index by an attribute on
# `name_lists` that it reads for nothing else (setting it copies the list, not
# its elements, which the index refers to). The orders then carry the index
# as an attribute and the class "tavrolin_orders", whose print method shows
# them as plain orders.
sort_name_lists <- function(name_lists, index = FALSE) {
  if (!isTRUE(index) && !isFALSE(index))
    stop("`index` must be TRUE or FALSE", call. = FALSE)
  if (index && inherits(name_lists, "data.table")) {
    warning("no index is kept of a data.table's columns, which data.table changes in place; ",
            "the orders are made without one", call. = FALSE)
    index <- FALSE
  }
  # (anything but a list is left to the native function's error)
  if (index && is.list(name_lists)) attr(name_lists, "tavrolin.index") <- TRUE
  orders <- .Call("sort_name_lists", name_lists, PACKAGE = "tavrolin")
  names(orders) <- names(name_lists)
  # an index is not kept of a classed set whose as.character() changes its
  # text (the native function warns)
  if (index && !is.null(attr(orders, "tavrolin.index"))) class(orders) <- "tavrolin_orders"
  orders
}

print.tavrolin_orders <- function(x, ...) {
  plain <- x
  attr(plain, "tavrolin.index") <- NULL
  print(unclass(plain), ...)
  invisible(x)
}
