// Binary search through a sort order, shared by the lookup and matching
// entry points.
#ifndef TAVROLIN_LOOKUP_H
#define TAVROLIN_LOOKUP_H

#include <Rinternals.h>

#include "args.h"
#include "compare.h"

namespace tavrolin {

// A name vector seen through its order. Order values are checked as they are
// read, so a bad order is an R error at a constant cost per probe; what the
// lookups read beyond that is checked against the order as well, as far as it
// shows that the order cannot sort the names. Any of these errors is
// order_wrong's.
struct Sorted {
  const SEXP *p;
  int n;
  const int *ord;
  Arg order, names;
  const char *hint;  // what to pass instead of an order found wrong
};

// Checks `names` and `order` and returns the view of one through the other.
Sorted sorted_view(SEXP names, SEXP order, Arg names_arg, Arg order_arg, const char *hint);

// The elements at positions pos and pos + 1 of the order are out of sorted
// sequence: an error naming the order.
[[noreturn]] inline void order_broken(const Sorted &s, int pos) {
  not_sort_order(s.order, s.names, pos, s.ord, s.hint);
}

// The order has been found not to sort the names, by whatever way read it:
// the error names the first thing wrong with it from its start (a value out
// of range, or two neighbours out of sorted order), as the walk's check
// finds it, so that it does not depend on the way that found it.
[[noreturn]] void order_wrong(const Sorted &s);

// The value at `pos`, which must lie in range.
inline int value_at(const Sorted &s, int pos) {
  int v = s.ord[pos];
  if ((unsigned)v >= (unsigned)s.n) order_wrong(s);
  return v;
}

inline const char *name_at(const Sorted &s, int pos) { return CHAR(s.p[value_at(s, pos)]); }

// The position of the first probe that meets a name equal to `key`, or -1.
int first_hit(const Sorted &s, const char *key);

// Where first_hit stops when the names equal to the key fill positions
// first .. last: the probes depend only on where the run lies, so no name
// needs to be compared.
inline int hit_in_run(int n, int first, int last) {
  if (first == last) return first;  // the search cannot stop anywhere else
  int lo = 0, hi = n - 1;
  for (;;) {
    int mid = lo + (hi - lo) / 2;
    if (mid < first)
      lo = mid + 1;
    else if (mid > last)
      hi = mid - 1;
    else
      return mid;
  }
}

}  // namespace tavrolin

#endif
