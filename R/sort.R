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
# as an attribute and the class "tavrolin_orders", whose print method says
# what they hold and shows the first few.
sort_name_lists <- function(name_lists, index = FALSE) {
  if (!isTRUE(index) && !isFALSE(index))
    stop("`index` must be TRUE or FALSE", call. = FALSE)
  if (index && inherits(name_lists, "data.frame")) {
    warning(sprintf("no index is kept of a %s's columns, which data.table's set() and := write in place; ",
                    if (inherits(name_lists, "data.table")) "data.table" else "data frame"),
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

# Kept orders subset (orders[i], for any i that subsets a list) are kept
# orders still: they keep the index, and say which of its sets each of
# theirs is (the attribute tavrolin.at, zero-based), so that a matching of
# sets[i] through them reads the index, not copied. An i that names or
# reaches past what the orders hold gives plain orders, with NULL there.
`[.tavrolin_orders` <- function(x, i) {
  if (missing(i)) return(x)
  plain <- unclass(x)
  index <- attr(plain, "tavrolin.index")
  at <- attr(plain, "tavrolin.at")
  for (a in c("tavrolin.index", "tavrolin.at", "tavrolin.combined")) attr(plain, a) <- NULL
  sub <- plain[i]
  if (is.null(index)) return(structure(sub, class = "tavrolin_orders", tavrolin.combined = TRUE))
  place <- if (is.null(at)) seq_along(plain) - 1L else at
  names(place) <- names(plain)
  place <- place[i]
  if (anyNA(place)) return(sub)
  structure(sub, tavrolin.index = index, tavrolin.at = unname(place), class = "tavrolin_orders")
}

# c() of kept orders keeps no index: the orders it gives match as plain
# orders, and print so.
c.tavrolin_orders <- function(...) {
  res <- NextMethod()
  if (!is.list(res)) return(res)
  structure(res, class = "tavrolin_orders", tavrolin.combined = TRUE)
}

# What the kept orders hold, whether their index is still kept, and the
# first `n` orders, each up to its first ten positions; unclass() prints
# them all. The native matching says what it can reach of the index (asked
# for as match_table() asks for its table: see asking()).
print.tavrolin_orders <- function(x, ..., n = 5L) {
  plain <- unclass(x)
  for (a in c("tavrolin.index", "tavrolin.at", "tavrolin.combined")) attr(plain, a) <- NULL
  kept <- .Call("get_row_indices2", NULL, asking(NULL, "describe"), NULL, NULL, x, PACKAGE = "tavrolin")
  count <- function(v) format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  of <- function(v, what) sprintf("%s %s%s", count(v), what, if (v == 1) "" else "s")
  cat(sprintf("<tavrolin_orders> %s of %s", of(length(plain), "order"), of(sum(lengths(plain)), "name")))
  if (!is.null(kept) && !is.null(attr(x, "tavrolin.at"))) {
    cat(sprintf(", taken from kept orders of %s, through their index of %s\n", of(kept[1], "set"),
                of(kept[3], "distinct name")))
  } else if (!is.null(kept)) {
    cat(sprintf(", with an index of %s\n", of(kept[3], "distinct name")))
  } else if (!is.null(attr(x, "tavrolin.index"))) {
    cat("\n# their index is gone (read back from a file, or kept after R found them unused):",
        "they match as plain orders; sort the list again with `index = TRUE` to keep one\n")
  } else if (isTRUE(attr(x, "tavrolin.combined"))) {
    cat(", without an index: c() of kept orders keeps none, and they match as plain orders\n")
  } else {
    cat(", without an index\n")
  }
  shown <- seq_len(min(n, length(plain)))
  labels <- names(plain)
  labels <- if (is.null(labels)) sprintf("[[%d]]", shown) else sprintf("$%s", labels[shown])
  for (i in shown) {
    o <- plain[[i]]
    head <- paste(o[seq_len(min(10L, length(o)))], collapse = " ")
    cat(sprintf(" %s: int [1:%d] %s%s\n", labels[i], length(o), head, if (length(o) > 10L) " ..." else ""))
  }
  if (length(plain) > length(shown))
    cat(sprintf("# %s more; unclass() prints every order\n", count(length(plain) - length(shown))))
  invisible(x)
}
