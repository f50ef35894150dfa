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

// The same for work that goes by in steps of many names: `span` names now,
// after `at` before.
inline void poll_span(long long at, long long span) {
  if (((at + span) >> 20) != (at >> 20)) R_CheckUserInterrupt();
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

// Every element sorted as an entry of its own, equal names by index, with
// scratch from `heap` (order_hashing.cpp): for names nearly all distinct.
void sort_each_own(const SEXP *p, int n, int *out, Heap *heap);

// The sort by runs (order_runs.cpp), with scratch from `heap`; false, having
// written nothing, when the strings lie too far apart for it.
bool sort_by_runs(const SEXP *p, int n, int *out, Heap *heap);

// The sort by ranks of shared strings (order_ranks.cpp). Each of the N names
// of `parts` parts (part j: len[j] strings at part[j]) has the number of its
// string, id[] in the names' order, among the D distinct strings str[]; each
// string has the rank of its name, rank[d], among the C distinct names,
// which take rank_bits bits; table finds a string's number by pointer.
struct Ranked {
  int expect;  // distinct strings expected, to size the table (0: unknown)
  int D, C, rank_bits;
  int *id;
  const SEXP *str;
  int *rank;
  // With `counted` set before rank_strings, of one part: how many names
  // each string has, counted as they are numbered, which spares
  // order_by_rank its pass of counting them.
  bool counted;
  int *per_string;
  // With `placed` set before rank_strings: where each string was first met,
  // part << 32 | its index in the part.
  bool placed;
  uint64_t *first;
  // With `each_own`: every name a string of its own (number_each_own), as
  // for names nearly all distinct; `counted` is then not kept.
  bool each_own;
};
// False, having kept nothing, once more than `most` distinct strings are
// met: the strings are not shared enough for this way.
bool rank_strings(const SEXP *const *part, const int *len, int parts, long long N, int most,
                  Ranked *r, Heap *heap);
// The stable order of the m names of a part whose string numbers are
// id[0 .. m - 1], into out, and, when `ranks` is not null, their ranks along
// it; the scratch kept from part to part (zero it and give it the heap
// before the first).
struct RankScratch {
  Heap *heap;
  uint64_t *a;
  int cap;
  int *count;
  int count_cap;
};
void order_by_rank(const Ranked &r, const int *id, int m, int *out, RankScratch *x,
                   int *ranks = nullptr);
// An estimate of the distinct strings of the N names of the parts, from a
// sample of about two thousand of them.
double distinct_strings(const SEXP *const *part, const int *len, int parts, long long N);

}  // namespace tavrolin

#endif
