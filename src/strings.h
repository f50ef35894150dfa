// The pointer table of strings that the matching and the sort by ranks of
// shared strings build as they meet strings, in the process heap.
#ifndef TAVROLIN_STRINGS_H
#define TAVROLIN_STRINGS_H

#include <string.h>

#include "compare.h"
#include "scratch.h"

namespace tavrolin {

// A pointer table (see probe_pointer in compare.h) that grows in the heap:
// the strings met, each with a number of the table's user (a group, a
// value, a string's place among the distinct ones), in slots of 16 bytes
// (NameSlot), so that a string met again is found in one read.
struct Strings {
  NameSlot *slot;
  int bits, used;
  Heap *heap;
};

inline void make_strings(Strings *t, int bits, Heap *heap) {
  size_t bytes = sizeof(NameSlot) << bits;
  t->slot = (NameSlot *)heap_take(heap, bytes);
  memset(t->slot, 0, bytes);
  t->bits = bits;
  t->used = 0;
  t->heap = heap;
}

// The slot that holds c, or the free one where it goes.
inline unsigned slot_of(const Strings &t, SEXP c) {
  const NameSlot *slot = t.slot;
  return probe_pointer(c, t.bits, [&](unsigned s) { return slot[s].ptr == nullptr; },
                       [&](unsigned s) { return slot[s].ptr == c; });
}

// Whether a string more would fill more than half of the table.
inline bool full(const Strings &t) { return 2 * ((long long)t.used + 1) > (1LL << t.bits); }

inline void grow_strings(Strings *t) {
  NameSlot *old = t->slot;
  int old_bits = t->bits, used = t->used;
  make_strings(t, old_bits + 1, t->heap);
  for (size_t s = 0; s < ((size_t)1 << old_bits); ++s)
    if (old[s].ptr) t->slot[slot_of(*t, old[s].ptr)] = old[s];
  t->used = used;
  heap_give(t->heap, old);
}

// Puts string c, whose slot is s (slot_of), in the table with `value`,
// growing the table first when it is half full.
inline void add_string(Strings *t, unsigned s, SEXP c, int value) {
  if (full(*t)) {
    grow_strings(t);
    s = slot_of(*t, c);
  }
  t->slot[s] = NameSlot{c, value, 0};
  ++t->used;
}

}  // namespace tavrolin

#endif
