// The pairwise matching design, for the benchmarks only: every list label is
// compared with every key label, and each equal pair costs one binary search
// in the element's order, whose hit comes back as a new R integer.
// `pairwise_rows` grows its pair buffers by doubling; `literal_rows` grows
// them by a fixed 300 entries and keeps every old buffer until the call
// returns, as a first design did. No argument is checked: the benchmarks pass
// well-formed input.
#include <string.h>

#include <Rinternals.h>

namespace {

int fold(unsigned char c) { return (unsigned)(c - 'A') < 26u ? c + 32 : c; }

int cmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    int x = fold((unsigned char)*a), y = fold((unsigned char)*b);
    if (x != y) return x - y;
    if (!x) return 0;
  }
}

// The single-hit search, returning its position as a new R integer or NULL.
SEXP search(SEXP names, const int *ord, const char *key) {
  int lo = 0, hi = LENGTH(names) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = cmp(key, CHAR(STRING_ELT(names, ord[mid])));
    if (c == 0) return Rf_ScalarInteger(mid);
    if (c < 0) hi = mid - 1; else lo = mid + 1;
  }
  return R_NilValue;
}

SEXP rows(SEXP name_lists, SEXP keys, SEXP key_labels, SEXP list_labels, SEXP orders,
          bool fixed_growth) {
  int L = LENGTH(name_lists), K = LENGTH(keys);
  int cap = 300, count = 0;
  int *lj = (int *)R_alloc(cap, sizeof(int)), *lp = (int *)R_alloc(cap, sizeof(int));
  for (int j = 0; j < L; ++j) {
    const char *ll = CHAR(STRING_ELT(list_labels, j));
    SEXP names = VECTOR_ELT(name_lists, j);
    const int *ord = INTEGER(VECTOR_ELT(orders, j));
    for (int k = 0; k < K; ++k) {
      if (cmp(ll, CHAR(STRING_ELT(key_labels, k))) != 0) continue;
      SEXP hit = search(names, ord, CHAR(STRING_ELT(keys, k)));
      if (hit == R_NilValue) continue;
      PROTECT(hit);
      int pos = INTEGER(hit)[0];
      UNPROTECT(1);
      if (count == cap) {
        int grown = fixed_growth ? cap + 300 : 2 * cap;
        int *nj = (int *)R_alloc(grown, sizeof(int)), *np = (int *)R_alloc(grown, sizeof(int));
        memcpy(nj, lj, sizeof(int) * count);
        memcpy(np, lp, sizeof(int) * count);
        lj = nj; lp = np; cap = grown;
      }
      lj[count] = j;
      lp[count++] = pos;
    }
  }
  if (count == 0) return R_NilValue;
  SEXP res = PROTECT(Rf_allocMatrix(INTSXP, count, 2));
  memcpy(INTEGER(res), lj, sizeof(int) * count);
  memcpy(INTEGER(res) + count, lp, sizeof(int) * count);
  UNPROTECT(1);
  return res;
}

}  // namespace

extern "C" SEXP literal_rows(SEXP a, SEXP b, SEXP c, SEXP d, SEXP e) {
  return rows(a, b, c, d, e, true);
}
extern "C" SEXP pairwise_rows(SEXP a, SEXP b, SEXP c, SEXP d, SEXP e) {
  return rows(a, b, c, d, e, false);
}

// The bytes of the index that sort_name_lists(index = TRUE) keeps with the
// orders `o`: every vector of its list, the value of the weak reference that
// its external pointer holds in an environment (the references to the names
// and orders included, 8 bytes an element each), the arrays that the list's
// external pointer holds in the process heap (as its sizes say), and the
// vectors of what a matching kept of its list labels. The list and orders
// that the last matching checked are the caller's own, only referred to:
// not counted. The benchmarks' own reading of the package's layout; NA
// without an index.
namespace {

enum { kData = 3, kSizes = 4, kCheckedLists = 6, kCheckedOrders = 7, kLabels = 8, kViewLists = 9,
       kViewOrders = 10 };
const int kArrayBytes = 6;  // in kSizes

double vector_bytes(SEXP x) {
  if (x == R_NilValue || TYPEOF(x) == EXTPTRSXP) return 0;
  double elt = TYPEOF(x) == INTSXP ? 4 : TYPEOF(x) == RAWSXP ? 1 : 8;
  return (double)XLENGTH(x) * elt;
}

}  // namespace

extern "C" SEXP index_bytes(SEXP o) {
  SEXP p = Rf_getAttrib(o, Rf_install("tavrolin.index"));
  if (TYPEOF(p) != EXTPTRSXP || TYPEOF(R_ExternalPtrProtected(p)) != ENVSXP)
    return Rf_ScalarReal(NA_REAL);
  SEXP w = Rf_findVarInFrame(R_ExternalPtrProtected(p), Rf_install("tavrolin_index"));
  if (TYPEOF(w) != WEAKREFSXP) return Rf_ScalarReal(NA_REAL);
  SEXP v = R_WeakRefValue(w);
  if (TYPEOF(v) != VECSXP) return Rf_ScalarReal(NA_REAL);
  double bytes = 0;
  for (R_xlen_t i = 0; i < XLENGTH(v); ++i) {
    SEXP x = VECTOR_ELT(v, i);
    if (i == kCheckedLists || i == kCheckedOrders || i == kViewLists || i == kViewOrders) continue;
    if (i == kLabels && TYPEOF(x) == VECSXP) {
      for (R_xlen_t k = 0; k < XLENGTH(x); ++k) bytes += vector_bytes(VECTOR_ELT(x, k));
      continue;
    }
    if (i == kSizes && TYPEOF(x) == REALSXP && XLENGTH(x) > kArrayBytes) bytes += REAL(x)[kArrayBytes];
    bytes += vector_bytes(x);
  }
  return Rf_ScalarReal(bytes);
}
