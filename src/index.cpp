// The kept index (index.h): how sort_name_lists(index = TRUE) makes it with
// the orders, and how a matching finds whether it may trust it.
//
// Made in one sort of every membership of the list (order_pointers), then two
// passes along the sorted memberships:
//   runs  sorted memberships -> where each distinct folded name starts and
//                               where each (name, element) pair starts,
//                               marked in the memberships; D and P
//   place sorted memberships -> every element's order and ranks, each name's
//                               head and string, the pairs, the pointer
//                               table of the strings
// Scratch, from the process heap, for N names: 8N for the strings of all
// memberships, 4N for the element of each, 4N for the sorted memberships,
// 4N for the element of each sorted one, and the sort's own.
#include <stdio.h>
#include <string.h>

#include "args.h"
#include "index.h"
#include "lookup.h"
#include "order.h"
#include "scratch.h"

namespace tavrolin {

namespace {

// The index's list, slot by slot.
// kVariantStrings holds every string of the pointer table that kReps does
// not: the table keeps the addresses of strings that the name vectors alone
// keep alive, and a vector written in place could otherwise let R free one
// and give its address to another string.
enum Slot {
  kNames, kOrders, kOffsets, kRanks, kRunAt, kPairs, kHeads, kReps, kStrings, kVariantStrings,
  kSlots
};

// Memberships are numbered in 30 bits: the sorted ones carry two marks in
// the bits above.
const int kMaxNames = 1 << 30;
const unsigned kNewName = 1u << 31, kNewPair = 1u << 30, kMembership = kNewPair - 1;
// The element of a sorted membership carries a mark of its own: the first
// of its string in the name's run.
const int kNewString = 1 << 30;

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

// What the first pass along the sorted memberships finds.
struct Runs {
  int names, pairs;
  long long strings;  // distinct strings, or a little more
};

// Marks, along the sorted memberships, where a name starts (its folded text
// differs from the one before) and where a pair starts (a name starts, or the
// element changes); writes the element of each sorted membership into jt[],
// marked where the string is met for the first time in the name's run. The
// strings of one name (its case variants) are remembered as they are met,
// up to a few; past that each change of string counts as new.
// The strings of one name that a pass remembers as it meets them.
const int kVariants = 16;

Runs find_runs(const SEXP *ptr, const int *elem, int N, unsigned *out, int *jt) {
  SEXP variant[kVariants];
  int variants = 0;
  SEXP prev = nullptr;
  uint64_t prev_head = 0;
  int prev_j = -1;
  Runs r{0, 0, 0};
  for (int t = 0; t < N; ++t) {
    if (t + kAhead < N) {
      const int ahead = (int)out[t + kAhead];
      __builtin_prefetch(&elem[ahead]);
      __builtin_prefetch(&ptr[ahead]);
    }
    if (t + kAhead / 2 < N) prefetch_text(ptr[out[t + kAhead / 2]]);
    const int g = (int)out[t], j = elem[g];
    const SEXP c = ptr[g];
    bool new_name = false, new_string = false;
    if (c != prev) {
      // Equal strings are one CHARSXP; a string that differs may still be
      // the same name (a case variant).
      const uint64_t h = head_of(c);
      new_name = prev == nullptr || head_cmp(h, c, prev_head, CHAR(prev)) != 0;
      if (new_name) variants = 0;
      bool seen = false;
      for (int v = 0; v < variants; ++v) seen |= variant[v] == c;
      if (!seen) {
        ++r.strings;
        new_string = true;
        if (variants < kVariants) variant[variants++] = c;
      }
      prev = c;
      prev_head = h;
    }
    const bool new_pair = new_name || j != prev_j;
    prev_j = j;
    r.names += new_name;
    r.pairs += new_pair;
    jt[t] = j | (new_string ? kNewString : 0);
    out[t] = (unsigned)g | (new_name ? kNewName : 0) | (new_pair ? kNewPair : 0);
    poll_interrupt(t);
  }
  return r;
}

// Where the pairs go: packed when every element index and position fit in
// 32 bits together.
struct PairsOut {
  uint32_t *p;
  int shift;  // 0: two ints a pair
  void put(int i, int j, int hit) const {
    if (shift)
      p[i] = (uint32_t)j << shift | (uint32_t)hit;
    else {
      p[2 * (size_t)i] = (uint32_t)j;
      p[2 * (size_t)i + 1] = (uint32_t)hit;
    }
  }
};

int pair_shift(int L, int most) {
  const int hit_bits = bits_for(most > 1 ? (unsigned)(most - 1) : 1u);
  return bits_for(L > 1 ? (unsigned)(L - 1) : 1u) + hit_bits <= 32 ? hit_bits : 0;
}

void build(Heap *h, void *data) {
  Build *b = (Build *)data;
  const int L = b->L, N = b->N;
  const int *off = INTEGER(VECTOR_ELT(b->index, kOffsets));
  SEXP *ptr = heap_array<SEXP>(h, N);
  int *elem = heap_array<int>(h, N);
  for (int j = 0; j < L; ++j) {
    const int n = off[j + 1] - off[j];
    if (n > 0) memcpy(ptr + off[j], b->strings[j], sizeof(SEXP) * (size_t)n);
    for (int i = off[j]; i < off[j + 1]; ++i) {
      elem[i] = j;
      poll_interrupt(i);
    }
  }
  // The stable order of all memberships: restricted to one element, it is
  // that element's order.
  unsigned *out = heap_array<unsigned>(h, N);
  order_pointers(ptr, N, (int *)out, h);
  int *jt = heap_array<int>(h, N);
  const Runs runs = find_runs(ptr, elem, N, out, jt);
  heap_give(h, elem);
  const int D = runs.names, P = runs.pairs;

  const PairsOut pairs_out{nullptr, pair_shift(L, b->most)};
  SEXP run_at_v = Rf_allocVector(INTSXP, (R_xlen_t)D + 1);
  SET_VECTOR_ELT(b->index, kRunAt, run_at_v);
  SEXP pairs_v = Rf_allocVector(INTSXP, (pairs_out.shift ? 1 : 2) * (R_xlen_t)P);
  SET_VECTOR_ELT(b->index, kPairs, pairs_v);
  SEXP heads_v = Rf_allocVector(REALSXP, D);
  SET_VECTOR_ELT(b->index, kHeads, heads_v);
  SEXP reps = Rf_allocVector(STRSXP, D);
  SET_VECTOR_ELT(b->index, kReps, reps);
  // The pointer table, at most half full where that fits in what it may
  // take, else at most two thirds: a key that no name has walks further
  // in a fuller table.
  int bits = 6;
  while ((double)(1LL << bits) < 2.0 * (double)runs.strings) ++bits;
  if ((double)(sizeof(NameSlot) << bits) > kTableBytesPerName * N &&
      (double)(1LL << (bits - 1)) * 2 >= 3.0 * (double)runs.strings)
    --bits;
  const bool table = (double)(sizeof(NameSlot) << bits) <= kTableBytesPerName * N;
  SEXP table_v = Rf_allocVector(RAWSXP, table ? (R_xlen_t)sizeof(NameSlot) << bits : 0);
  SET_VECTOR_ELT(b->index, kStrings, table_v);
  NameSlot *slot = (NameSlot *)RAW(table_v);
  if (table) memset(slot, 0, sizeof(NameSlot) << bits);
  // At most the strings counted, less the D that kReps holds.
  SEXP variants = Rf_allocVector(STRSXP, table ? (R_xlen_t)(runs.strings - D) : 0);
  SET_VECTOR_ELT(b->index, kVariantStrings, variants);
  R_xlen_t nv = 0;
  int *run_at = INTEGER(run_at_v);
  PairsOut pairs = pairs_out;
  pairs.p = (uint32_t *)INTEGER(pairs_v);
  uint64_t *head = (uint64_t *)REAL(heads_v);
  int *rank = INTEGER(VECTOR_ELT(b->index, kRanks));

  // Each element's memberships come in the order of its names, so each
  // takes the next position of its order.
  int *cursor = heap_array<int>(h, L);
  memset(cursor, 0, sizeof(int) * (size_t)L);
  int **ord = heap_array<int *>(h, L);
  for (int j = 0; j < L; ++j) ord[j] = INTEGER(VECTOR_ELT(b->orders, j));
  int u = -1, pr = -1, lo = 0, hi = 0, pj = 0;
  for (int t = 0; t < N; ++t) {
    if (t + kAhead < N) {
      const int ja = jt[t + kAhead] & (kNewString - 1);
      __builtin_prefetch(&ord[ja][cursor[ja]], 1);
      __builtin_prefetch(&rank[off[ja] + cursor[ja]], 1);
      // The strings that a name or the table takes: where they lie in the
      // list of all strings, then their text and table slot, half as far
      // ahead.
      if (t + 2 * kAhead < N && (out[t + 2 * kAhead] & kNewName || jt[t + 2 * kAhead] & kNewString))
        __builtin_prefetch(&ptr[out[t + 2 * kAhead] & kMembership]);
      if (out[t + kAhead] & kNewName || jt[t + kAhead] & kNewString) {
        const SEXP c = ptr[out[t + kAhead] & kMembership];
        prefetch_text(c);
        if (table) __builtin_prefetch(&slot[pointer_slot(c, bits)], 1);
      }
    }
    const unsigned x = out[t];
    const int g = (int)(x & kMembership), j = jt[t] & (kNewString - 1);
    const int p = cursor[j]++;
    ord[j][p] = g - off[j];
    if (x & kNewName) {
      ++u;
      run_at[u] = pr + 1;
      SET_STRING_ELT(reps, u, ptr[g]);
      head[u] = head_of(ptr[g]);
    }
    if (table && (jt[t] & kNewString)) {
      const SEXP c = ptr[g];
      unsigned s = probe_pointer(c, bits, [&](unsigned q) { return slot[q].ptr == nullptr; },
                                 [&](unsigned q) { return slot[q].ptr == c; });
      if (!slot[s].ptr) {
        slot[s] = NameSlot{c, u, 0};
        if (!(x & kNewName)) SET_STRING_ELT(variants, nv++, c);
      }
    }
    rank[off[j] + p] = u;
    if (x & kNewPair) {
      if (pr >= 0) pairs.put(pr, pj, hit_in_run(off[pj + 1] - off[pj], lo, hi));
      ++pr;
      lo = p;
      pj = j;
    }
    hi = p;
    poll_interrupt(t);
  }
  if (pr >= 0) pairs.put(pr, pj, hit_in_run(off[pj + 1] - off[pj], lo, hi));
  run_at[D] = P;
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
  SET_VECTOR_ELT(index, kRanks, Rf_allocVector(INTSXP, N));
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

}  // namespace

bool trusted_index(SEXP name_lists, int L, SEXP orders, Index *ix) {
  // data.table writes the columns of a data.table in place, and so does
  // set() those of any data frame: orders kept as one may no longer be
  // those the index describes.
  if (Rf_inherits(name_lists, "data.table") || Rf_inherits(orders, "data.frame")) return false;
  SEXP ptr = Rf_getAttrib(orders, index_symbol());
  if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != index_tag()) return false;
  // The weak reference is empty once read back from a file, or once the
  // orders were found unused; else its value is the index.
  SEXP holder = R_ExternalPtrProtected(ptr);
  if (TYPEOF(holder) != ENVSXP) return false;
  SEXP weak = Rf_findVarInFrame(holder, index_tag());
  if (TYPEOF(weak) != WEAKREFSXP || R_WeakRefKey(weak) != ptr) return false;
  SEXP v = R_WeakRefValue(weak);
  if (TYPEOF(v) != VECSXP || XLENGTH(v) != kSlots) return false;
  // The parts agree in kind and length, as they were made.
  SEXP names_ref = VECTOR_ELT(v, kNames), orders_ref = VECTOR_ELT(v, kOrders);
  if (TYPEOF(names_ref) != VECSXP || XLENGTH(names_ref) != L || TYPEOF(orders_ref) != VECSXP ||
      XLENGTH(orders_ref) != L || !is_ints(VECTOR_ELT(v, kOffsets), (R_xlen_t)L + 1))
    return false;
  const int *off = INTEGER(VECTOR_ELT(v, kOffsets));
  SEXP run_at = VECTOR_ELT(v, kRunAt), heads = VECTOR_ELT(v, kHeads), reps = VECTOR_ELT(v, kReps);
  if (!is_ints(VECTOR_ELT(v, kRanks), off[L]) || TYPEOF(heads) != REALSXP ||
      TYPEOF(reps) != STRSXP || XLENGTH(reps) != XLENGTH(heads) ||
      !is_ints(run_at, XLENGTH(heads) + 1))
    return false;
  const int D = (int)XLENGTH(heads);
  const int P = INTEGER(run_at)[D];
  int most = 0;
  for (int j = 0; j < L; ++j)
    if (off[j + 1] - off[j] > most) most = off[j + 1] - off[j];
  const int shift = pair_shift(L, most);
  if (!is_ints(VECTOR_ELT(v, kPairs), (shift ? 1 : 2) * (R_xlen_t)P)) return false;
  SEXP table = VECTOR_ELT(v, kStrings);
  if (TYPEOF(table) != RAWSXP || TYPEOF(VECTOR_ELT(v, kVariantStrings)) != STRSXP) return false;
  const R_xlen_t slots = XLENGTH(table) / (R_xlen_t)sizeof(NameSlot);
  if (slots * (R_xlen_t)sizeof(NameSlot) != XLENGTH(table) || (slots & (slots - 1)) != 0)
    return false;
  // Element by element, the same objects.
  for (int j = 0; j < L; ++j)
    if (VECTOR_ELT(name_lists, j) != VECTOR_ELT(names_ref, j) ||
        VECTOR_ELT(orders, j) != VECTOR_ELT(orders_ref, j))
      return false;
  ix->L = L;
  ix->D = D;
  ix->N = off[L];
  ix->P = P;
  ix->off = off;
  ix->rank = INTEGER(VECTOR_ELT(v, kRanks));
  ix->run_at = INTEGER(run_at);
  ix->pair = (const uint32_t *)INTEGER(VECTOR_ELT(v, kPairs));
  ix->pair_shift = shift;
  ix->head = (const uint64_t *)REAL(heads);
  ix->rep = STRING_PTR_RO(reps);
  ix->strings = slots ? (const NameSlot *)RAW(table) : nullptr;
  ix->string_bits = slots ? __builtin_ctzll((unsigned long long)slots) : 0;
  return true;
}

}  // namespace tavrolin
