// Binary searches through a sort order, and all entries equal to a name.
#include "lookup.h"

#include "tavrolin.h"

namespace tavrolin {

Sorted sorted_view(SEXP names, SEXP order, Arg names_arg, Arg order_arg, const char *hint) {
  int n = need_names(names, names_arg);
  need_order(order, n, order_arg, names_arg);
  return Sorted{STRING_PTR_RO(names), n, INTEGER(order), order_arg, names_arg, hint};
}

void order_wrong(const Sorted &s) {
  int prev = -1;
  for (int pos = 0; pos < s.n; ++pos) {
    int v = order_at(s.ord, pos, s.n, s.order);
    if (pos > 0) {
      int c = name_cmp(CHAR(s.p[prev]), CHAR(s.p[v]));
      if (c > 0 || (c == 0 && prev >= v)) order_broken(s, pos - 1);
    }
    prev = v;
    if ((pos & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
  }
  // Whoever called found something wrong; the order still cannot be used.
  arg_error(s.order, "is not the sort order of its names");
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

const char kOrderHint[] = "pass the order that sort_newname_list() gives, or leave `order` out";

// key[1] taken as character; the result must be protected by the caller.
// Further elements are not searched, and R warns where it drops elements
// like that (seq_len(1:2)), so the lookups do too.
SEXP first_key(SEXP key) {
  SEXP kx = PROTECT(as_names(key, arg("key")));
  if (LENGTH(kx) < 1)
    arg_error(arg("key"), TYPEOF(key) == NILSXP ? "must hold at least one name, not NULL"
                                                : "must hold at least one name");
  if (LENGTH(kx) > 1) Rf_warning("only the first element of `key` is searched");
  UNPROTECT(1);
  return kx;
}

// The run of names equal to `key` around the first hit, or false. The
// widening reads the names next to the run and the order values inside it:
// a name before the run that sorts after the key, one after it that sorts
// before it, or equal names out of index order, mean that the order does not
// sort the names, and the run would not be what the caller asked for.
bool equal_run(const Sorted &s, const char *key, int *first, int *last) {
  int mid = first_hit(s, key);
  if (mid < 0) return false;
  int f = mid, l = mid;
  while (f > 0) {
    int c = name_cmp(key, name_at(s, f - 1));
    if (c > 0) break;
    if (c < 0) order_wrong(s);
    --f;
  }
  while (l < s.n - 1) {
    int c = name_cmp(key, name_at(s, l + 1));
    if (c < 0) break;
    if (c > 0) order_wrong(s);
    ++l;
  }
  // Every value of the run was checked when the run was widened.
  for (int i = f; i < l; ++i)
    if (s.ord[i] >= s.ord[i + 1]) order_wrong(s);
  *first = f;
  *last = l;
  return true;
}

// Without an order, the names are read once: the run of names equal to the
// key starts after all the names that sort before it, which is where it lies
// in the sort order. Cheaper than sorting, and nothing to get wrong.
struct Scan {
  int less, equal;
  int lo, hi;  // the first and last index of an equal name
};

Scan scan_names(SEXP names, const char *key) {
  const SEXP *p = STRING_PTR_RO(names);
  int n = LENGTH(names);
  uint64_t kh = folded_head(key, (int)strlen(key));
  Scan r{0, 0, -1, -1};
  const int ahead = 16;
  for (int i = 0; i < n; ++i) {
    if (i + ahead < n) prefetch_text(p[i + ahead]);
    int c = -head_cmp(head_of(p[i]), p[i], kh, key);  // the key against the name
    if (c > 0) {
      ++r.less;
    } else if (c == 0) {
      if (r.equal++ == 0) r.lo = i;
      r.hi = i;
    }
    if ((i & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
  }
  return r;
}

bool no_order(SEXP order) { return TYPEOF(order) == NILSXP; }

// The arguments of a lookup checked: with an order, the view of the names
// through it; without one, the names alone, which are then scanned.
Sorted lookup_view(SEXP names, SEXP order) {
  if (no_order(order)) {
    need_names(names, arg("names"));
    return Sorted{};
  }
  return sorted_view(names, order, arg("names"), arg("order"), kOrderHint);
}

}  // namespace

}  // namespace tavrolin

using namespace tavrolin;

SEXP metan_binary_search_unique(SEXP names, SEXP order, SEXP keys, int k) {
  Sorted s = lookup_view(names, order);
  SEXP kx = PROTECT(as_names(keys, arg("keys")));
  if (k < 0 || k >= LENGTH(kx)) arg_error(arg("k"), "must index `keys`");
  const char *key = CHAR(STRING_ELT(kx, k));
  int pos;
  if (no_order(order)) {
    Scan r = scan_names(names, key);
    pos = r.equal ? hit_in_run(LENGTH(names), r.less, r.less + r.equal - 1) : -1;
  } else {
    pos = first_hit(s, key);
  }
  UNPROTECT(1);
  return pos < 0 ? R_NilValue : Rf_ScalarInteger(pos);
}

SEXP metan_binary_search_not_unique(SEXP names, SEXP order, SEXP key) {
  Sorted s = lookup_view(names, order);
  SEXP kx = PROTECT(first_key(key));
  const char *text = CHAR(STRING_ELT(kx, 0));
  int first, last;
  bool found;
  if (no_order(order)) {
    Scan r = scan_names(names, text);
    found = r.equal > 0;
    first = r.less;
    last = r.less + r.equal - 1;
  } else {
    found = equal_run(s, text, &first, &last);
  }
  UNPROTECT(1);
  if (!found) return R_NilValue;
  SEXP res = PROTECT(Rf_allocVector(INTSXP, 2));
  INTEGER(res)[0] = first;
  INTEGER(res)[1] = last;
  UNPROTECT(1);
  return res;
}

// The run's positions mapped to indices. A stable sort from the identity
// leaves equal names in ascending index order, so the indices come out
// ascending; equal_run has checked that they do.
SEXP find_old_names2(SEXP names, SEXP order, SEXP key) {
  Sorted s = lookup_view(names, order);
  SEXP kx = PROTECT(first_key(key));
  const char *text = CHAR(STRING_ELT(kx, 0));
  SEXP res;
  if (no_order(order)) {
    Scan r = scan_names(names, text);
    if (r.equal == 0) {
      UNPROTECT(1);
      return R_NilValue;
    }
    res = PROTECT(Rf_allocVector(INTSXP, r.equal));
    int *out = INTEGER(res);
    const SEXP *p = STRING_PTR_RO(names);
    for (int i = r.lo, o = 0; i <= r.hi; ++i)
      if (name_cmp(text, CHAR(p[i])) == 0) out[o++] = i;
  } else {
    int first, last;
    if (!equal_run(s, text, &first, &last)) {
      UNPROTECT(1);
      return R_NilValue;
    }
    res = PROTECT(Rf_allocVector(INTSXP, last - first + 1));
    int *out = INTEGER(res);
    for (int i = first; i <= last; ++i) out[i - first] = s.ord[i];
  }
  UNPROTECT(2);
  return res;
}
