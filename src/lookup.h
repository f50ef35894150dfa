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
// shows that the order cannot sort the names.
struct Sorted {
  const SEXP *p;
  int n;
  const int *ord;
  Arg order, names;
  const char *hint;  // what to pass instead of an order found wrong
};

// Checks `names` and `order` and returns the view of one through the other.
Sorted sorted_view(SEXP names, SEXP order, Arg names_arg, Arg order_arg, const char *hint);

inline const char *name_at(const Sorted &s, int pos) {
  return CHAR(s.p[order_at(s.ord, pos, s.n, s.order)]);
}

// The elements at positions pos and pos + 1 of the order are out of sorted
// sequence: an error naming the order.
[[noreturn]] inline void order_broken(const Sorted &s, int pos) {
  not_sort_order(s.order, s.names, pos, s.ord, s.hint);
}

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
