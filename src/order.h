// The sort of one name vector, in the way that order.cpp chooses for it,
// and what those ways share. Each way is given the vector's strings and
// writes their stable order, the indices of the names in sorted order, equal
// names in ascending index order.
#ifndef TAVROLIN_ORDER_H
#define TAVROLIN_ORDER_H

#include "compare.h"
#include "scratch.h"

namespace tavrolin {

// Up to this length a vector is sorted by order_small.
const int kSmall = 64;

// How far ahead the loops over a vector ask for memory they will touch: the
// strings of a long vector lie all over R's heap, and waiting for each one in
// turn is most of the cost of a sort.
const int kAhead = 16;

inline void poll_interrupt(int i) {
  if ((i & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
}

// Writes the stable order of the first n elements of the character vector x
// into out[0 .. n-1]. Long vectors take their scratch from the process heap
// and give it back before returning (scratch.h); short ones from
// R_alloc.
void order_strings(SEXP x, int n, int *out);

// The stable order of the n strings p[0 .. n - 1], as order_strings gives
// that of a vector, with scratch from `heap` (non-null) for all but the
// shortest (order.cpp).
void order_pointers(const SEXP *p, int n, int *out, Heap *heap);

// A vector of at most kSmall names (order_short.cpp).
void order_small(const SEXP *p, int n, int *out);

// The sort by hashing (order_hashing.cpp), with scratch from `heap`, or from
// R's transient allocator when heap is null.
void sort_by_hashing(const SEXP *p, int n, int *out, Heap *heap);

// The sort by runs (order_runs.cpp), with scratch from `heap`; false, having
// written nothing, when the strings lie too far apart for it.
bool sort_by_runs(const SEXP *p, int n, int *out, Heap *heap);

}  // namespace tavrolin

#endif
