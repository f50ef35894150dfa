# Sort orders. Each wrapper is one .Call into the native library; results are
# zero-based, as the library returns them (add 1 to index R vectors).

sort_newname_list <- function(names) {
  .Call("sort_newname_list", names, PACKAGE = "tavrolin")
}

sort_name_lists <- function(name_lists) {
  .Call("sort_name_lists", name_lists, PACKAGE = "tavrolin")
}
