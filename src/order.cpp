// Case-insensitive stable sort orders of name vectors.
#include <string.h>

#include "args.h"
#include "compare.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

// Below this length a vector is sorted directly, with its text pointers on the
// stack; above it the distinct strings are sorted once and the order is built
// from them.
const int kSmall = 64;

inline unsigned pointer_slot(SEXP c, int shift) {
  uint64_t h = (uint64_t)(uintptr_t)c;
  return (unsigned)(((h >> 4) * 0x9E3779B97F4A7C15ull) >> shift);
}

inline void poll_interrupt(int i) {
  if ((i & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
}

void order_small(const SEXP *p, int n, int *out) {
  const char *s[kSmall];
  int tmp[kSmall];
  for (int i = 0; i < n; ++i) {
    s[i] = CHAR(p[i]);
    out[i] = i;
  }
  merge_sort(StrCmp{s}, out, tmp, n);
}

}  // namespace

// Equal strings share one CHARSXP in R's string cache, so the distinct
// strings of x can be found by pointer, and gene-like data repeats each name
// several times. Only the distinct strings go through the merge sort; strings
// that compare equal (case variants, or the same bytes in another declared
// encoding) are then merged into one class, and a counting pass over x in index
// order places every index in its class. The counting pass visits indices in
// ascending order, so equal names keep ascending index order: the result is
// the one stable order.
void order_strings(SEXP x, int n, int *out) {
  if (n == 0) return;
  const SEXP *p = STRING_PTR_RO(x);
  if (n <= kSmall) {
    order_small(p, n, out);
    return;
  }

  // Pointer hash of the distinct CHARSXPs: a slot holds the index of the
  // first element with that pointer. Load stays at most 2/3.
  int bits = 6;
  while ((1LL << bits) < (long long)n + n / 2) ++bits;
  const unsigned size = 1u << bits, mask = size - 1;
  const int shift = 64 - bits;
  int *table = (int *)R_alloc(size, sizeof(int));
  memset(table, 0xff, sizeof(int) * (size_t)size);
  int *id = (int *)R_alloc(n, sizeof(int));
  int nd = 0;
  for (int i = 0; i < n; ++i) {
    SEXP c = p[i];
    unsigned s = pointer_slot(c, shift);
    while (table[s] >= 0 && p[table[s]] != c) s = (s + 1) & mask;
    if (table[s] < 0) {
      table[s] = i;
      ++nd;
    }
    id[i] = (int)s;
    poll_interrupt(i);
  }

  // Number the distinct strings and read their text and folded prefix once.
  const char **str = (const char **)R_alloc(nd, sizeof(char *));
  uint64_t *key = (uint64_t *)R_alloc(nd, sizeof(uint64_t));
  int *count = (int *)R_alloc(nd, sizeof(int));
  int d = 0;
  for (unsigned s = 0; s < size; ++s) {
    if (table[s] < 0) continue;
    str[d] = CHAR(p[table[s]]);
    key[d] = fold_prefix(str[d]);
    count[d] = 0;
    table[s] = d++;
  }
  for (int i = 0; i < n; ++i) {
    id[i] = table[id[i]];
    ++count[id[i]];
  }

  int *sorted = (int *)R_alloc(nd, sizeof(int));
  int *scratch = (int *)R_alloc(nd, sizeof(int));
  for (d = 0; d < nd; ++d) sorted[d] = d;
  PrefixCmp cmp{key, str};
  merge_sort(cmp, sorted, scratch, nd);

  // Classes of equal strings, in sorted order, each with the place where its
  // first index goes. The merge scratch is free again and holds the classes.
  int *cls = scratch;
  int *next = (int *)R_alloc(nd, sizeof(int));
  int nc = -1, total = 0;
  for (int r = 0; r < nd; ++r) {
    d = sorted[r];
    if (r == 0 || cmp(sorted[r - 1], d) != 0) next[++nc] = total;
    cls[d] = nc;
    total += count[d];
  }
  for (int i = 0; i < n; ++i) {
    out[next[cls[id[i]]]++] = i;
    poll_interrupt(i);
  }
}

}  // namespace tavrolin

using namespace tavrolin;

void metan_merge(SEXP names, int *out, int *left, int n_left, int *right, int n_right) {
  merge_runs(TextCmp{STRING_PTR_RO(names)}, out, left, n_left, right, n_right);
}

void metan_mergesort(SEXP names, int *index, int lo, int hi) {
  if (hi <= lo) return;
  int n = hi - lo + 1;
  int *tmp = (int *)R_alloc(n, sizeof(int));
  merge_sort(TextCmp{STRING_PTR_RO(names)}, index + lo, tmp, n);
}

SEXP sort_newname_list(SEXP names) {
  SEXP x = PROTECT(as_names(names, arg("names")));
  int n = LENGTH(x);
  SEXP res = PROTECT(Rf_allocVector(INTSXP, n));
  order_strings(x, n, INTEGER(res));
  UNPROTECT(2);
  return res;
}

// Each order goes into the result list as soon as it is allocated, so the
// list protects it: the protection stack does not grow with the number of
// elements. Scratch of one element is given back before the next one.
SEXP sort_name_lists(SEXP name_lists) {
  int L = need_list(name_lists, arg("name_lists"));
  SEXP res = PROTECT(Rf_allocVector(VECSXP, L));
  for (int i = 0; i < L; ++i) {
    SEXP x = PROTECT(as_names(VECTOR_ELT(name_lists, i), arg_elt("name_lists", i)));
    int m = LENGTH(x);
    SEXP o = Rf_allocVector(INTSXP, m);
    SET_VECTOR_ELT(res, i, o);
    void *mark = vmaxget();
    order_strings(x, m, INTEGER(o));
    vmaxset(mark);
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return res;
}
