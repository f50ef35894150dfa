// The kept index (index.h): how sort_name_lists(index = TRUE) makes it with
// the orders, and how a matching finds whether it may trust it.
//
// Made from the ranks of the list's distinct strings (order_ranks.cpp): each
// membership's string found once by pointer, the distinct strings sorted by
// name, each taking the rank of its name, u. Then, element by element:
//   its order   the stable order of its names' ranks, as the plain sort's
//   its ranks   the u of its names along its order
//   its pairs   a run of equal u along its order is a pair (u, j, hit),
//               counted by u, then put in place by u, element after element,
//               so that each u's pairs come by ascending j
// and each u's head and string, and the pointer table of all strings, from
// the distinct strings. Scratch, from the process heap, for N names of S
// distinct strings: 4N for the memberships' string numbers, what ranking
// the strings takes (order_ranks.cpp), and 4 bytes a u.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <Rversion.h>

#include "args.h"
#include "index.h"
#include "lookup.h"
#include "order.h"
#include "records.h"
#include "scratch.h"

namespace tavrolin {

namespace {

// The index's list, slot by slot.
// kData is an external pointer to the index's arrays (IndexData), taken
// from the process heap and given back by its finalizer: R does not count
// them towards its collections, which arrays of this size in R's heap would
// trigger, each marking all that is alive (the lists' strings among it).
// kSizes says how long they are.
// kTableStrings holds every string of the pointer table, where there is
// one: the table keeps their addresses, and a vector written in place could
// otherwise let R free one and give its address to another string. (The
// table is kept where the strings are shared, so they are few.) Each u's
// name is then the string first met for it, whose address the index keeps
// (rep_str); without the table, it is read where it was first met, through
// the index's own vectors (kNames), which keep the strings alive.
//
// kLabels holds what the last matching made of its list labels
// (index_keeps).
//
// kCheckedLists and kCheckedOrders hold the list and the orders of the last
// call that found every element the index's own: R never changes in place
// a list that two places refer to, so the same list and orders passed again
// hold the same elements, and need not be compared element by element.
// kViewLists, kViewOrders and kView do so for the last call through subset
// orders (a view), kView holding the view's arrays (see view_arrays).
enum Slot {
  kNames, kOrders, kOffsets, kData, kSizes, kTableStrings, kCheckedLists, kCheckedOrders, kLabels,
  kViewLists, kViewOrders, kView, kSlots
};
// kSizes, a double vector: names, distinct names, pairs, the pointer
// table's bits (-1 for none), how the pairs are packed, the bytes every
// name shares, and the bytes the arrays take.
enum Size { kN, kD, kP, kBits, kPairShift, kSkipBytes, kBytes, kSizeCount };

// The index's arrays.
struct IndexData {
  int *rank;        // N
  int *run_at;      // D + 1
  uint32_t *pair;   // P, or 2P
  uint64_t *head;   // D
  uint64_t *rep_at; // D
  NameSlot *strings;  // 2^bits, or none
  SEXP *rep_str;      // D, with the pointer table
};

SEXP data_tag() { return Rf_install("tavrolin_index_data"); }

void free_data(SEXP ptr) {
  IndexData *d = (IndexData *)R_ExternalPtrAddr(ptr);
  if (!d) return;
  R_SetExternalPtrAddr(ptr, nullptr);
  heap_free_kept(d->rank);
  heap_free_kept(d->run_at);
  heap_free_kept(d->pair);
  heap_free_kept(d->head);
  heap_free_kept(d->rep_at);
  heap_free_kept(d->strings);
  heap_free_kept(d->rep_str);
  heap_free_kept(d);
}

const int kMaxNames = 1 << 30;

// The pointer table is kept when it takes at most this many bytes a name:
// it does when the names share their strings, as a collection's do, and
// the table is then what finds most keys at the cost of one read.
const double kTableBytesPerName = 6.0;

SEXP index_tag() { return Rf_install("tavrolin_index"); }

int bits_for(unsigned x) { return x == 0 ? 0 : 32 - __builtin_clz(x); }

struct Build {
  SEXP index, orders;
  int L, N, most;  // most: the length of the longest element
  const SEXP *const *strings;  // of each element
};

// Pairs are packed, j << pair_shift | hit in 32 bits, when every element
// index and position fit in them together; else two ints a pair (shift 0).
int pair_shift(int L, int most) {
  const int hit_bits = bits_for(most > 1 ? (unsigned)(most - 1) : 1u);
  return bits_for(L > 1 ? (unsigned)(L - 1) : 1u) + hit_bits <= 32 ? hit_bits : 0;
}

void build(Heap *h, void *data) {
  Build *b = (Build *)data;
  const int L = b->L, N = b->N;
  const int *off = INTEGER(VECTOR_ELT(b->index, kOffsets));
  IndexData *kept = heap_array<IndexData>(h, 1);
  memset(kept, 0, sizeof *kept);
  int *len = heap_array<int>(h, L > 0 ? L : 1);
  for (int j = 0; j < L; ++j) len[j] = off[j + 1] - off[j];
  Ranked r;
  memset(&r, 0, sizeof r);
  r.expect = (int)distinct_strings(b->strings, len, L, N);
  r.placed = true;
  // Names nearly all distinct: their strings need not be found by pointer.
  r.each_own = r.expect > 0.9 * N;
  // (At most N strings: ranking never gives up here.)
  rank_strings(b->strings, len, L, N, N + 1, &r, h);
  const int D = r.C, S = r.D;

  // Each element's order and ranks, and the pairs of each u counted: a run
  // of equal u along the ranks is a pair. An element's ranks take the place
  // of its names' string numbers, which are read no more once its order is
  // made: the ranks are kept in the memory of the string numbers.
  int *rank = kept->rank = r.id;
  int *at = heap_array<int>(h, (size_t)D + 1);
  memset(at, 0, sizeof(int) * ((size_t)D + 1));
  const int shift = pair_shift(L, b->most);
  RankScratch x{h, nullptr, 0, nullptr, 0};
  int *ranks_of = heap_array<int>(h, (size_t)(b->most > 0 ? b->most : 1));
  int P = 0;
  for (int j = 0; j < L; ++j) {
    int *ord = INTEGER(VECTOR_ELT(b->orders, j));
    const int *id = r.id + off[j];
    int *ra = rank + off[j];
    const int n = len[j];
    order_by_rank(r, id, n, ord, &x, ranks_of);
    memcpy(ra, ranks_of, sizeof(int) * (size_t)n);
    int prev = -1;
    for (int p = 0; p < n; ++p) {
      const int u = ra[p];
      const bool starts = u != prev;
      at[u + 1] += starts;
      P += starts;
      prev = u;
    }
    poll_span(off[j], len[j]);
  }
  heap_give(h, ranks_of);
  for (int u = 0; u < D; ++u) at[u + 1] += at[u];

  int *run_at = kept->run_at = heap_array<int>(h, (size_t)D + 1);
  uint32_t *pair = kept->pair = heap_array<uint32_t>(h, (shift ? 1 : 2) * (size_t)(P > 0 ? P : 1));
  uint64_t *head = kept->head = heap_array<uint64_t>(h, (size_t)(D > 0 ? D : 1));
  uint64_t *rep_at = kept->rep_at = heap_array<uint64_t>(h, (size_t)(D > 0 ? D : 1));
  // The pointer table, at most half full where that fits in what it may
  // take, else at most two thirds: a key that no name has walks further
  // in a fuller table.
  int bits = 6;
  while ((double)(1LL << bits) < 2.0 * (double)S) ++bits;
  if ((double)(sizeof(NameSlot) << bits) > kTableBytesPerName * N &&
      (double)(1LL << (bits - 1)) * 2 >= 3.0 * (double)S)
    --bits;
  const bool table = (double)(sizeof(NameSlot) << bits) <= kTableBytesPerName * N;
  NameSlot *slot = nullptr;
  SEXP *rep_str = nullptr;
  if (table) {
    slot = kept->strings = heap_array<NameSlot>(h, (size_t)1 << bits);
    memset(slot, 0, sizeof(NameSlot) << bits);
    rep_str = kept->rep_str = heap_array<SEXP>(h, (size_t)(D > 0 ? D : 1));
  }
  SEXP table_strings = Rf_allocVector(STRSXP, table ? (R_xlen_t)S : 0);
  SET_VECTOR_ELT(b->index, kTableStrings, table_strings);

  memcpy(run_at, at, sizeof(int) * ((size_t)D + 1));
  // The pairs put in place by u, in element order, so that those of each u
  // come by ascending element. Each lands far from the one before: where
  // the run a few dozen names ahead puts its pair is asked for ahead.
  const int kPairsAhead = 64;
  for (int j = 0; j < L; ++j) {
    const int n = len[j];
    const int *ra = rank + off[j];
    for (int lo = 0; lo < n;) {
      const int u = ra[lo];
      if (off[j] + lo + kPairsAhead < N) {
        const int v = rank[off[j] + lo + kPairsAhead];
        __builtin_prefetch(&pair[(shift ? 1 : 2) * (size_t)at[v]], 1);
      }
      int hi = lo;
      while (hi + 1 < n && ra[hi + 1] == u) ++hi;
      const int to = at[u]++, hit = hit_in_run(n, lo, hi);
      if (shift) {
        pair[to] = (uint32_t)j << shift | (uint32_t)hit;
      } else {
        pair[2 * (size_t)to] = (uint32_t)j;
        pair[2 * (size_t)to + 1] = (uint32_t)hit;
      }
      lo = hi + 1;
    }
    poll_span(off[j], len[j]);
  }
  heap_give(h, at);
  // The folded bytes that every name shares, those of the first u and the
  // last, which the heads are made past, so that names that share a long
  // start are found by their heads, not by their text one probe at a time.
  int skip = 0;
  if (D >= 2) {
    SEXP first = R_NilValue, last = R_NilValue;
    for (int d = 0; d < S && (first == R_NilValue || last == R_NilValue); ++d) {
      if (r.rank[d] == 0) first = r.str[d];
      if (r.rank[d] == D - 1) last = r.str[d];
    }
    const int most = LENGTH(first) < LENGTH(last) ? LENGTH(first) : LENGTH(last);
    skip = shared_from(CHAR(first), most, CHAR(last), most, 0);
  }
  // Each u's name: where the first of its strings was met; the table's
  // strings kept alive.
  bool *has_rep = heap_array<bool>(h, D > 0 ? D : 1);
  memset(has_rep, 0, (size_t)(D > 0 ? D : 1));
  for (int d = 0; d < S; ++d) {
    if (d + kAhead < S) prefetch_text(r.str[d + kAhead]);
    const SEXP c = r.str[d];
    const int u = r.rank[d];
    if (!has_rep[u]) {
      has_rep[u] = true;
      rep_at[u] = r.first[d];
      if (rep_str) rep_str[u] = c;
      head[u] = folded_head(CHAR(c) + skip, LENGTH(c) - skip);
    }
    if (table) {
      SET_STRING_ELT(table_strings, d, c);
      unsigned s = probe_pointer(c, bits, [&](unsigned q) { return slot[q].ptr == nullptr; },
                                 [&](unsigned q) { return slot[q].ptr == c; });
      slot[s] = NameSlot{c, u, 0};
    }
    poll_interrupt(d);
  }
  // The arrays handed to an external pointer whose finalizer gives them
  // back: first the pointer, made and with its finalizer (which may fail,
  // while the heap still holds the arrays), then the arrays taken out of
  // the heap and given to it, with nothing between that can fail.
  SEXP sizes = Rf_allocVector(REALSXP, kSizeCount);
  SET_VECTOR_ELT(b->index, kSizes, sizes);
  double *z = REAL(sizes);
  z[kN] = N;
  z[kD] = D;
  z[kP] = P;
  z[kBits] = table ? bits : -1;
  z[kPairShift] = shift;
  z[kSkipBytes] = skip;
  z[kBytes] = 4.0 * N + 4.0 * (D + 1) + 4.0 * (shift ? 1 : 2) * P + 16.0 * D +
              (table ? (double)(sizeof(NameSlot) << bits) + 8.0 * D : 0);
  SEXP holder = R_MakeExternalPtr(nullptr, data_tag(), R_NilValue);
  SET_VECTOR_ELT(b->index, kData, holder);
  R_RegisterCFinalizerEx(holder, free_data, TRUE);
  heap_keep(h, kept->rank);
  heap_keep(h, kept->run_at);
  heap_keep(h, kept->pair);
  heap_keep(h, kept->head);
  heap_keep(h, kept->rep_at);
  heap_keep(h, kept->strings);
  heap_keep(h, kept->rep_str);
  heap_keep(h, kept);
  R_SetExternalPtrAddr(holder, kept);
}

const char kCharacterOnly[] =
    "an index is kept only of character vectors, which get_row_indices2() reads as they are; "
    "convert the elements once with as.character(), or leave `index` out";

// Whether as.character() gives the classed character vector x the text that
// it holds, string for string, which is what the matching reads; warns when
// it does not, as sort_name_lists then makes the orders without an index.
bool text_as_held(SEXP x, Arg a) {
  SEXP y = PROTECT(as_names(x, a));
  bool same = XLENGTH(y) == XLENGTH(x);
  for (R_xlen_t i = 0; same && i < XLENGTH(x); ++i) same = STRING_ELT(y, i) == STRING_ELT(x, i);
  UNPROTECT(1);
  if (!same)
    Rf_warningcall(R_NilValue,
                   "no index is kept: as.character() gives `name_lists[[%d]]`, of class \"%s\", "
                   "other names than it holds, which get_row_indices2() reads as they are; the "
                   "orders are made without one",
                   a.elt + 1, CHAR(STRING_ELT(Rf_getAttrib(x, R_ClassSymbol), 0)));
  return same;
}

}  // namespace

SEXP index_symbol() { return Rf_install("tavrolin.index"); }
SEXP view_symbol() { return Rf_install("tavrolin.at"); }

SEXP sort_lists_indexed(SEXP name_lists, int L) {
  // Every element checked, and its strings got at (which may allocate, for
  // a vector that R holds in another form), before any scratch is taken.
  const SEXP **strings = (const SEXP **)R_alloc(L > 0 ? L : 1, sizeof(SEXP *));
  long long total = 0;
  int most = 0;
  for (int j = 0; j < L; ++j) {
    SEXP x = VECTOR_ELT(name_lists, j);
    if (TYPEOF(x) != STRSXP) {
      char what[400];
      snprintf(what, sizeof what, "must be a character vector, not %s: %s", kind_of(x),
               kCharacterOnly);
      arg_error(arg_elt("name_lists", j), what);
    }
    const int n = short_length(x, arg_elt("name_lists", j));
    if (Rf_isObject(x) && !text_as_held(x, arg_elt("name_lists", j))) return R_NilValue;
    total += n;
    if (n > most) most = n;
    strings[j] = STRING_PTR_RO(x);
  }
  if (total > kMaxNames)
    arg_error(arg("name_lists"),
              "has too many names in all for an index (at most 1073741824): leave `index` out");
  const int N = (int)total;
  SEXP res = PROTECT(Rf_allocVector(VECSXP, L));
  SEXP index = PROTECT(Rf_allocVector(VECSXP, kSlots));
  SEXP names_ref = Rf_allocVector(VECSXP, L);
  SET_VECTOR_ELT(index, kNames, names_ref);
  SEXP orders_ref = Rf_allocVector(VECSXP, L);
  SET_VECTOR_ELT(index, kOrders, orders_ref);
  SEXP off_v = Rf_allocVector(INTSXP, (R_xlen_t)L + 1);
  SET_VECTOR_ELT(index, kOffsets, off_v);
  int *off = INTEGER(off_v);
  off[0] = 0;
  for (int j = 0; j < L; ++j) {
    SEXP x = VECTOR_ELT(name_lists, j);
    SET_VECTOR_ELT(names_ref, j, x);
    SEXP o = Rf_allocVector(INTSXP, XLENGTH(x));
    SET_VECTOR_ELT(res, j, o);
    SET_VECTOR_ELT(orders_ref, j, o);
    off[j + 1] = off[j] + (int)XLENGTH(x);
  }
  Build b{index, res, L, N, most, strings};
  Heap heap;
  with_heap(&heap, build, &b);
  // The index is the value of a weak reference keyed on the pointer, which
  // keeps it alive as long as the pointer is, and the pointer holds the
  // weak reference in an environment, its protected value. R saves a weak
  // reference as an empty one, and object.size() does not look into an
  // environment, so that saving, measuring or copying the orders never
  // meets the index (object.size() would count a weak reference's value,
  // and follow its key back to the pointer without end). Orders that
  // become unused and are then brought back (by a finalizer, say) find the
  // weak reference emptied by the collection that found them unused, never
  // an index that a later collection freed: the index is reached through
  // the weak reference only.
  SEXP ptr = PROTECT(R_MakeExternalPtr(nullptr, index_tag(), R_NilValue));
  SEXP holder = R_NewEnv(R_EmptyEnv, FALSE, 0);
  R_SetExternalPtrProtected(ptr, holder);
  Rf_defineVar(index_tag(), PROTECT(R_MakeWeakRef(ptr, index, R_NilValue, FALSE)), holder);
  Rf_setAttrib(res, index_symbol(), ptr);
  UNPROTECT(4);
  return res;
}

namespace {

bool is_ints(SEXP x, R_xlen_t n) { return TYPEOF(x) == INTSXP && XLENGTH(x) == n; }

// The value bound to sym in env itself, or R_NilValue. R 4.5 gave
// R_getVarEx() to the API, and R 4.6 declares findVarInFrame() no more.
SEXP binding_in(SEXP env, SEXP sym) {
#if R_VERSION >= R_Version(4, 5, 0)
  return R_getVarEx(sym, env, FALSE, R_NilValue);
#else
  return Rf_findVarInFrame(env, sym);
#endif
}

// The index's list that `orders` carries, its parts of the kinds and lengths
// they were made with; R_NilValue where there is none, or it is no longer
// reachable. *shift is set to how its pairs are packed (pair_shift).
SEXP live_index(SEXP orders, int *shift) {
  SEXP ptr = Rf_getAttrib(orders, index_symbol());
  if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != index_tag()) return R_NilValue;
  // The weak reference is empty once read back from a file, or once the
  // orders were found unused; else its value is the index.
  SEXP holder = R_ExternalPtrProtected(ptr);
  if (TYPEOF(holder) != ENVSXP) return R_NilValue;
  SEXP weak = binding_in(holder, index_tag());
  if (TYPEOF(weak) != WEAKREFSXP || R_WeakRefKey(weak) != ptr) return R_NilValue;
  SEXP v = R_WeakRefValue(weak);
  if (TYPEOF(v) != VECSXP || XLENGTH(v) != kSlots) return R_NilValue;
  SEXP names_ref = VECTOR_ELT(v, kNames), orders_ref = VECTOR_ELT(v, kOrders);
  if (TYPEOF(names_ref) != VECSXP || TYPEOF(orders_ref) != VECSXP ||
      XLENGTH(orders_ref) != XLENGTH(names_ref) || XLENGTH(names_ref) > INT_MAX - 1)
    return R_NilValue;
  const int L = (int)XLENGTH(names_ref);
  if (!is_ints(VECTOR_ELT(v, kOffsets), (R_xlen_t)L + 1)) return R_NilValue;
  const int *off = INTEGER(VECTOR_ELT(v, kOffsets));
  SEXP data = VECTOR_ELT(v, kData), sizes = VECTOR_ELT(v, kSizes);
  if (TYPEOF(data) != EXTPTRSXP || R_ExternalPtrTag(data) != data_tag() ||
      !R_ExternalPtrAddr(data) || TYPEOF(sizes) != REALSXP || XLENGTH(sizes) != kSizeCount ||
      TYPEOF(VECTOR_ELT(v, kTableStrings)) != STRSXP)
    return R_NilValue;
  const double *z = REAL(sizes);
  if (z[kN] != off[L] || z[kPairShift] < 0 || z[kPairShift] > 31 || z[kBits] > 30) return R_NilValue;
  *shift = (int)z[kPairShift];
  return v;
}

// Whether x holds the strings of `was`, place by place: a copy of the
// vector the index was made from.
bool same_strings(SEXP x, SEXP was) {
  if (TYPEOF(x) != STRSXP || XLENGTH(x) != XLENGTH(was)) return false;
  const R_xlen_t n = XLENGTH(x);
  const SEXP *a = STRING_PTR_RO(x), *b = STRING_PTR_RO(was);
  for (R_xlen_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

[[noreturn]] void changed_after_sort(SEXP name_lists, int j) {
  char set[160] = "", what[640];
  SEXP names = Rf_getAttrib(name_lists, R_NamesSymbol);
  if (TYPEOF(names) == STRSXP && STRING_ELT(names, j) != NA_STRING)
    snprintf(set, sizeof set, "(\"%.100s\") ", CHAR(STRING_ELT(names, j)));
  snprintf(what, sizeof what,
           "%schanged after its orders were made: `orders[[%d]]` is the order that "
           "sort_name_lists() made, with the index, of what it held then. Sort the list again "
           "once it is changed, as `orders <- sort_name_lists(name_lists, index = TRUE)`",
           set, j + 1);
  arg_error(arg_elt("name_lists", j), what);
}

}  // namespace

namespace {

// The arrays of a view of L elements, the index's element at[j] for each,
// over the index's `made` elements of offsets off: lo and hi (L each),
// cstart (made + 1), calls (L) and call_of (made: the one call element of
// each index element, -1 for none, -2 for several), one after another in
// `a`.
void view_arrays(const int *at, int L, const int *off, int made, int *a) {
  int *lo = a, *hi = a + L, *cstart = a + 2 * (size_t)L, *calls = cstart + (size_t)made + 1;
  int *call_of = calls + (size_t)L;
  memset(cstart, 0, sizeof(int) * ((size_t)made + 1));
  for (int j = 0; j < L; ++j) {
    lo[j] = off[at[j]];
    hi[j] = off[at[j] + 1];
    ++cstart[at[j] + 1];
  }
  for (int e = 0; e < made; ++e) cstart[e + 1] += cstart[e];
  // placed from the last back, so that each element's calls ascend, and
  // cstart[e + 1] then starts element e's: shifted into place
  for (int j = L - 1; j >= 0; --j) calls[--cstart[at[j] + 1]] = j;
  for (int e = 0; e < made; ++e) cstart[e] = cstart[e + 1];
  cstart[made] = L;
  for (int e = 0; e < made; ++e) {
    const int n = cstart[e + 1] - cstart[e];
    call_of[e] = n == 1 ? calls[cstart[e]] : n == 0 ? -1 : -2;
  }
}

size_t view_ints(int L, int made) { return 3 * (size_t)L + 2 * (size_t)made + 1; }

}  // namespace

bool trusted_index(SEXP name_lists, int L, SEXP orders, Index *ix) {
  int shift;
  SEXP v = live_index(orders, &shift);
  if (v == R_NilValue) return false;
  SEXP names_ref = VECTOR_ELT(v, kNames), orders_ref = VECTOR_ELT(v, kOrders);
  const int made = (int)XLENGTH(names_ref);
  // Subset orders: the index's element of each of theirs, each in range.
  SEXP at_v = Rf_getAttrib(orders, view_symbol());
  const bool view = at_v != R_NilValue;
  if (view && (TYPEOF(at_v) != INTSXP || XLENGTH(at_v) != XLENGTH(orders))) return false;
  const int *at = view ? INTEGER(at_v) : nullptr;
  // data.table writes the columns of a data.table in place, and its set()
  // those of any data frame: the index may no longer describe them, nor
  // orders kept as a data frame.
  bool usable = (view || made == L) && !Rf_inherits(name_lists, "data.frame") &&
                !Rf_inherits(orders, "data.frame");
  const int *off = INTEGER(VECTOR_ELT(v, kOffsets));
  const int checked_lists = view ? kViewLists : kCheckedLists;
  const int checked_orders = view ? kViewOrders : kCheckedOrders;
  const int *arrays = nullptr;
  if (usable && name_lists == VECTOR_ELT(v, checked_lists) &&
      orders == VECTOR_ELT(v, checked_orders)) {
    if (view) arrays = INTEGER(VECTOR_ELT(v, kView));
  } else {
    // Element by element: the index's own order, of the same vector or of
    // a copy of it; an order of the user's own is matched as without an
    // index. (Orders subset first say which of the index's sets each is.)
    for (int j = 0; view && j < L; ++j)
      if ((unsigned)at[j] >= (unsigned)made) return false;
    bool own = true;
    for (int j = 0; j < L && (view || j < made); ++j) {
      const int e = view ? at[j] : j;
      if (VECTOR_ELT(orders, j) != VECTOR_ELT(orders_ref, e)) {
        usable = false;
        continue;
      }
      SEXP x = VECTOR_ELT(name_lists, j), was = VECTOR_ELT(names_ref, e);
      if (x == was) continue;
      own = false;
      if (!same_strings(x, was)) changed_after_sort(name_lists, j);
    }
    if (!usable) return false;
    // The view's arrays are kept with the index (which holds them through
    // the call), for the next call with the same list and orders where
    // every element is the index's own. (A list of copies is compared
    // again each time: keeping it would keep the copies alive.)
    if (view) {
      SEXP kept_view = Rf_allocVector(INTSXP, (R_xlen_t)view_ints(L, made));
      SET_VECTOR_ELT(v, kView, kept_view);
      view_arrays(at, L, off, made, INTEGER(kept_view));
      arrays = INTEGER(kept_view);
    }
    if (own || view) {
      SET_VECTOR_ELT(v, checked_lists, own ? name_lists : R_NilValue);
      SET_VECTOR_ELT(v, checked_orders, own ? orders : R_NilValue);
    }
  }
  const double *z = REAL(VECTOR_ELT(v, kSizes));
  const IndexData *data = (const IndexData *)R_ExternalPtrAddr(VECTOR_ELT(v, kData));
  ix->list = v;
  ix->L = L;
  ix->made = made;
  ix->D = (int)z[kD];
  ix->N = off[made];
  ix->P = (int)z[kP];
  ix->off = off;
  if (view) {
    ix->at = at;
    ix->lo = arrays;
    ix->hi = arrays + L;
    ix->cstart = arrays + 2 * (size_t)L;
    ix->calls = ix->cstart + (size_t)made + 1;
    ix->call_of = ix->calls + (size_t)L;
  } else {
    ix->lo = off;
    ix->hi = off + 1;
    ix->at = ix->cstart = ix->calls = ix->call_of = nullptr;
  }
  ix->rank = data->rank;
  ix->run_at = data->run_at;
  ix->pair = data->pair;
  ix->pair_shift = shift;
  ix->head = data->head;
  ix->rep_at = data->rep_at;
  ix->names = names_ref;
  ix->rep_str = z[kBits] >= 0 ? data->rep_str : nullptr;
  ix->skip = (int)z[kSkipBytes];
  const SEXP ref = ix->D > 0 ? rep_string(*ix, 0) : R_BlankString;
  ix->skip_ref = CHAR(ref);
  ix->skip_ref_len = LENGTH(ref);
  ix->strings = z[kBits] >= 0 ? data->strings : nullptr;
  ix->string_bits = z[kBits] >= 0 ? (int)z[kBits] : 0;
  return true;
}

SEXP index_kept(const Index &ix) { return VECTOR_ELT(ix.list, kLabels); }
void index_keeps(const Index &ix, SEXP what) { SET_VECTOR_ELT(ix.list, kLabels, what); }

SEXP describe_index(SEXP orders) {
  int shift;
  SEXP v = live_index(orders, &shift);
  if (v == R_NilValue) return R_NilValue;
  const int L = (int)XLENGTH(VECTOR_ELT(v, kNames));
  SEXP res = Rf_allocVector(INTSXP, 3);
  INTEGER(res)[0] = L;
  INTEGER(res)[1] = INTEGER(VECTOR_ELT(v, kOffsets))[L];
  INTEGER(res)[2] = (int)REAL(VECTOR_ELT(v, kSizes))[kD];
  return res;
}

}  // namespace tavrolin
