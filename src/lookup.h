// Binary search through a sort order, shared by the lookup and matching
// entry points.
#ifndef TAVROLIN_LOOKUP_H
#define TAVROLIN_LOOKUP_H

#include <Rinternals.h>

#include "args.h"
#include "compare.h"

namespace tavrolin {

// A name vector seen through its order. Order values are checked as they are
// read, so a bad order is an R error at a constant cost per probe.
struct Sorted {
  const SEXP *p;
  int n;
  const int *ord;
  Arg order;
};

// Checks `names` and `order` and returns the view of one through the other.
Sorted sorted_view(SEXP names, SEXP order, Arg names_arg, Arg order_arg);

inline const char *name_at(const Sorted &s, int pos) {
  return CHAR(s.p[order_at(s.ord, pos, s.n, s.order)]);
}

// The position of the first probe that meets a name equal to `key`, or -1.
int first_hit(const Sorted &s, const char *key);

// Where first_hit stops when the names equal to the key fill positions
// first .. last: the probes depend only on where the run lies, so no name
// needs to be compared.
inline int hit_in_run(int n, int first, int last) {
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
