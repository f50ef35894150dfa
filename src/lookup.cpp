// Binary searches through a sort order, and all entries equal to a name.
#include "lookup.h"

#include "tavrolin.h"

namespace tavrolin {

Sorted sorted_view(SEXP names, SEXP order, Arg names_arg, Arg order_arg) {
  int n = need_strings(names, names_arg);
  need_order(order, n, order_arg, names_arg);
  return Sorted{STRING_PTR_RO(names), n, INTEGER(order), order_arg};
}

int first_hit(const Sorted &s, const char *key) {
  int lo = 0, hi = s.n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = name_cmp(key, name_at(s, mid));
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

namespace {

// The text of key[1], which must exist.
const char *first_key(SEXP key) {
  if (need_strings(key, arg("key")) < 1)
    arg_error(arg("key"), "must hold at least one name");
  return CHAR(STRING_ELT(key, 0));
}

// The run of names equal to `key` around the first hit, or false.
bool equal_run(const Sorted &s, const char *key, int *first, int *last) {
  int mid = first_hit(s, key);
  if (mid < 0) return false;
  int f = mid, l = mid;
  while (f > 0 && name_cmp(key, name_at(s, f - 1)) == 0) --f;
  while (l < s.n - 1 && name_cmp(key, name_at(s, l + 1)) == 0) ++l;
  *first = f;
  *last = l;
  return true;
}

}  // namespace

}  // namespace tavrolin

using namespace tavrolin;

SEXP metan_binary_search_unique(SEXP names, SEXP order, SEXP keys, int k) {
  Sorted s = sorted_view(names, order, arg("names"), arg("order"));
  SEXP kx = PROTECT(as_names(keys, arg("keys")));
  if (k < 0 || k >= LENGTH(kx)) {
    UNPROTECT(1);
    arg_error(arg("k"), "must index `keys`");
  }
  int pos = first_hit(s, CHAR(STRING_ELT(kx, k)));
  UNPROTECT(1);
  return pos < 0 ? R_NilValue : Rf_ScalarInteger(pos);
}

SEXP metan_binary_search_not_unique(SEXP names, SEXP order, SEXP key) {
  Sorted s = sorted_view(names, order, arg("names"), arg("order"));
  int first, last;
  if (!equal_run(s, first_key(key), &first, &last)) return R_NilValue;
  SEXP res = PROTECT(Rf_allocVector(INTSXP, 2));
  INTEGER(res)[0] = first;
  INTEGER(res)[1] = last;
  UNPROTECT(1);
  return res;
}

// The run's positions mapped to indices. A stable sort from the identity
// leaves equal names in ascending index order, so the indices come out
// ascending.
SEXP find_old_names2(SEXP names, SEXP order, SEXP key) {
  Sorted s = sorted_view(names, order, arg("names"), arg("order"));
  int first, last;
  if (!equal_run(s, first_key(key), &first, &last)) return R_NilValue;
  SEXP res = PROTECT(Rf_allocVector(INTSXP, last - first + 1));
  int *r = INTEGER(res);
  // Every value of the run was checked when the run was widened.
  for (int i = first; i <= last; ++i) r[i - first] = s.ord[i];
  UNPROTECT(1);
  return res;
}
