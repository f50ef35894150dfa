// Whether each key is found, and how many rows each element has, through a
// kept index, key by key: what match_found() and match_counts() ask, with
// no row recorded and no key grouped by label.
//
// The list labels are grouped once (labels that compare equal as names form
// one group), and kept with the index for the next call whose list labels
// hold the same strings. Each key's distinct name u is found in the index
// (index_keys), then each key's label finds its group, by pointer among the
// list labels' strings, nearly always, else by its folded text, and the key
// is answered from where the index keeps u:
//   - a group that every element with names has (all of them, without
//     labels): found where the index has u at all; each element of u's run
//     has one row more;
//   - a group of several elements: u's run searched for each of the
//     group's elements, or read whole, keeping the pairs of the group's
//     elements, as the matching by runs does (match_index.cpp); asked only
//     whether the key is found, either stops at the first;
//   - a group of one element j, as each set's own label makes it: j's ranks
//     searched for u. These keys are answered last, put in element order,
//     so that the ranks are read in the order they lie in, not all over,
//     and the keys of one element searched side by side.
// The answer is the same as the rows' would be: a row is a key found in an
// element of its group, and each pair of a run is an element that holds u.
//
// Scratch, beyond what index_keys takes for the keys that only their text
// finds: 4 bytes a key for its group's code, and for the keys of groups of
// one element 4 bytes each and 4 an element to put them in element order;
// the list labels' tables where they are not kept (about 24 bytes a
// distinct label, and 12 an element).
#include <string.h>

#include "match_rows.h"

namespace tavrolin {

namespace {

// A slot of the table of the list labels' strings: a string, its group,
// and what a key of that label is (see key_code).
struct LabelSlot {
  SEXP ptr;
  int group;
  int code;
};

// What a key whose label is in group g, of e elements with names, does: an
// element j >= 0, the group's only one with names; or -2 - g, a group of
// none or several. -1 is a label that no list label has.
inline int code_of(int first, int e, int g) { return e == 1 ? first : -2 - g; }

// The list labels' groups, and the tables that find a label's group.
struct LabelTable {
  const SEXP *labels;  // of the elements
  int L;
  int *group;  // of each element
  // Pointer table: each list label's string, at most 70% full, so that the
  // table of a collection's set names stays in cache (the keys' labels find
  // theirs at the first or second slot all the same).
  LabelSlot *ptr;
  int ptr_bits, ptr_used;
  // Text table: slots hold the top 32 bits of a folded label's hash above
  // its group, or ~0 for none. At most half full, and at most 2^32 slots,
  // so that a slot's place comes from what it holds.
  uint64_t *text;
  int text_bits;
  // An element holding each group's label, and the number of groups.
  int *rep;
  int G, rep_cap;
  // Key labels whose string no list label has, with their code, so that
  // each is looked up by its text once.
  Strings missed;
  Heap *heap;
};

const uint64_t kFreeText = ~0ull;

inline unsigned ptr_slot_of(const LabelTable &t, SEXP c) {
  const unsigned mask = (1u << t.ptr_bits) - 1;
  unsigned s = pointer_slot(c, t.ptr_bits);
  while (t.ptr[s].ptr && t.ptr[s].ptr != c) s = (s + 1) & mask;
  return s;
}

void make_ptr(LabelTable *t, int bits) {
  LabelSlot *old = t->ptr;
  const int old_bits = t->ptr_bits;
  t->ptr = heap_array<LabelSlot>(t->heap, (size_t)1 << bits);
  memset(t->ptr, 0, sizeof(LabelSlot) << bits);
  t->ptr_bits = bits;
  if (!old) return;
  for (size_t s = 0; s < ((size_t)1 << old_bits); ++s)
    if (old[s].ptr) t->ptr[ptr_slot_of(*t, old[s].ptr)] = old[s];
  heap_give(t->heap, old);
}

inline uint64_t text_hash(SEXP c) {
  const char *s = CHAR(c);
  const int len = LENGTH(c);
  const Prefix p = fold_prefix(s, len);
  return folded_hash(p.head, p.tail, s, len);
}

void make_text(LabelTable *t, int bits) {
  uint64_t *old = t->text;
  const int old_bits = t->text_bits;
  t->text = heap_array<uint64_t>(t->heap, (size_t)1 << bits);
  memset(t->text, 0xff, sizeof(uint64_t) << bits);
  t->text_bits = bits;
  if (!old) return;
  const unsigned mask = (1u << bits) - 1;
  for (size_t s = 0; s < ((size_t)1 << old_bits); ++s) {
    if (old[s] == kFreeText) continue;
    // the slot's place comes from the top bits of the hash, which it holds
    unsigned at = (unsigned)((old[s] >> 32) >> (32 - bits));
    while (t->text[at] != kFreeText) at = (at + 1) & mask;
    t->text[at] = old[s];
  }
  heap_give(t->heap, old);
}

// The group of a label text, or a new one for element j when `add`; -1 when
// there is none.
int group_of_text(LabelTable *t, SEXP c, int j, bool add) {
  const uint64_t hash = text_hash(c);
  const uint64_t top = hash >> 32 << 32;
  const unsigned mask = (1u << t->text_bits) - 1;
  unsigned s = (unsigned)(hash >> (64 - t->text_bits));
  for (; t->text[s] != kFreeText; s = (s + 1) & mask) {
    const uint64_t v = t->text[s];
    if ((v >> 32 << 32) != top) continue;
    const int g = (int)(uint32_t)v;
    if (name_cmp(CHAR(t->labels[t->rep[g]]), CHAR(c)) == 0) return g;
  }
  if (!add) return -1;
  if (t->G == t->rep_cap) {
    int *rep = heap_array<int>(t->heap, (size_t)2 * t->rep_cap);
    memcpy(rep, t->rep, sizeof(int) * (size_t)t->G);
    heap_give(t->heap, t->rep);
    t->rep = rep;
    t->rep_cap *= 2;
  }
  const int g = t->G++;
  t->rep[g] = j;
  t->text[s] = top | (uint32_t)g;
  if (2 * (long long)t->G > (1LL << t->text_bits)) make_text(t, t->text_bits + 1);
  return g;
}

// Groups the L list labels. The tables start at the size that the labels'
// strings would need were they all distinct, up to 2^16 slots, so that few
// grow.
inline bool ptr_full(long long used, int bits) { return 10 * used > 7 * (1LL << bits); }

void make_label_table(LabelTable *t, const SEXP *labels, int L, Heap *h) {
  memset(t, 0, sizeof *t);
  t->labels = labels;
  t->L = L;
  t->heap = h;
  t->group = heap_array<int>(h, (size_t)L);
  int bits = 6;
  while (bits < 16 && (1LL << bits) < 2LL * L) ++bits;
  int pbits = 6;
  while (pbits < 16 && ptr_full(L, pbits)) ++pbits;
  make_ptr(t, pbits);
  make_text(t, bits);
  t->rep_cap = 1 << (bits - 1);
  t->rep = heap_array<int>(h, (size_t)t->rep_cap);
  make_strings(&t->missed, 6, h);
  for (int j = 0; j < L; ++j) {
    if (j + 16 < L) prefetch_text(labels[j + 16]);
    if (j + 8 < L) __builtin_prefetch(&t->ptr[pointer_slot(labels[j + 8], t->ptr_bits)]);
    const SEXP c = labels[j];
    if (j > 0 && c == labels[j - 1]) {
      t->group[j] = t->group[j - 1];
      continue;
    }
    const unsigned s = ptr_slot_of(*t, c);
    if (t->ptr[s].ptr) {
      t->group[j] = t->ptr[s].group;
      continue;
    }
    const int g = group_of_text(t, c, j, true);
    t->ptr[s] = LabelSlot{c, g, -1};
    t->group[j] = g;
    if (ptr_full(++t->ptr_used, t->ptr_bits)) make_ptr(t, t->ptr_bits + 1);
    poll_every(j);
  }
}

// The groups' elements that have names: those of group g are
// elems[start[g] .. start[g + 1] - 1], ascending.
struct GroupElements {
  int *start, *elems;
};

GroupElements group_elements(const Index &ix, const int *group, int L, int G, Heap *h) {
  GroupElements e;
  e.start = heap_array<int>(h, (size_t)G + 1);
  memset(e.start, 0, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j)
    if (group[j] >= 0 && ix.off[j + 1] > ix.off[j]) ++e.start[group[j] + 1];
  for (int g = 0; g < G; ++g) e.start[g + 1] += e.start[g];
  e.elems = heap_array<int>(h, (size_t)e.start[G]);
  int *next = heap_array<int>(h, (size_t)G + 1);
  memcpy(next, e.start, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j)
    if (group[j] >= 0 && ix.off[j + 1] > ix.off[j]) e.elems[next[group[j]]++] = j;
  heap_give(h, next);
  return e;
}

// What is made of the list labels is kept with the index for the next call
// whose list labels hold the same strings at every place: a list of
//   0  a copy of the labels (which keeps their strings alive, so that the
//      pointer table's addresses stay theirs)
//   1  each element's group        2  the pointer table, with each code
//   3  the text table              4  each group's element holding its label
//   5, 6  the groups' elements (GroupElements)
// Labels are compared pointer by pointer, 8 bytes a label, which costs far
// less than grouping them again. Kept for lists of kKeepLabelsFrom
// elements or more.
const int kKeepLabelsFrom = 256;
enum Kept { kKeptLabels, kKeptGroup, kKeptPtr, kKeptText, kKeptRep, kKeptStart, kKeptElems, kKeptParts };

int log2_of(R_xlen_t n) {
  int b = 0;
  while (((R_xlen_t)1 << b) < n) ++b;
  return ((R_xlen_t)1 << b) == n ? b : -1;
}

// The tables kept for these labels, into t and e; false where none are.
bool labels_kept(const Index &ix, const SEXP *labels, int L, LabelTable *t, GroupElements *e,
                 Heap *h) {
  SEXP kept = index_kept(ix);
  if (TYPEOF(kept) != VECSXP || XLENGTH(kept) != kKeptParts) return false;
  SEXP copy = VECTOR_ELT(kept, kKeptLabels), group = VECTOR_ELT(kept, kKeptGroup);
  SEXP ptr = VECTOR_ELT(kept, kKeptPtr), text = VECTOR_ELT(kept, kKeptText);
  SEXP rep = VECTOR_ELT(kept, kKeptRep), start = VECTOR_ELT(kept, kKeptStart);
  SEXP elems = VECTOR_ELT(kept, kKeptElems);
  if (TYPEOF(copy) != STRSXP || XLENGTH(copy) != L || TYPEOF(group) != INTSXP ||
      XLENGTH(group) != L || TYPEOF(ptr) != RAWSXP || TYPEOF(text) != RAWSXP ||
      TYPEOF(rep) != INTSXP || TYPEOF(start) != INTSXP || XLENGTH(start) != XLENGTH(rep) + 1 ||
      TYPEOF(elems) != INTSXP)
    return false;
  const int pbits = log2_of(XLENGTH(ptr) / (R_xlen_t)sizeof(LabelSlot));
  const int tbits = log2_of(XLENGTH(text) / (R_xlen_t)sizeof(uint64_t));
  if (pbits < 0 || tbits < 0 || XLENGTH(elems) != INTEGER(start)[XLENGTH(rep)]) return false;
  if (memcmp(STRING_PTR_RO(copy), labels, sizeof(SEXP) * (size_t)L) != 0) return false;
  memset(t, 0, sizeof *t);
  t->labels = labels;
  t->L = L;
  t->heap = h;
  t->group = INTEGER(group);
  t->ptr = (LabelSlot *)RAW(ptr);
  t->ptr_bits = pbits;
  t->text = (uint64_t *)RAW(text);
  t->text_bits = tbits;
  t->rep = INTEGER(rep);
  t->G = t->rep_cap = (int)XLENGTH(rep);
  make_strings(&t->missed, 6, h);
  e->start = INTEGER(start);
  e->elems = INTEGER(elems);
  return true;
}

// Keeps t and e, made for these labels, with the index.
void keep_labels(const Index &ix, SEXP labels_of, const LabelTable &t, const GroupElements &e) {
  const int L = t.L, G = t.G;
  SEXP kept = PROTECT(Rf_allocVector(VECSXP, kKeptParts));
  SET_VECTOR_ELT(kept, kKeptLabels, Rf_allocVector(STRSXP, L));
  SEXP copy = VECTOR_ELT(kept, kKeptLabels);
  for (int j = 0; j < L; ++j) SET_STRING_ELT(copy, j, STRING_ELT(labels_of, j));
  SET_VECTOR_ELT(kept, kKeptGroup, Rf_allocVector(INTSXP, L));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptGroup)), t.group, sizeof(int) * (size_t)L);
  SET_VECTOR_ELT(kept, kKeptPtr, Rf_allocVector(RAWSXP, (R_xlen_t)sizeof(LabelSlot) << t.ptr_bits));
  memcpy(RAW(VECTOR_ELT(kept, kKeptPtr)), t.ptr, sizeof(LabelSlot) << t.ptr_bits);
  SET_VECTOR_ELT(kept, kKeptText, Rf_allocVector(RAWSXP, (R_xlen_t)sizeof(uint64_t) << t.text_bits));
  memcpy(RAW(VECTOR_ELT(kept, kKeptText)), t.text, sizeof(uint64_t) << t.text_bits);
  SET_VECTOR_ELT(kept, kKeptRep, Rf_allocVector(INTSXP, G));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptRep)), t.rep, sizeof(int) * (size_t)G);
  SET_VECTOR_ELT(kept, kKeptStart, Rf_allocVector(INTSXP, (R_xlen_t)G + 1));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptStart)), e.start, sizeof(int) * ((size_t)G + 1));
  SET_VECTOR_ELT(kept, kKeptElems, Rf_allocVector(INTSXP, e.start[G]));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptElems)), e.elems, sizeof(int) * (size_t)e.start[G]);
  index_keeps(ix, kept);
  UNPROTECT(1);
}

inline int code_of_group(const GroupElements &e, int g) {
  if (g < 0) return -1;
  const int n = e.start[g + 1] - e.start[g];
  return code_of(n > 0 ? e.elems[e.start[g]] : -1, n, g);
}

// The code of a key's label (code_of).
inline int key_code(LabelTable *t, const GroupElements &e, SEXP c) {
  const unsigned s = ptr_slot_of(*t, c);
  if (t->ptr[s].ptr) return t->ptr[s].code;
  const unsigned m = slot_of(t->missed, c);
  if (t->missed.slot[m].ptr) return t->missed.slot[m].value;
  const int code = code_of_group(e, group_of_text(t, c, -1, false));
  add_string(&t->missed, m, c, code);
  return code;
}

// Whether the n ranks R, which never decrease, hold each of the m <= kLockstep
// u[0 .. m - 1]: held[i] for u[i]. A short element is read whole; a longer
// one searched without a branch on the comparisons, which would be guessed
// wrong half the time, its m searches side by side, as each step's reads do
// not wait on the others'.
const int kLockstep = 8;
inline void ranks_hold(const int *R, int n, const int *u, int m, bool *held) {
  if (n <= 16) {
    for (int i = 0; i < m; ++i) {
      int hit = 0;
      for (int x = 0; x < n; ++x) hit |= R[x] == u[i];
      held[i] = hit;
    }
    return;
  }
  const int *base[kLockstep];
  for (int i = 0; i < m; ++i) base[i] = R;
  for (int len = n; len > 1;) {
    const int half = len / 2;
    for (int i = 0; i < m; ++i) base[i] += half & -(int)(base[i][half - 1] < u[i]);
    len -= half;
  }
  for (int i = 0; i < m; ++i) {
    const int *b = base[i] + (*base[i] < u[i]);
    held[i] = b < R + n && *b == u[i];
  }
}

// Whether u's run holds element j: searched for it, its pairs being by
// ascending element.
template <class Run>
inline bool run_holds(const Run &run, int len, int j) {
  int lo = 0, hi = len - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int w = run.j(mid);
    if (w == j) return true;
    narrow(&lo, &hi, mid, j > w);
  }
  return false;
}

// What the keys are answered from, and where: whether each key is found, or
// the count of each element.
struct Answering {
  const Index *ix;
  const int *group;  // of each element
  GroupElements ge;
  int with_names;    // elements that have names
  int *found, *counts;
};

// Key k of group g, of several elements or of all of them, whose name is u
// (>= 0).
template <class Run>
void answer_key(const Answering &a, const Run &run, int len, int k, int g) {
  const int *eq = a.ge.elems + a.ge.start[g];
  const int e = a.ge.start[g + 1] - a.ge.start[g];
  if (e == a.with_names) {
    if (a.found) {
      a.found[k] = 1;
    } else {
      for (int x = 0; x < len; ++x) ++a.counts[run.j(x)];
    }
    return;
  }
  if ((long long)e * search_depth(len) < len) {
    for (int x = 0; x < e; ++x) {
      if (!run_holds(run, len, eq[x])) continue;
      if (a.found) {
        a.found[k] = 1;
        return;
      }
      ++a.counts[eq[x]];
    }
    if (a.found) a.found[k] = 0;
    return;
  }
  if (a.found) {
    int hit = 0;
    for (int x = 0; x < len && !hit; ++x) hit = a.group[run.j(x)] == g;
    a.found[k] = hit;
  } else {
    for (int x = 0; x < len; ++x) {
      const int j = run.j(x);
      a.counts[j] += a.group[j] == g;
    }
  }
}

const int kAhead = 8;

}  // namespace

void answer_by_keys(Heap *heap, void *data) {
  Matching *m = (Matching *)data;
  m->heap = heap;
  const Index &ix = *m->index;
  const int L = m->L, K = m->K;
  long long work = 0;
  // One group of every element without labels (whose elements' groups are
  // never read); with one list label, its group is every element's.
  LabelTable t;
  int G = 1;
  int *group = nullptr;
  if (m->one_list_label) {
    group = heap_array<int>(heap, (size_t)L);
    memset(group, 0, sizeof(int) * (size_t)L);
  }
  Answering a;
  a.ix = &ix;
  a.with_names = 0;
  for (int j = 0; j < L; ++j) a.with_names += ix.off[j + 1] > ix.off[j];
  // Without labels, the one group is every element's, answered as such,
  // and its elements are not listed.
  int every_start[2] = {0, a.with_names};
  const bool keep = !m->no_labels && !m->one_list_label && L >= kKeepLabelsFrom;
  bool kept = false;
  if (m->no_labels) {
    a.ge = GroupElements{every_start, every_start};
  } else if (keep && labels_kept(ix, m->list_labels, L, &t, &a.ge, heap)) {
    kept = true;
    group = t.group;
    G = t.G;
  } else {
    make_label_table(&t, m->list_labels, m->one_list_label ? 1 : L, heap);
    if (!m->one_list_label) group = t.group;
    G = t.G;
    a.ge = group_elements(ix, group, L, G, heap);
  }
  a.group = group;
  a.found = m->answer == kFoundAnswer ? m->found : nullptr;
  a.counts = m->answer == kCountsAnswer ? m->per_list : nullptr;
  // Each list label's code, now that the groups' elements are known, and
  // the one code of all keys, when there is one (else each key has its own
  // label).
  if (!m->no_labels && !kept) {
    for (size_t s = 0; s < ((size_t)1 << t.ptr_bits); ++s)
      if (t.ptr[s].ptr) t.ptr[s].code = code_of_group(a.ge, t.ptr[s].group);
    if (keep) keep_labels(ix, m->list_labels_of, t, a.ge);
  }
  const SEXP *kl = m->key_labels;
  const bool per_key = !m->no_labels && !m->one_key_label;
  int every = -1;
  if (m->no_labels)
    every = a.with_names > 0 ? -2 : -1;
  else if (m->one_key_label && K > 0)
    every = key_code(&t, a.ge, kl[0]);
  // The groups some key has, for the way each element took.
  bool *met_group = nullptr;
  if (m->took) {
    met_group = heap_array<bool>(heap, (size_t)G);
    memset(met_group, 0, (size_t)G);
  }
  // Per key: its name's u, for all keys at once, so that each string that
  // only its text finds is found once (kept in the result until the key is
  // answered, when that is whether keys are found); then its code
  // (key_code). A key whose label no list label has is looked up all the
  // same: such a call is nearly always a mistake, and is warned of.
  int *u = a.found ? a.found : heap_array<int>(heap, (size_t)K);
  memset(u, 0, sizeof(int) * (size_t)K);
  index_keys(ix, m->key, K, nullptr, u, heap, &work);
  int *kc = heap_array<int>(heap, (size_t)K);
  for (int k = 0; k < K; ++k) {
    int c = every;
    if (per_key) {
      if (k + 16 < K) __builtin_prefetch(&t.ptr[pointer_slot(kl[k + 16], t.ptr_bits)]);
      c = k > 0 && kl[k] == kl[k - 1] ? kc[k - 1] : key_code(&t, a.ge, kl[k]);
    }
    kc[k] = c;
    poll_every(k);
  }
  // The keys of groups of several elements answered; those of groups of one
  // kept for later, with their element in kc (else -1).
  bool met = false;
  int singles = 0;
  for (int k = 0; k < K; ++k) {
    if (k + kAhead < K && u[k + kAhead] >= 0 && kc[k + kAhead] < -1)
      __builtin_prefetch(&ix.run_at[u[k + kAhead]]);
    const int c = kc[k];
    kc[k] = -1;
    if (c == -1 || u[k] < 0) {
      if (a.found) a.found[k] = 0;  // no row
      met |= c != -1;
      if (met_group && c != -1) met_group[c >= 0 ? group[c] : -2 - c] = true;
      continue;
    }
    met = true;
    if (met_group) met_group[c >= 0 ? group[c] : -2 - c] = true;
    if (c >= 0) {
      kc[k] = c;
      ++singles;
      continue;
    }
    const int len = run_length(ix, u[k]);
    if (ix.pair_shift)
      answer_key(a, packed_run(ix, u[k]), len, k, -2 - c);
    else
      answer_key(a, wide_run(ix, u[k]), len, k, -2 - c);
    poll_work(&work, 1 + (len >> 4));
  }
  int *single = kc;
  // The keys of groups of one element, element by element: put in element
  // order by counting, each with its u, then each element's ranks searched
  // for its keys.
  if (singles > 0) {
    // at[j + 1] ends element j's keys, and, once they are placed, from the
    // last back, at[j + 1] starts them.
    int *at = heap_array<int>(heap, (size_t)L + 1);
    memset(at, 0, sizeof(int) * ((size_t)L + 1));
    for (int k = 0; k < K; ++k) at[single[k] + 1] += single[k] >= 0;
    for (int j = 0; j < L; ++j) at[j + 1] += at[j];
    int *order = heap_array<int>(heap, (size_t)singles);
    for (int k = K - 1; k >= 0; --k)
      if (single[k] >= 0) order[--at[single[k] + 1]] = k;
    heap_give(heap, single);
    const int kFar = 16;
    for (int j = 0; j < L; ++j) {
      const int from = at[j + 1], to = j + 1 < L ? at[j + 2] : singles;
      if (from == to) continue;
      if (j + 2 < L) __builtin_prefetch(ix.rank + ix.off[j + 2]);
      const int *R = ix.rank + ix.off[j];
      const int n = ix.off[j + 1] - ix.off[j];
      for (int x = from; x < to; x += kLockstep) {
        const int w = to - x < kLockstep ? to - x : kLockstep;
        int uu[kLockstep];
        bool held[kLockstep];
        for (int i = 0; i < w; ++i) {
          if (x + i + kFar < singles) __builtin_prefetch(&u[order[x + i + kFar]]);
          uu[i] = u[order[x + i]];
        }
        ranks_hold(R, n, uu, w, held);
        for (int i = 0; i < w; ++i) {
          if (a.found)
            a.found[order[x + i]] = held[i];
          else
            a.counts[j] += held[i];
        }
      }
      poll_work(&work, to - from + 1);
    }
  }
  m->no_label_met = K > 0 && !met && !m->no_labels;
  if (m->took)
    for (int j = 0; j < L; ++j)
      if ((!group || (group[j] >= 0 && met_group[group[j]])) && met && ix.off[j + 1] > ix.off[j])
        m->took[j] = kIndexKeys;
}

}  // namespace tavrolin
