// The whole interface of the tavrolin module: the eight exported entry points.
//
// Every index and position that crosses this interface is zero-based. The five
// SEXP-only functions are `.Call` entry points; the three with machine-level
// arguments are building blocks for native code. Nothing else is exported: the
// module is built with hidden visibility and only TAVROLIN_EXPORT is visible.
#ifndef TAVROLIN_H
#define TAVROLIN_H

#include <Rinternals.h>

#define TAVROLIN_EXPORT extern "C" __attribute__((visibility("default")))

// Ordering (order.cpp)
TAVROLIN_EXPORT SEXP sort_newname_list(SEXP names);
TAVROLIN_EXPORT SEXP sort_name_lists(SEXP name_lists);
TAVROLIN_EXPORT void metan_merge(SEXP names, int *out, int *left, int n_left,
                                 int *right, int n_right);
TAVROLIN_EXPORT void metan_mergesort(SEXP names, int *index, int lo, int hi);

// Lookup (lookup.cpp)
TAVROLIN_EXPORT SEXP metan_binary_search_unique(SEXP names, SEXP order, SEXP keys,
                                                int k);
TAVROLIN_EXPORT SEXP metan_binary_search_not_unique(SEXP names, SEXP order, SEXP key);
TAVROLIN_EXPORT SEXP find_old_names2(SEXP names, SEXP order, SEXP key);

// Labelled matching (match.cpp)
TAVROLIN_EXPORT SEXP get_row_indices2(SEXP name_lists, SEXP keys, SEXP key_labels,
                                      SEXP list_labels, SEXP orders);

#endif
