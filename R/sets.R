# The workflow around the matching: a GMT file read, the distinct names of a
# vector, the sets in a universe, and the over-representation test, each
# name counted once however it is spelled. The counting is native, asked of
# get_row_indices2 as the other answers are (see asking()); the statistics
# are R's own phyper() and p.adjust().

# The file's bytes are read here, through R's connections (gzfile() reads
# plain and gzip-, bzip2- or xz-compressed files alike), in chunks of 16 MiB
# (the option tavrolin.gmt_chunk, for the tests, sets another size); the
# native function makes the sets from them.
read_gmt <- function(file) {
  con <- gmt_connection(file)
  if (!isOpen(con)) {
    open(con, "rb")
    on.exit(close(con))
  }
  # A plain file is read in one piece of its size, which readBin() then
  # gives as it is, not copied into a shorter vector.
  size <- if (is.character(file)) file.size(path.expand(file)) else 0
  chunk <- getOption("tavrolin.gmt_chunk", as.integer(min(max(size, 16777216), 2^31 - 1)))
  chunks <- list()
  repeat {
    bytes <- readBin(con, "raw", chunk)
    if (length(bytes) == 0L) break
    chunks[[length(chunks) + 1L]] <- bytes
  }
  sets <- .Call("get_row_indices2", NULL, asking(chunks, "gmt"), NULL, NULL, NULL,
                PACKAGE = "tavrolin")
  rm(chunks)
  set_names <- names(sets)
  twice <- unique(set_names[duplicated(set_names)])
  if (length(twice))
    warning(sprintf("%s set name%s used more than once, each set kept: %s%s", length(twice),
                    if (length(twice) == 1L) " is" else "s are",
                    paste0("\"", utils::head(twice, 5L), "\"", collapse = ", "),
                    if (length(twice) > 5L) ", ..." else ""), call. = FALSE)
  sets
}

# A path, opened as gzfile() opens it, or a connection as it is.
gmt_connection <- function(file) {
  if (inherits(file, "connection")) return(file)
  if (!is.character(file) || length(file) != 1L || is.na(file))
    stop("`file` must be the path of a GMT file, a single string, or a connection", call. = FALSE)
  path <- path.expand(file)
  if (!file.exists(path)) stop(sprintf("`file` does not exist: \"%s\"", file), call. = FALSE)
  if (dir.exists(path)) stop(sprintf("`file` is a directory, not a GMT file: \"%s\"", file), call. = FALSE)
  gzfile(path)
}

unique_names <- function(x) {
  .Call("get_row_indices2", NULL, asking(x, "unique"), NULL, NULL, NULL, PACKAGE = "tavrolin")
}

match_sets <- function(name_lists, universe, min_size = 1L, max_size = Inf, orders = NULL) {
  if (missing(universe) || is.null(universe))
    stop("`universe` must be given: the names the sets are matched in, such as the genes of the data",
         call. = FALSE)
  sizes <- sizes_checked(min_size, max_size)
  ask <- structure(list(universe, sizes), tavrolin.ask = "sets")
  .Call("get_row_indices2", name_lists, ask, NULL, NULL, orders, PACKAGE = "tavrolin")
}

# min_size and max_size as one double vector, each a number (max_size may be
# Inf).
sizes_checked <- function(min_size, max_size) {
  one_number <- function(x, what) {
    if (!is.numeric(x) || length(x) != 1L || is.na(x))
      stop(sprintf("`%s` must be a single number, not %s", what,
                   if (is.null(x)) "NULL" else if (length(x) != 1L) sprintf("a vector of length %d", length(x))
                   else if (is.na(x)) "NA" else sprintf("a %s", class(x)[1])), call. = FALSE)
    as.double(x)
  }
  c(one_number(min_size, "min_size"), one_number(max_size, "max_size"))
}

match_enrichment <- function(name_lists, queries, universe = NULL, min_size = 1L, max_size = Inf,
                             orders = NULL, members = FALSE) {
  if (!isTRUE(members) && !isFALSE(members))
    stop("`members` must be TRUE or FALSE", call. = FALSE)
  sizes <- sizes_checked(min_size, max_size)
  one <- !is.list(queries) || is.object(queries)
  if (one) queries <- list(queries)
  ask <- structure(list(queries, universe, sizes), tavrolin.ask = "enrichment")
  counts <- .Call("get_row_indices2", name_lists, ask, NULL, NULL, orders, PACKAGE = "tavrolin")
  # The universe's size, each set's and query's, the (set, query) pairs
  # tested that share a name, query by query and set by set, and each pair's
  # (set size, overlap, query size) triple, of which the rows share few: the
  # p-value is phyper()'s of the triple, asked once a triple.
  N <- counts[[1]]
  size <- counts[[2]]
  j <- counts[[4]]
  q <- counts[[5]]
  k <- counts[[6]]
  t <- counts[[7]]
  tm <- counts[[8]]
  p_triple <- stats::phyper(counts[[9]] - 1L, tm, N - tm, counts[[10]], lower.tail = FALSE)
  # By query and then p-value: a stable order, which leaves ties in set
  # order. The triples' ranks stand for their p-values, equal p-values
  # ranked alike.
  o <- order(q, rank(p_triple, na.last = "keep", ties.method = "min")[t], method = "radix")
  q <- q[o]
  t <- t[o]
  p <- p_triple[t]
  # Benjamini-Hochberg over every set tested for the query, those of no
  # overlap counted at p = 1: p.adjust(p, "BH", n = number tested), its
  # arithmetic step for step (n / i * p, cummin() from the largest p down,
  # pmin() with 1) on each query's p-values, which are in order already, so
  # that the two orders p.adjust() would find (most of its time) are not
  # found again. The tests hold it to p.adjust() itself.
  p_adjust <- numeric(length(p))
  n_tested <- sum(size >= sizes[1] & size <= sizes[2])
  per <- tabulate(q, length(queries))
  end <- cumsum(per)
  for (x in which(per > 0L)) {
    at <- (end[x] - per[x] + 1L):end[x]
    p_adjust[at] <- pmin(1, rev(cummin(rev(n_tested / seq_len(per[x]) * p[at]))))
  }
  set_names <- names(name_lists)
  if (is.null(set_names)) set_names <- seq_along(size)
  query_names <- names(queries)
  if (is.null(query_names)) query_names <- seq_along(queries)
  j <- j[o]
  m <- tm[t]
  n <- counts[[10]][t]
  res <- list(query = query_names[q], set = set_names[j], size = m, overlap = k[o], query_size = n,
              universe_size = rep.int(N, length(o)), expected = as.double(m) * n / N, p_value = p,
              p_adjust = p_adjust)
  if (members) res$members <- overlap_members(name_lists, queries, universe, orders, q, j)
  structure(res, class = "data.frame", row.names = c(NA_integer_, -length(o)))
}

# The names that each row's set and query share, as the set spells them:
# the query's distinct names in the universe, matched against the sets.
overlap_members <- function(name_lists, queries, universe, orders, q, j) {
  got <- vector("list", length(q))
  for (x in unique(q)) {
    keys <- unique_names(queries[[x]])
    keys <- keys[if (is.null(universe)) match_found(name_lists, keys, orders = orders)
                 else match_found(list(universe), keys)]
    tab <- match_table(name_lists, keys, orders = orders)
    by_set <- split(tab$name, factor(tab$element + 1L, levels = seq_along(name_lists)))
    rows <- which(q == x)
    got[rows] <- by_set[j[rows]]
  }
  unname(got)
}
