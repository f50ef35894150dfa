# A gene-set collection as users pass it to the labelled matching, made up
# here so that no outside data set is needed: about 23,000 sets of heavy-
# tailed sizes (median 6, a few over 10,000), 2.1 million memberships drawn
# from some 20,000 symbols of skewed popularity, 30% of the symbols upper
# case, so that each symbol stands in about a hundred sets and the names of
# all sets share one CHARSXP per symbol; one set in fifty holds a gene
# twice, in two spellings. Each set belongs to one of three
# sub-collections, and each has a name of its own: the two ways a set is
# labelled. Sourced by run.R; `collection()` and the two tasks are what it
# uses.

# Symbols shaped like gene symbols, 30% of them upper-cased; `weight` is
# each symbol's popularity, a power law over its rank.
collection_pool <- function(n = 20000) {
  stems <- c("ABC", "Tp", "Mir", "Linc", "Slc", "Cd", "Znf", "Olfr", "Hist1h", "Rps", "Kif",
             "Atp", "Col", "Il", "Tmem", "Fam", "Zfp", "Ccdc", "Gm", "Ptpr")
  sym <- character(0)
  while (length(sym) < n)
    sym <- unique(c(sym, paste0(sample(stems, n, TRUE), sample.int(999L, n, TRUE),
                                sample(c("", "", "", "a", "b", "-as1"), n, TRUE))))
  sym <- sym[seq_len(n)]
  up <- runif(n) < 0.3
  sym[up] <- toupper(sym[up])
  list(symbol = sym, weight = 1 / seq_len(n)^0.7)
}

# `k` distinct symbols drawn by popularity: by drawing with repeats and
# keeping the first of each while there are few, by the smallest of
# exponential keys over the whole pool (which draws without repeats, each
# time by weight) when there are many.
draw_symbols <- function(pool, k) {
  n <- length(pool$symbol)
  if (k > n / 20) {
    key <- rexp(n) / pool$weight
    return(pool$symbol[order(key)[seq_len(k)]])
  }
  got <- integer(0)
  while (length(got) < k)
    got <- unique(c(got, sample.int(n, 2 * k, TRUE, prob = pool$weight)))
  pool$symbol[got[seq_len(k)]]
}

# One set in fifty holds one of its genes twice, in two spellings, as sets
# merged from two sources do.
collection <- function(sets = 23000, pool = collection_pool()) {
  size <- pmin(20000L, pmax(1L, as.integer(round(rlnorm(sets, log(6), 2.35)))))
  sub <- sample(c("C2", "C5", "H"), sets, TRUE, prob = c(0.45, 0.45, 0.1))
  name <- sprintf("%s_SET%05d", sub, seq_len(sets))
  drawn <- lapply(size, function(k) draw_symbols(pool, k))
  twice <- which(runif(sets) < 0.02)
  drawn[twice] <- lapply(drawn[twice], function(s) {
    g <- s[sample.int(length(s), 1)]
    other <- if (g == toupper(g)) tolower(g) else toupper(g)
    append(s, other, after = sample.int(length(s) + 1L, 1) - 1L)
  })
  list(sets = setNames(drawn, name), sub = sub, pool = pool)
}

upper_third <- function(x) {
  up <- runif(length(x)) < 1 / 3
  x[up] <- toupper(x[up])
  x
}

# The overlap step of an enrichment analysis: which query gene stands in
# which set. Each of `genes` query genes, a third upper-cased, is asked
# under every sub-collection's label.
overlap_task <- function(col, genes = 2000) {
  labels <- sort(unique(col$sub))
  q <- upper_third(sample(col$pool$symbol, genes))
  list(keys = rep(q, length(labels)), key_labels = rep(labels, each = genes),
       list_labels = col$sub)
}

# Lookups of (set, gene) pairs, each set labelled by its own name: half of
# the genes are members of their set, half drawn from the whole pool, and a
# third of them are upper-cased.
lookup_task <- function(col, queries = 200000) {
  s <- sample.int(length(col$sets), queries, TRUE)
  member <- runif(queries) < 0.5
  genes <- sample(col$pool$symbol, queries, TRUE)
  sizes <- lengths(col$sets)[s[member]]
  genes[member] <- mapply(function(set, i) set[i], col$sets[s[member]],
                          as.integer(ceiling(runif(sum(member)) * sizes)), USE.NAMES = FALSE)
  list(keys = upper_third(genes), key_labels = names(col$sets)[s],
       list_labels = names(col$sets))
}
