// Case-insensitive stable sort orders of name vectors: the entry points,
// and the choice of the way that sorts each vector.
//
// A vector of at most kSmall names is sorted directly, by the heads of its
// names (order_short.cpp). Longer ones are sorted by their distinct strings,
// as R keeps one CHARSXP per distinct string and names repeat, in the way
// that what the vector holds calls for: from kRanksFrom names, a vector
// whose strings repeat kRepeats times over or more, as a sample of its names
// says, by the ranks of its few distinct strings (order_ranks.cpp), whose
// pointer table stays in cache however long the vector; else by hashing
// the strings' addresses (order_hashing.cpp), or, from kRunsFrom names, by a
// radix sort of the addresses, whose table no longer needs to fit in cache
// (order_runs.cpp), unless they are nearly all distinct and lie in memory in
// the vector's order, when each is sorted as an entry of its own
// (order_hashing.cpp). From kHeapFrom names a sort takes its scratch from the
// process heap. The name records that those sorts make are radix sorted by
// their prefixes (records.cpp), as the matching's keys are.
//
// The vectors of a list are sorted one by one, unless they are plain
// character vectors that share their strings, as a gene-set collection's
// sets share their symbols: then by the ranks of the list's distinct
// strings, found and sorted once for all of them.
#include <string.h>

#include "args.h"
#include "index.h"
#include "order.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

// From this length a vector is sorted by the runs of its strings. Shorter
// ones are sorted by hashing: their tables stay in cache, and grouping the
// case variants of a name into one class before sorting spares more than
// the radix sort of the addresses gains.
const int kRunsFrom = 1 << 20;

// From this length a vector whose strings repeat enough is sorted by the
// ranks of its distinct strings: at least kRepeats names a string, as a
// sample of the names estimates it.
const int kRanksFrom = 1 << 15;
const double kRepeats = 8;

// The sort by ranks of one vector's strings, unless they turn out to repeat
// less than half as often as the sample said.
bool sort_by_ranks(const SEXP *p, int n, int *out, Heap *heap, double expect) {
  Ranked r;
  memset(&r, 0, sizeof r);
  r.expect = expect < n ? (int)expect : n;
  r.counted = true;
  if (!rank_strings(&p, &n, 1, n, (int)(2 * n / kRepeats), &r, heap)) return false;
  RankScratch x{heap, nullptr, 0, nullptr, 0};
  order_by_rank(r, r.id, n, out, &x);
  return true;
}

// Whether the strings of the vector lie in memory in the order of its
// elements, as strings made or read in that order do, as a sample of
// kOrderSample of them says: reading their text in index order then reads
// it nearly in sequence. R keeps strings of different lengths apart, each
// length in pages of its own, which it fills from their end, so a string is
// set against the next one of its length a few elements on: in the order
// they were made, it lies within a few pages of it (the vector's strings
// take tens of megabytes, so that strings in no such order seldom do).
const int kOrderSample = 1024, kOrderLook = 16;
const uintptr_t kNear = 1 << 18;
bool in_address_order(const SEXP *p, int n) {
  const int step = (n - kOrderLook) / kOrderSample;
  int asked = 0, near = 0;
  for (int s = 0; s < kOrderSample; ++s) {
    const int i = s * step;
    const int len = LENGTH(p[i]);
    for (int j = i + 1; j <= i + kOrderLook; ++j)
      if (LENGTH(p[j]) == len) {
        const uintptr_t a = (uintptr_t)p[i], b = (uintptr_t)p[j];
        ++asked;
        near += (a < b ? b - a : a - b) < kNear;
        break;
      }
  }
  return asked >= kOrderSample / 2 && near >= asked - asked / 10;
}

void sort_distinct(const SEXP *p, int n, int *out, Heap *heap) {
  double d = -1;
  if (n >= kRanksFrom && heap) {
    d = distinct_strings(&p, &n, 1, n);
    if (d * kRepeats <= n && sort_by_ranks(p, n, out, heap, d)) return;
  }
  if (n >= kRunsFrom) {
    // Strings nearly all distinct that lie in the vector's order need not be
    // brought together by address: each is an entry of its own, its text
    // read in sequence.
    if (d >= 0.9 * n && in_address_order(p, n)) {
      sort_each_own(p, n, out, heap);
      return;
    }
    if (sort_by_runs(p, n, out, heap)) return;
  }
  sort_by_hashing(p, n, out, heap);
}

// From this length a sort takes its scratch from the process heap (see
// scratch.h): below it, the scratch is too small for R's collections to
// matter, and the setting up costs more than it saves. Sorts of many short
// vectors, as sort_name_lists makes, stay on R's allocator.
const int kHeapFrom = 1 << 12;
static_assert(kRunsFrom >= kHeapFrom, "the sort by runs takes all its scratch from the process heap");

struct SortWork {
  const SEXP *p;
  int n;
  int *out;
};

void sort_on_heap(Heap *heap, void *data) {
  SortWork *w = (SortWork *)data;
  sort_distinct(w->p, w->n, w->out, heap);
}

void order_distinct(const SEXP *p, int n, int *out) {
  if (n < kHeapFrom) {
    sort_distinct(p, n, out, nullptr);
    return;
  }
  Heap heap;
  SortWork w{p, n, out};
  with_heap(&heap, sort_on_heap, &w);
}

}  // namespace

void order_strings(SEXP x, int n, int *out) {
  if (n == 0) return;
  const SEXP *p = STRING_PTR_RO(x);
  if (n <= kSmall)
    order_small(p, n, out);
  else
    order_distinct(p, n, out);
}

void order_pointers(const SEXP *p, int n, int *out, Heap *heap) {
  if (n == 0) return;
  if (n <= kSmall)
    order_small(p, n, out);
  else
    sort_distinct(p, n, out, heap);
}

namespace {

// Lists of many short vectors spend most of their time waiting for the
// strings of each vector; asking for the next vector's strings while this one
// is sorted hides most of that wait. ALTREP vectors are left alone, as getting
// at their strings may allocate.
void prefetch_short(SEXP x) {
  if (TYPEOF(x) != STRSXP || ALTREP(x) || XLENGTH(x) > kSmall) return;
  const SEXP *p = STRING_PTR_RO(x);
  for (R_xlen_t i = 0, n = XLENGTH(x); i < n; ++i) prefetch_text(p[i]);
}

}  // namespace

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
// elements. Scratch of one element is given back before the next one, and R
// may handle an interrupt between elements, once about 2^18 names have been
// sorted since it last could: a sort polls only every 2^20 names of its own.
//
// When `name_lists` carries the attribute tavrolin.index, TRUE (which the R
// function gives it for index = TRUE), the orders come with their index
// (index.h), made from the ranks of the list's distinct strings; never for a
// data frame or data.table, whose columns data.table's set() writes in
// place, nor for a list with a classed element whose as.character() changes
// its text (sort_lists_indexed warns).
namespace {

// The vectors of a list that share their strings, sorted together by the
// ranks of the list's distinct strings.
struct SharedSort {
  const SEXP *const *part;
  const int *len;
  int L;
  long long N;
  double expect;
  SEXP res;
  bool done;
};

void sort_shared(Heap *heap, void *data) {
  SharedSort *w = (SharedSort *)data;
  Ranked r;
  memset(&r, 0, sizeof r);
  r.expect = w->expect < w->N ? (int)w->expect : (int)w->N;
  if (!rank_strings(w->part, w->len, w->L, w->N, (int)(2 * w->N / kRepeats), &r, heap)) return;
  RankScratch x{heap, nullptr, 0, nullptr, 0};
  long long at = 0;
  for (int j = 0; j < w->L; ++j) {
    order_by_rank(r, r.id + at, w->len[j], INTEGER(VECTOR_ELT(w->res, j)), &x);
    poll_span(at, w->len[j]);
    at += w->len[j];
  }
  w->done = true;
}

// The orders of a list whose every element is a plain character vector
// (nothing to convert) and whose names repeat their strings at least
// kRepeats times over, as a sample says, into `res`, whose orders are made
// here; false, with `res` as it was, otherwise.
bool sort_lists_shared(SEXP name_lists, int L, SEXP res) {
  if (L < 2) return false;
  long long N = 0;
  for (int j = 0; j < L; ++j) {
    SEXP x = VECTOR_ELT(name_lists, j);
    if (TYPEOF(x) != STRSXP || Rf_isObject(x)) return false;
    N += XLENGTH(x);
  }
  if (N < kRanksFrom || N > (1LL << 30)) return false;
  const SEXP **part = (const SEXP **)R_alloc(L, sizeof(SEXP *));
  int *len = (int *)R_alloc(L, sizeof(int));
  for (int j = 0; j < L; ++j) {
    SEXP x = VECTOR_ELT(name_lists, j);
    len[j] = (int)XLENGTH(x);
    part[j] = STRING_PTR_RO(x);
  }
  const double d = distinct_strings(part, len, L, N);
  if (d * kRepeats > N) return false;
  for (int j = 0; j < L; ++j) SET_VECTOR_ELT(res, j, Rf_allocVector(INTSXP, len[j]));
  SharedSort w{part, len, L, N, d, res, false};
  Heap heap;
  with_heap(&heap, sort_shared, &w);
  return w.done;
}

}  // namespace

SEXP sort_name_lists(SEXP name_lists) {
  int L = need_name_lists(name_lists);
  SEXP want = Rf_getAttrib(name_lists, index_symbol());
  if (TYPEOF(want) == LGLSXP && XLENGTH(want) == 1 && LOGICAL(want)[0] == TRUE &&
      !Rf_inherits(name_lists, "data.frame")) {
    SEXP indexed = sort_lists_indexed(name_lists, L);
    if (indexed != R_NilValue) return indexed;
  }
  SEXP res = PROTECT(Rf_allocVector(VECSXP, L));
  if (sort_lists_shared(name_lists, L, res)) {
    UNPROTECT(1);
    return res;
  }
  long long since_poll = 0;
  for (int i = 0; i < L; ++i) {
    // Two vectors ahead, the vector itself; one ahead, its strings.
    if (i + 2 < L) {
      const char *v = (const char *)VECTOR_ELT(name_lists, i + 2);
      for (int line = 0; line < 3; ++line) __builtin_prefetch(v + 64 * line);
    }
    if (i + 1 < L) prefetch_short(VECTOR_ELT(name_lists, i + 1));
    SEXP x = PROTECT(as_names(VECTOR_ELT(name_lists, i), arg_elt("name_lists", i)));
    int m = LENGTH(x);
    SEXP o = Rf_allocVector(INTSXP, m);
    SET_VECTOR_ELT(res, i, o);
    void *mark = vmaxget();
    order_strings(x, m, INTEGER(o));
    vmaxset(mark);
    UNPROTECT(1);
    since_poll += m;
    if (since_poll >= (1 << 18)) {
      since_poll = 0;
      R_CheckUserInterrupt();
    }
  }
  UNPROTECT(1);
  return res;
}
