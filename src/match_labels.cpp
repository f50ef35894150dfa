// Grouping the keys by label.
//
// Labels that compare equal as names belong to one group. R keeps one
// CHARSXP per distinct string, and labels repeat: a label is looked up by its
// pointer first, and only a pointer not seen before is looked up by its
// folded text, which finds its case variants. Both tables grow with what is
// put in them, so a call with few distinct labels takes little memory however
// many keys it has.
#include <string.h>

#include "match.h"

namespace tavrolin {

namespace {

// The table of label texts: open addressing over group numbers by the hash
// of the folded text; an empty slot holds -1. The table has at least twice
// as many slots as groups, so probes stay short.
struct Slots {
  int *slot;
  int bits;
  unsigned mask;
};

void make_slots(Slots *t, int bits, Heap *h) {
  heap_give(h, t->slot);
  t->slot = heap_array<int>(h, (size_t)1 << bits);
  memset(t->slot, 0xff, sizeof(int) << bits);
  t->bits = bits;
  t->mask = (unsigned)((1ull << bits) - 1);
}

inline unsigned first_slot(const Slots &t, uint64_t hash) {
  return (unsigned)(hash >> (64 - t.bits));
}

// Places entry e, of hash `hash`, in the first empty slot.
inline void put(Slots *t, uint64_t hash, int e) {
  unsigned s = first_slot(*t, hash);
  while (t->slot[s] >= 0) s = (s + 1) & t->mask;
  t->slot[s] = e;
}

template <class T>
T *grown(Heap *h, T *old, int used, int cap) {
  T *now = heap_array<T>(h, (size_t)cap);
  if (used > 0) memcpy(now, old, sizeof(T) * (size_t)used);
  heap_give(h, old);
  return now;
}

struct Labels {
  // Pointers seen, each with its group, which is -1 for a list label that
  // no key has.
  Strings pointers;
  // Groups: group q has the Prefix, length and CHARSXP of its first label.
  Slots texts;
  Prefix *pre;
  int *len;
  SEXP *rep;
  int ng, gcap;
  Heap *heap;
};

void init_labels(Labels *t, Heap *h) {
  const int bits = 8;
  memset(t, 0, sizeof *t);
  t->heap = h;
  make_strings(&t->pointers, bits, h);
  make_slots(&t->texts, bits, h);
  t->gcap = 1 << (bits - 1);
  t->pre = heap_array<Prefix>(h, t->gcap);
  t->len = heap_array<int>(h, t->gcap);
  t->rep = heap_array<SEXP>(h, t->gcap);
}

// The group of a label text not seen by pointer before; a new group when
// `add`, else -1 when there is none.
int group_of_text(Labels *t, SEXP c, bool add) {
  const char *s = CHAR(c);
  int len = LENGTH(c);
  Prefix p = fold_prefix(s, len);
  uint64_t hash = folded_hash(p.head, p.tail, s, len);
  unsigned slot = first_slot(t->texts, hash);
  for (;; slot = (slot + 1) & t->texts.mask) {
    int q = t->texts.slot[slot];
    if (q < 0) break;
    if (same_name(p, s, len, t->pre[q], t->rep[q], t->len[q])) return q;
  }
  if (!add) return -1;
  if (t->ng == t->gcap) {
    t->gcap *= 2;
    t->pre = grown(t->heap, t->pre, t->ng, t->gcap);
    t->len = grown(t->heap, t->len, t->ng, t->gcap);
    t->rep = grown(t->heap, t->rep, t->ng, t->gcap);
    make_slots(&t->texts, t->texts.bits + 1, t->heap);
    for (int q = 0; q < t->ng; ++q) {
      const char *r = CHAR(t->rep[q]);
      put(&t->texts, folded_hash(t->pre[q].head, t->pre[q].tail, r, t->len[q]), q);
    }
  }
  int q = t->ng++;
  t->pre[q] = p;
  t->len[q] = len;
  t->rep[q] = c;
  put(&t->texts, hash, q);
  return q;
}

// A label's string met for the first time, whose pointer slot is s.
__attribute__((noinline)) int group_of_new(Labels *t, SEXP c, unsigned s, bool add) {
  int q = group_of_text(t, c, add);
  add_string(&t->pointers, s, c, q);
  return q;
}

// The group of a label: nearly always found by pointer, which is kept
// inline, the rest apart.
inline int group_of(Labels *t, SEXP c, bool add) {
  unsigned s = slot_of(t->pointers, c);
  if (t->pointers.slot[s].ptr) return t->pointers.slot[s].value;
  return group_of_new(t, c, s, add);
}

}  // namespace

void group_by_label(const SEXP *key_labels, int K, const SEXP *list_labels, int L,
                    KeyGroups *groups, int *list_group, Heap *h) {
  Labels t;
  init_labels(&t, h);
  // The group of each key, then the keys of each group in ascending key
  // order, by counting.
  int *of = heap_array<int>(h, K);
  // A label's pointer slot is asked for ahead, and its text further ahead:
  // a label met for the first time is looked up by its text, and the
  // labels of many keys (a set's name for each) are many strings, each a
  // wait on memory.
  for (int k = 0; k < K; ++k) {
    if (k + 16 < K) prefetch_text(key_labels[k + 16]);
    if (k + 8 < K) __builtin_prefetch(&t.pointers.slot[pointer_slot(key_labels[k + 8], t.pointers.bits)]);
    of[k] = k > 0 && key_labels[k] == key_labels[k - 1] ? of[k - 1] : group_of(&t, key_labels[k], true);
    poll_every(k);
  }
  int G = t.ng;
  int *start = heap_array<int>(h, (size_t)G + 1);
  memset(start, 0, sizeof(int) * ((size_t)G + 1));
  for (int k = 0; k < K; ++k) ++start[of[k] + 1];
  for (int q = 0; q < G; ++q) start[q + 1] += start[q];
  int *members = heap_array<int>(h, K);
  int *next = heap_array<int>(h, (size_t)G + 1);
  memcpy(next, start, sizeof(int) * (size_t)G);
  for (int k = 0; k < K; ++k) members[next[of[k]]++] = k;
  groups->members = members;
  groups->start = start;
  groups->count = G;
  groups->of = of;
  heap_give(h, next);
  for (int j = 0; j < L; ++j) {
    if (j + 16 < L) prefetch_text(list_labels[j + 16]);
    if (j + 8 < L) __builtin_prefetch(&t.pointers.slot[pointer_slot(list_labels[j + 8], t.pointers.bits)]);
    list_group[j] = j > 0 && list_labels[j] == list_labels[j - 1] ? list_group[j - 1]
                                                                  : group_of(&t, list_labels[j], false);
  }
}

}  // namespace tavrolin
