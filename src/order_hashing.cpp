// The sort by hashing, for a vector of more than kSmall names (order.h) but
// shorter than the sort by runs takes, or whose strings lie too far apart for
// it. It runs in phases, each a function below whose inputs and outputs are
// named; the vector's strings p[0 .. n - 1] are all it is given, with the
// heap for its scratch (or none, for R's transient allocator).
//
// Equal strings share one CHARSXP in R's string cache, so the distinct
// strings can be found by pointer, and gene-like data repeats each name
// several times. The distinct strings are then read once and grouped into
// classes of names that compare equal (case variants, or the same bytes in
// another declared encoding), the classes are sorted, and a counting pass
// over the vector in index order places every index in its class. The
// counting pass visits indices in ascending order, so equal names keep
// ascending index order.
//
//   find_pointers       p            -> Pointers: the distinct pointers (the
//                                       entries) and each one's first index
//   classes_by_hashing  p, Pointers  -> Classes: a record per class, sorted
//     taken when at most half of the names are distinct pointers; otherwise
//   sort_pointers       p, Pointers  -> Classes: a record per entry, sorted
//   classes_from_runs   Classes      -> the classes numbered, in sorted order
//   place_classes       Classes      -> out, the order
//
// The phases pass on what they know of each element in out[], the one array
// of n ints besides the scratch:
//   after find_pointers  an element whose pointer came earlier: the index of
//                        that pointer's first element (>= 0); a first
//                        element: -1, or minus its number of elements when
//                        counting early (see below)
//   after the classes    a first element: class_code(its class), < 0
//   after place_classes  the order
//
// A vector of up to kCountEarly names is counted early: each first element
// holds how many elements have its pointer, and its class adds that number
// to its count when the pointer is given its class. The counting pass over
// the whole vector that place_classes would otherwise make is spared, and
// for such a vector out[] stays in cache. For a longer one, the extra write
// to a random place in out[] for every repeated name waits on memory and
// costs more than the pass saves.
//
// Scratch costs time to take, and from R's allocator it also costs R's
// collector time (see order_distinct), so a sort takes one block up front
// (take_block), before any of it is in use, and needs no more unless many of
// the names are distinct. In the order it is held, for n names, 2^bits the
// least power of two of at least n (and 64):
//   table  4 * 2^bits    a slot per name: numbers pointers in find_pointers,
//                        then classes in classes_by_hashing; then scratch of
//                        the records sort, when large enough; then the
//                        placed indices in place_classes
//   first  4 * 2^bits/2  the first index of each listed pointer
//   rec    16 * room     the records of up to room = n / 3 + 1 classes
//   ccnt   4 * room      per class: its number of names, then where its next
//                        index goes
// classes_by_hashing takes rec and ccnt anew, for every entry, when there are
// more than `room` classes, and scratch for its records sort when the table
// is too small for it. sort_pointers takes a record for every entry and uses
// the block from its start as the records sort's scratch (first[] is read
// before the sort); the class counts then go past the table.
#include <string.h>

#include "order.h"
#include "records.h"

namespace tavrolin {

namespace {

// Up to this length a sort counts each element's name as it finds the
// element's pointer (see sort_by_hashing).
const int kCountEarly = 1 << 19;

int table_bits(long long want) {
  int bits = 6;
  while ((1LL << bits) < want) ++bits;
  return bits;
}

// Slot of a name in a table of 2^(64 - shift) slots, from its record and its
// text.
inline unsigned class_slot(const NameRec &r, const char *s, int len, int shift) {
  return (unsigned)(folded_hash(r.head, r.tail, s, len) >> shift);
}

struct Block {
  int bits;
  int *table;
  int *first;
  NameRec *rec;
  int *ccnt;
  int room;
  char *base;

  size_t table_bytes() const { return sizeof(int) << bits; }
};

// Scratch from the heap, or from R's transient allocator when heap is null.
void *take(Heap *heap, size_t count, size_t size) {
  return heap ? heap_take(heap, count * size) : R_alloc(count, (int)size);
}

Block take_block(int n, Heap *heap) {
  Block b;
  b.bits = table_bits(n);
  int first_room = 1 << (b.bits - 1);
  b.room = n / 3 + 1;
  size_t bytes = b.table_bytes() + sizeof(int) * (size_t)first_room +
                 (sizeof(NameRec) + sizeof(int)) * (size_t)b.room;
  b.base = (char *)take(heap, bytes, 1);
  b.table = (int *)b.base;
  b.first = b.table + ((size_t)1 << b.bits);
  b.rec = (NameRec *)(b.first + first_room);
  b.ccnt = (int *)(b.rec + b.room);
  return b;
}

// How a first element's out[] holds its class, and reads it back.
inline int class_code(int k) { return -1 - k; }
inline int class_of(int code) { return -1 - code; }

// The distinct pointers of a vector, in order of first appearance: entry d
// is the pointer of element first_of(d). Only the first `listed` entries
// were looked up; every element from `rest` on is an entry of its own.
struct Pointers {
  const int *first;
  int nd;
  int listed;
  int rest;
  int first_of(int d) const { return d < listed ? first[d] : rest + (d - listed); }
};

// Finds the distinct pointers by hashing their addresses into b.table (a
// slot holds the index of the first element of a pointer), writing their
// first indices into b.first, and out[] as said above. Once half of the
// slots are full, most strings are distinct, and each element left becomes
// an entry of its own without being looked up: equal strings among them
// still sort together, as equal names do, and the table's load stays at one
// half or less.
Pointers find_pointers(const SEXP *p, int n, bool early, const Block &b, int *out) {
  int *table = b.table, *first = b.first;
  memset(table, 0xff, b.table_bytes());
  const int bits = b.bits, full = 1 << (bits - 1);
  int i = 0, nd = 0;
  for (; i < n && nd < full; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&table[pointer_slot(p[i + kAhead], bits)]);
    SEXP c = p[i];
    unsigned s = probe_pointer(c, bits, [&](unsigned t) { return table[t] < 0; },
                               [&](unsigned t) { return p[table[t]] == c; });
    int f = table[s];
    if (f < 0) {
      table[s] = i;
      first[nd++] = i;
      out[i] = -1;
    } else {
      out[i] = f;
      if (early) --out[f];
    }
    poll_interrupt(i);
  }
  Pointers e{first, nd, nd, i};
  for (; i < n; ++i) out[i] = -1;
  e.nd += n - e.rest;
  return e;
}

// The sorted records, one per class or one per entry, and the classes'
// counts.
struct Classes {
  NameRec *rec;
  int nrec;
  int *ccnt;
  int off;  // the start that every name shares, past which the records are made
};

// Classes found by hashing the folded text of each distinct pointer into
// b.table, numbered in order of first appearance; only the classes are
// sorted. Each class has the packed prefix and index of its first name.
// Taken when at most half of the names are distinct pointers, so every entry
// is listed. Writes each first element's class into out[], and counts the
// classes when counting early (ccnt[] starts at zero otherwise).
Classes classes_by_hashing(const SEXP *p, const Pointers &e, bool early, const Block &b, int *out,
                           Heap *heap) {
  int *table = b.table;
  const int *first = e.first;
  const int nd = e.nd;
  // The start that every name shares, checked before the classes are made
  // (they are counted as they are made, and could not be made again).
  Skip skip = skip_of([&](int d) { return p[first[d]]; }, nd);
  if (skip.off) {
    int least = skip.off;
    for (int d = 0; d < nd && least >= kSkipFrom; ++d) {
      if (d + kAhead < nd) prefetch_text(p[first[d + kAhead]]);
      const int m = shared_start(skip, CHAR(p[first[d]]), LENGTH(p[first[d]]));
      least = m < least ? m : least;
    }
    skip.off = least >= kSkipFrom ? least : 0;
  }
  RecCmp cmp{p, skip.off};
  NameRec *rec = b.rec;
  int *ccnt = b.ccnt;
  int room = b.room, nc = 0;
  memset(table, 0xff, b.table_bytes());
  const unsigned mask = (unsigned)((1ull << b.bits) - 1);
  const int shift = 64 - b.bits;
  // Each step waits on memory that an earlier step asks for: the pointer
  // of a distinct string 3 * kAhead ahead, its text 2 * kAhead ahead, its
  // record and class slot kAhead ahead (kept in `rec_of` and `slot_of`),
  // and the record in that slot half as far.
  NameRec rec_of[kAhead];
  unsigned slot_of[kAhead];
  // Inlined, though called from two places: as a call its state would go
  // through memory, which costs 5 to 10% of a sort of gene-like names.
  auto ask_slot = [&](int d) __attribute__((always_inline)) {
    int f = first[d];
    const char *s = CHAR(p[f]);
    int len = LENGTH(p[f]);
    NameRec r = name_rec_past(skip, s, len, f);
    unsigned slot = class_slot(r, s + skip.off, len - skip.off, shift);
    rec_of[d % kAhead] = r;
    slot_of[d % kAhead] = slot;
    __builtin_prefetch(&table[slot]);
  };
  for (int d = 0; d < kAhead && d < nd; ++d) ask_slot(d);
  for (int d = 0; d < nd; ++d) {
    if (d + 3 * kAhead < nd) __builtin_prefetch(&p[first[d + 3 * kAhead]]);
    if (d + 2 * kAhead < nd) {
      prefetch_text(p[first[d + 2 * kAhead]]);
      __builtin_prefetch(&out[first[d + 2 * kAhead]], 1);
    }
    int f = first[d], k;
    NameRec r = rec_of[d % kAhead];
    unsigned slot = slot_of[d % kAhead];
    if (d + kAhead < nd) ask_slot(d + kAhead);
    if (d + kAhead / 2 < nd) {
      int j = table[slot_of[(d + kAhead / 2) % kAhead]];
      if (j >= 0) __builtin_prefetch(&rec[j]);
    }
    if (nc == room) {
      // More classes than the block has room for; there are at most as
      // many as distinct pointers.
      NameRec *more_rec = (NameRec *)take(heap, nd, sizeof(NameRec));
      memcpy(more_rec, rec, sizeof(NameRec) * (size_t)nc);
      rec = more_rec;
      int *more_cnt = (int *)take(heap, nd, sizeof(int));
      memcpy(more_cnt, ccnt, sizeof(int) * (size_t)nc);
      ccnt = more_cnt;
      room = nd;
    }
    for (;; slot = (slot + 1) & mask) {
      k = table[slot];
      if (k < 0) {
        table[slot] = k = nc;
        ccnt[nc] = 0;
        rec[nc++] = r;
        break;
      }
      if (cmp(rec[k], r) == 0) break;
    }
    if (early) ccnt[k] -= out[f];
    out[f] = class_code(k);
    poll_interrupt(d);
  }
  // The class table is no longer needed; its memory serves as the records
  // sort's scratch when it is large enough.
  NameRec *scratch = b.table_bytes() >= sizeof(NameRec) * (size_t)nc
                         ? (NameRec *)table
                         : (NameRec *)take(heap, nc, sizeof(NameRec));
  sort_name_records(cmp, rec, scratch, nc);
  return Classes{rec, nc, ccnt, skip.off};
}

// When most pointers are distinct, few of them share a class and hashing
// them costs more than the smaller sort saves: a record for every entry is
// sorted instead.
//
// by_index asks for equal names in index order, as when every element is
// an entry of its own and the sorted records are the order itself.
Classes sort_pointers(const SEXP *p, const Pointers &e, bool by_index, const Block &b,
                      Heap *heap) {
  // A copy, which the compiler knows that the records written below cannot
  // change.
  const Pointers ptr = e;
  const int nd = ptr.nd;
  NameRec *rec = (NameRec *)take(heap, nd, sizeof(NameRec));
  // The records, past the start that every name shares; where the records
  // are the order itself, a few names that share less are set apart.
  const Made made = make_records<kAhead>(rec, nd, [&](int d) { return &p[ptr.first_of(d)]; },
                                         [&](int d) { return ptr.first_of(d); }, by_index);
  const int off = made.off;
  // The sort's scratch is the block from its start: the table and as much
  // past it as half the records take, which the block always has (at
  // least 8 bytes a name past the table), and no more, so that the sort
  // touches no more memory than a merge sort with half scratch past the
  // table would.
  int fits = (int)((b.table_bytes() + sizeof(NameRec) * (size_t)((nd + 1) / 2)) / sizeof(NameRec));
  if (by_index) {
    sort_records_in(LoneCmp{p, off}, rec, nd - made.odd, (NameRec *)b.base, fits);
    place_apart(LoneCmp{p, 0}, made, rec, nd, (NameRec *)b.base);
  } else {
    sort_records_in(RecCmp{p, off}, rec, nd, (NameRec *)b.base, fits);
  }
  return Classes{rec, nd, (int *)(b.base + b.table_bytes()), off};
}

// After sort_pointers: the classes are runs of equal records, numbered in
// sorted order; writes each first element's class into out[], and counts
// the classes when counting early.
void classes_from_runs(const SEXP *p, const Classes &c, bool early, int *out) {
  RecCmp cmp{p, c.off};
  const NameRec *rec = c.rec;
  int *ccnt = c.ccnt, nc = 0;
  for (int r = 0; r < c.nrec; ++r) {
    if (r + kAhead < c.nrec) __builtin_prefetch(&out[rec[r + kAhead].id], 1);
    if (r == 0 || cmp(rec[r - 1], rec[r]) != 0) ccnt[nc++] = 0;
    if (early) ccnt[nc - 1] -= out[rec[r].id];
    out[rec[r].id] = class_code(nc - 1);
  }
}

// Every element takes the class of its first equal pointer, the classes
// are counted (unless counted early), and each index goes after all names of
// the classes sorted before its own. `placed` has room for n indices; they
// replace the classes in out at the end.
void place_classes(int n, bool early, const Classes &c, int *placed, int *out) {
  int *ccnt = c.ccnt;
  if (!early) {
    for (int i = 0; i < n; ++i) {
      if (i + kAhead < n && out[i + kAhead] >= 0) __builtin_prefetch(&out[out[i + kAhead]]);
      int f = out[i];
      if (f >= 0) out[i] = f = out[f];
      ++ccnt[class_of(f)];
      poll_interrupt(i);
    }
  }
  // A record leads to its class through its first name; the records of one
  // class are side by side.
  int total = 0;
  for (int r = 0, last = -1; r < c.nrec; ++r) {
    int k = class_of(out[c.rec[r].id]);
    if (k == last) continue;
    last = k;
    int m = ccnt[k];
    ccnt[k] = total;
    total += m;
  }
  if (early) {
    // Only first elements hold their class yet.
    for (int i = 0; i < n; ++i) {
      if (i + kAhead < n && out[i + kAhead] >= 0) __builtin_prefetch(&out[out[i + kAhead]]);
      int f = out[i];
      if (f >= 0) f = out[f];
      placed[ccnt[class_of(f)]++] = i;
      poll_interrupt(i);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      placed[ccnt[class_of(out[i])]++] = i;
      poll_interrupt(i);
    }
  }
  memcpy(out, placed, sizeof(int) * (size_t)n);
}

}  // namespace

void sort_each_own(const SEXP *p, int n, int *out, Heap *heap) {
  // Every element an entry of its own: records, and scratch for half of
  // them, 24 bytes a name.
  Block b;
  b.bits = 0;
  b.base = (char *)heap_take(heap, sizeof(NameRec) * ((size_t)(n + 1) / 2));
  const Pointers e{nullptr, n, 0, 0};
  Classes c = sort_pointers(p, e, true, b, heap);
  heap_give(heap, b.base);
  for (int r = 0; r < n; ++r) out[r] = c.rec[r].id;
}

void sort_by_hashing(const SEXP *p, int n, int *out, Heap *heap) {
  const bool early = n <= kCountEarly;
  Block b = take_block(n, heap);
  Pointers e = find_pointers(p, n, early, b, out);
  if (2LL * e.nd <= n) {
    Classes c = classes_by_hashing(p, e, early, b, out, heap);
    place_classes(n, early, c, b.table, out);
  } else if (e.nd < n) {
    Classes c = sort_pointers(p, e, false, b, heap);
    classes_from_runs(p, c, early, out);
    place_classes(n, early, c, b.table, out);
  } else {
    // Every element an entry of its own, in index order: their stable sort
    // is the order itself.
    Classes c = sort_pointers(p, e, true, b, heap);
    for (int r = 0; r < n; ++r) out[r] = c.rec[r].id;
  }
}

}  // namespace tavrolin
