// The list labels grouped: labels that compare equal as names form one
// group, and every way of matching finds a key's group through the same
// tables (match.h, LabelTable).
//
// R keeps one CHARSXP per distinct string, and labels repeat: a label is
// looked up by its pointer first, and only a pointer not seen before is
// looked up by its folded text, which finds its case variants. The groups
// are made of the list labels, once a call, or once for every call that
// passes the same labels through a kept index, which keeps the tables; a
// key's label finds its group among them, and a key whose label no list
// label has is matched nowhere.
//
// The tables are flat arrays, so that the index can keep them as R vectors:
//   ptr    a slot for each list label's string: the string, its group and
//          what a key of that label does (its code, see code_of_group);
//          at most 70% full, so that the table of a collection's set names
//          stays in cache
//   text   a slot for each group: the top 32 bits of the hash of its folded
//          text above the group, ~0 for none; at most half full
//   rep    the group's first label
// Key labels whose string no list label has are kept with their group and
// code in a table of the call's own (`missed`), so that each is looked up by
// its text once.
#include <string.h>

#include "args.h"
#include "match_rows.h"
#include "order.h"
#include "sets.h"

namespace tavrolin {

namespace {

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

// The group of a label text, whose text_hash is `hash`, or a new one when
// `add`; -1 when there is none.
int group_of_hashed(LabelTable *t, SEXP c, uint64_t hash, bool add) {
  const uint64_t top = hash >> 32 << 32;
  const unsigned mask = (1u << t->text_bits) - 1;
  unsigned s = (unsigned)(hash >> (64 - t->text_bits));
  for (; t->text[s] != kFreeText; s = (s + 1) & mask) {
    const uint64_t v = t->text[s];
    if ((v >> 32 << 32) != top) continue;
    const int g = (int)(uint32_t)v;
    if (name_cmp(CHAR(t->rep[g]), CHAR(c)) == 0) return g;
  }
  if (!add) return -1;
  if (t->G == t->rep_cap) {
    SEXP *rep = heap_array<SEXP>(t->heap, (size_t)2 * t->rep_cap);
    memcpy(rep, t->rep, sizeof(SEXP) * (size_t)t->G);
    heap_give(t->heap, t->rep);
    t->rep = rep;
    t->rep_cap *= 2;
  }
  const int g = t->G++;
  t->rep[g] = c;
  t->text[s] = top | (uint32_t)g;
  if (2 * (long long)t->G > (1LL << t->text_bits)) make_text(t, t->text_bits + 1);
  return g;
}

inline int group_of_text(LabelTable *t, SEXP c, bool add) {
  return group_of_hashed(t, c, text_hash(c), add);
}

// Where a text of hash `hash` is looked for first.
inline const uint64_t *text_slot(const LabelTable &t, uint64_t hash) {
  return &t.text[(unsigned)(hash >> (64 - t.text_bits))];
}

inline bool ptr_full(long long used, int bits) { return 10 * used > 7 * (1LL << bits); }

// The slot of the call's own table that holds a key label whose string no
// list label has: looked up by its text the first time it is met, and kept
// with its group and its code (-1 where codes are not wanted, e == null).
const NameSlot &missed_slot(LabelTable *t, SEXP c, const GroupElements *e) {
  unsigned m = slot_of(t->missed, c);
  if (!t->missed.slot[m].ptr) {
    const int g = group_of_text(t, c, false);
    add_string(&t->missed, m, c, g);
    m = slot_of(t->missed, c);
    t->missed.slot[m].unused = e ? code_of_group(*e, g) : -1;
  }
  return t->missed.slot[m];
}

}  // namespace

void empty_label_table(LabelTable *t, int n, Heap *h) {
  memset(t, 0, sizeof *t);
  t->heap = h;
  // The tables start at the size that n distinct labels would need, so
  // that few grow.
  int bits = 6;
  while (bits < 30 && (1LL << bits) < 2LL * n) ++bits;
  int pbits = 6;
  while (pbits < 30 && ptr_full(n, pbits)) ++pbits;
  make_ptr(t, pbits);
  make_text(t, bits);
  t->rep_cap = 1 << (bits - 1);
  t->rep = heap_array<SEXP>(h, (size_t)t->rep_cap);
  make_strings(&t->missed, 6, h);
}

namespace {

// label_add with the text's hash made ahead (0: not yet).
int label_add_hashed(LabelTable *t, SEXP c, uint64_t hash) {
  const unsigned s = ptr_slot_of(*t, c);
  if (t->ptr[s].ptr) return t->ptr[s].group;
  const int g = group_of_hashed(t, c, hash ? hash : text_hash(c), true);
  t->ptr[s] = LabelSlot{c, g, -1};
  if (ptr_full(++t->ptr_used, t->ptr_bits)) make_ptr(t, t->ptr_bits + 1);
  return g;
}

}  // namespace

int label_add(LabelTable *t, SEXP c) { return label_add_hashed(t, c, 0); }

void make_label_table(LabelTable *t, const SEXP *labels, int n, int L, Heap *h) {
  // sized for the distinct strings that a sample of the labels says
  empty_label_table(t, n > 64 ? (int)distinct_strings(&labels, &n, 1, n) : n, h);
  t->labels = labels;
  t->L = n;
  t->group = heap_array<int>(h, (size_t)(L > n ? L : n));
  // Each label's pointer slot asked for ahead, and its text further ahead;
  // where the labels are many distinct strings (a set's name each), each
  // label's text hash is made ahead too, and its text slot asked for, as
  // nearly every label is then a new string.
  const bool many = t->text_bits > 16;
  const int kRing = 16;
  uint64_t hash[kRing] = {0};
  for (int j = 0; many && j < n && j < kRing; ++j) {
    hash[j] = text_hash(labels[j]);
    __builtin_prefetch(text_slot(*t, hash[j]));
  }
  for (int j = 0; j < n; ++j) {
    if (j + 2 * kRing < n) prefetch_text(labels[j + 2 * kRing]);
    if (j + 8 < n) __builtin_prefetch(&t->ptr[pointer_slot(labels[j + 8], t->ptr_bits)]);
    const SEXP c = labels[j];
    const uint64_t hj = many ? hash[j % kRing] : 0;
    if (many && j + kRing < n) {
      const uint64_t ha = text_hash(labels[j + kRing]);
      hash[j % kRing] = ha;
      __builtin_prefetch(text_slot(*t, ha));
    }
    if (j > 0 && c == labels[j - 1]) {
      t->group[j] = t->group[j - 1];
      continue;
    }
    t->group[j] = label_add_hashed(t, c, hj);
    poll_every(j);
  }
  // one label for every element
  for (int j = n; j < L; ++j) t->group[j] = t->group[0];
}

void labels_of_keys(LabelTable *t, const SEXP *labels, int K, const GroupElements *e, int *out,
                    Heap *h) {
  // By pointer, each label's slot asked for ahead and its text further
  // ahead; the labels that no list label's string is are kept for later.
  int *later = heap_array<int>(h, (size_t)(K > 0 ? K : 1));
  int nl = 0;
  bool pending = false;  // the label before, kept for later
  for (int k = 0; k < K; ++k) {
    if (k + 16 < K) prefetch_text(labels[k + 16]);
    if (k + 8 < K) __builtin_prefetch(&t->ptr[pointer_slot(labels[k + 8], t->ptr_bits)]);
    const SEXP c = labels[k];
    if (k > 0 && c == labels[k - 1]) {
      out[k] = out[k - 1];
      if (pending) later[nl++] = k;
      continue;
    }
    const unsigned s = ptr_slot_of(*t, c);
    pending = !t->ptr[s].ptr;
    if (!pending) {
      out[k] = e ? t->ptr[s].code : t->ptr[s].group;
    } else {
      out[k] = -1;
      later[nl++] = k;
    }
    poll_every(k);
  }
  // The others by their text, in the call's table of the strings met
  // (where a label is met again: few distinct strings, as three
  // sub-collections' labels in the other case); once the table finds few
  // of them again, by their text alone, each label's text and its text
  // slot asked for ahead, its hash made as its slot is asked for.
  const int kRing = 16;
  uint64_t hash[kRing];
  bool cached = true;
  long long met = 0, again = 0;
  for (int x = 0; x < nl && x < kRing; ++x) {
    hash[x % kRing] = text_hash(labels[later[x]]);
    __builtin_prefetch(text_slot(*t, hash[x % kRing]));
  }
  for (int x = 0; x < nl; ++x) {
    if (x + 2 * kRing < nl) prefetch_text(labels[later[x + 2 * kRing]]);
    const int k = later[x];
    const SEXP c = labels[k];
    const uint64_t hk = hash[x % kRing];
    if (x + kRing < nl) {
      const uint64_t ha = text_hash(labels[later[x + kRing]]);
      hash[x % kRing] = ha;
      __builtin_prefetch(text_slot(*t, ha));
    }
    if (x > 0 && later[x - 1] == k - 1 && c == labels[k - 1]) {
      out[k] = out[k - 1];
      continue;
    }
    unsigned m = 0;
    if (cached) {
      m = slot_of(t->missed, c);
      if (t->missed.slot[m].ptr) {
        ++again;
        out[k] = e ? t->missed.slot[m].unused : t->missed.slot[m].value;
        continue;
      }
    }
    const int g = group_of_hashed(t, c, hk, false);
    const int code = e ? code_of_group(*e, g) : -1;
    out[k] = e ? code : g;
    if (cached) {
      add_string(&t->missed, m, c, g);
      t->missed.slot[slot_of(t->missed, c)].unused = code;
      if (++met == 4096 && 4 * again < met) cached = false;
    }
    poll_every(x);
  }
  heap_give(h, later);
}

int label_group(LabelTable *t, SEXP c) {
  const unsigned s = ptr_slot_of(*t, c);
  if (t->ptr[s].ptr) return t->ptr[s].group;
  return missed_slot(t, c, nullptr).value;
}

int label_code(LabelTable *t, const GroupElements &e, SEXP c) {
  const unsigned s = ptr_slot_of(*t, c);
  if (t->ptr[s].ptr) return t->ptr[s].code;
  return missed_slot(t, c, &e).unused;
}

GroupElements group_elements(const Index &ix, const int *group, int L, int G, Heap *h) {
  GroupElements e;
  e.start = heap_array<int>(h, (size_t)G + 1);
  memset(e.start, 0, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j)
    if (group[j] >= 0 && names_of(ix, j) > 0) ++e.start[group[j] + 1];
  for (int g = 0; g < G; ++g) e.start[g + 1] += e.start[g];
  e.elems = heap_array<int>(h, (size_t)e.start[G]);
  int *next = heap_array<int>(h, (size_t)G + 1);
  memcpy(next, e.start, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j)
    if (group[j] >= 0 && names_of(ix, j) > 0) e.elems[next[group[j]]++] = j;
  heap_give(h, next);
  return e;
}

namespace {

// What is made of the list labels is kept with the index for the next call
// whose list labels hold the same strings at every place: a list of
//   0  a copy of the labels (which keeps their strings alive, so that the
//      pointer table's addresses stay theirs)
//   1  each element's group        2  the pointer table, with each code
//   3  the text table              4  each group's first label
//   5, 6  the groups' elements (GroupElements)
// Labels are compared pointer by pointer, 8 bytes a label, which costs far
// less than grouping them again.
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
      TYPEOF(rep) != STRSXP || TYPEOF(start) != INTSXP || XLENGTH(start) != XLENGTH(rep) + 1 ||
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
  // (read only: a call adds no group to kept tables)
  t->rep = (SEXP *)STRING_PTR_RO(rep);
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
  SET_VECTOR_ELT(kept, kKeptRep, Rf_allocVector(STRSXP, G));
  SEXP rep = VECTOR_ELT(kept, kKeptRep);
  for (int g = 0; g < G; ++g) SET_STRING_ELT(rep, g, t.rep[g]);
  SET_VECTOR_ELT(kept, kKeptStart, Rf_allocVector(INTSXP, (R_xlen_t)G + 1));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptStart)), e.start, sizeof(int) * ((size_t)G + 1));
  SET_VECTOR_ELT(kept, kKeptElems, Rf_allocVector(INTSXP, e.start[G]));
  memcpy(INTEGER(VECTOR_ELT(kept, kKeptElems)), e.elems, sizeof(int) * (size_t)e.start[G]);
  index_keeps(ix, kept);
  UNPROTECT(1);
}

}  // namespace

void list_label_table(const Matching &m, LabelTable *t, GroupElements *e, Heap *h) {
  const Index *ix = m.index;
  const int L = m.L;
  const bool keep = ix && !m.one_list_label && L >= kKeepLabelsFrom;
  if (keep && labels_kept(*ix, m.list_labels, L, t, e, h)) return;
  make_label_table(t, m.list_labels, m.one_list_label ? 1 : L, L, h);
  if (!ix) {
    e->start = e->elems = nullptr;
    return;
  }
  // Through an index, the groups' elements, and each list label's code.
  *e = group_elements(*ix, t->group, L, t->G, h);
  for (size_t s = 0; s < ((size_t)1 << t->ptr_bits); ++s)
    if (t->ptr[s].ptr) t->ptr[s].code = code_of_group(*e, t->ptr[s].group);
  if (keep) keep_labels(*ix, m.list_labels_of, *t, *e);
}

void group_by_label(LabelTable *t, const SEXP *key_labels, int K, bool one_key_label, int L,
                    KeyGroups *groups, int *list_group, Heap *h) {
  // The group of each key (the last, kept for keys whose label no list
  // label has, which no element has); then the keys of each group in
  // ascending key order, by counting.
  const int G = t->G + 1, none = t->G;
  int *of = heap_array<int>(h, K > 0 ? K : 1);
  if (one_key_label) {
    const int g = K > 0 ? label_group(t, key_labels[0]) : -1;
    for (int k = 0; k < K; ++k) of[k] = g >= 0 ? g : none;
  } else {
    labels_of_keys(t, key_labels, K, nullptr, of, h);
    for (int k = 0; k < K; ++k)
      if (of[k] < 0) of[k] = none;
  }
  int *start = heap_array<int>(h, (size_t)G + 1);
  memset(start, 0, sizeof(int) * ((size_t)G + 1));
  for (int k = 0; k < K; ++k) ++start[of[k] + 1];
  for (int q = 0; q < G; ++q) start[q + 1] += start[q];
  int *members = heap_array<int>(h, K > 0 ? K : 1);
  int *next = heap_array<int>(h, (size_t)G + 1);
  memcpy(next, start, sizeof(int) * (size_t)G);
  for (int k = 0; k < K; ++k) members[next[of[k]]++] = k;
  heap_give(h, next);
  groups->members = members;
  groups->start = start;
  groups->count = G;
  groups->of = of;
  // An element whose label no key has is matched nowhere.
  for (int j = 0; j < L; ++j) {
    const int g = t->group[j];
    list_group[j] = start[g + 1] > start[g] ? g : -1;
  }
}

namespace {

struct UniqueWork {
  SEXP x, res;
};

void unique_of(Heap *h, void *data) {
  UniqueWork *w = (UniqueWork *)data;
  const int n = LENGTH(w->x);
  LabelTable t;
  make_label_table(&t, STRING_PTR_RO(w->x), n, n, h);
  // Each group's first label is the first of its spellings met, and the
  // groups are numbered as they are met.
  SEXP res = Rf_allocVector(STRSXP, t.G);
  SET_VECTOR_ELT(w->res, 0, res);
  for (int g = 0; g < t.G; ++g) SET_STRING_ELT(res, g, t.rep[g]);
}

}  // namespace

SEXP unique_names_of(SEXP x) {
  UniqueWork w{PROTECT(as_names(x, arg("x"))), PROTECT(Rf_allocVector(VECSXP, 1))};
  Heap heap;
  with_heap(&heap, unique_of, &w);
  SEXP res = VECTOR_ELT(w.res, 0);
  SET_VECTOR_ELT(w.res, 0, R_NilValue);  // so that the result is referred to once
  UNPROTECT(2);
  return res;
}

}  // namespace tavrolin
