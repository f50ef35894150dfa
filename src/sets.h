// What the R functions ask of get_row_indices2 besides its matching: the
// distinct names of a vector (match_labels.cpp), and the sets in a universe
// and the enrichment's counts (match_sets.cpp).
#ifndef TAVROLIN_SETS_H
#define TAVROLIN_SETS_H

#include <Rinternals.h>

namespace tavrolin {

// x, taken as character, without each name equal to an earlier one: the
// first spelling of each name, in order.
SEXP unique_names_of(SEXP x);

// For match_sets() (`enrichment` false), the ask list holds the universe and
// c(min_size, max_size): the list of each set's entries of the universe,
// its sets with fewer or more left out. For match_enrichment(), it holds the
// list of queries, the universe (or NULL) and c(min_size, max_size):
// list(universe size, set sizes, query sizes, and for each set tested that
// shares a name with a query, by query and then by set, the set, the query
// (both one-based), the names they share and the row's (set size, names
// shared, query size) triple, one-based; then the triples' three columns),
// each name counted once.
// Through `orders`' index where it describes the call.
SEXP sets_asked(SEXP name_lists, SEXP ask, bool enrichment, SEXP orders);

}  // namespace tavrolin

#endif
