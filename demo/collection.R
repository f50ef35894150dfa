# The main job of tavrolin, on a made-up gene-set collection: which query
# genes stand in which sets, for each of three sub-collections, as the
# overlap step of an enrichment analysis asks. Nothing is downloaded; it
# runs in a few seconds.
#   demo("collection", package = "tavrolin", ask = FALSE)
library(tavrolin)
set.seed(1)
# Seconds per call of `expr`, over `times` calls in a row (the clock ticks
# in milliseconds).
seconds <- function(expr, times = 1) {
  e <- substitute(expr)
  env <- parent.frame()
  t0 <- proc.time()[["elapsed"]]
  for (i in seq_len(times)) eval(e, env)
  (proc.time()[["elapsed"]] - t0) / times
}

# 4,000 sets of 1 to 3,000 symbols (median about 10), drawn from 15,000
# symbols of skewed popularity, 30% of them upper case; each set belongs to
# one of three sub-collections.
pool <- unique(paste0(sample(c("Tp", "Cd", "Slc", "Znf", "Hist1h", "Mir"), 20000, TRUE),
                      sample.int(99999, 20000, TRUE)))[1:15000]
up <- runif(length(pool)) < 0.3
pool[up] <- toupper(pool[up])
weight <- 1 / seq_along(pool)^0.7
size <- pmin(3000L, pmax(1L, as.integer(round(rlnorm(4000, log(10), 1.8)))))
sets <- lapply(size, function(k) unique(sample(pool, k, TRUE, prob = weight)))
sub <- sample(c("C2", "C5", "H"), length(sets), TRUE, prob = c(0.45, 0.45, 0.1))
names(sets) <- sprintf("%s_SET%04d", sub, seq_along(sets))
cat(sprintf("collection: %d sets, %d memberships of %d symbols\n", length(sets),
            sum(lengths(sets)), length(unique(unlist(sets)))))

# 1,000 query genes, a third of them spelt in upper case, each asked under
# every sub-collection's label.
query <- sample(pool, 1000)
third <- runif(length(query)) < 1 / 3
query[third] <- toupper(query[third])
labels <- c("C2", "C5", "H")
keys <- rep(query, length(labels))
key_labels <- rep(labels, each = length(query))

# tavrolin: sort the collection once, with an index, and match: the table
# of each set, the set's own spelling of the gene, and the query gene.
t_sort <- seconds(orders <- sort_name_lists(sets, index = TRUE), 10)
t_match <- seconds(found <- match_table(sets, keys, key_labels, sub, orders), 50)

# The same in plain R: a loop over the sets with match() on lower-cased
# names, giving each set's genes found among the query genes of its label.
plain <- function() {
  out <- vector("list", length(sets))
  folded_keys <- tolower(keys)
  for (j in seq_along(sets)) {
    sel <- which(key_labels == sub[j])
    hit <- sel[!is.na(match(folded_keys[sel], tolower(sets[[j]])))]
    if (length(hit)) out[[j]] <- cbind(element = j - 1L, key = hit - 1L)
  }
  do.call(rbind, out)
}
t_plain <- seconds(base <- plain())
stopifnot(identical(cbind(found$element, found$key_index), unname(base)))

cat(sprintf("\nfound %d (set, gene) pairs: %d of the %d query genes in some set\n",
            nrow(found), length(unique(tolower(found$key))), length(query)))
print(head(found[order(found$set), c("set", "name", "key")], 8), row.names = FALSE)

cat(sprintf("\n%-48s %8s\n", "step", "ms"))
cat(sprintf("%-48s %8.1f\n", c("tavrolin: sort_name_lists(sets, index = TRUE)",
                               "tavrolin: match_table()",
                               "plain R: loop of match() over the sets"),
            1000 * c(t_sort, t_match, t_plain)), sep = "")
cat(sprintf("\nthe matching is %.0f times as fast as the plain loop; the sort is made once for any number of matchings\n",
            t_plain / t_match))
