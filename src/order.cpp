// Case-insensitive stable sort orders of name vectors.
#include <string.h>

#include "args.h"
#include "compare.h"
#include "scratch.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

// Below this length a vector is sorted directly, with its text pointers on the
// stack.
const int kSmall = 64;
// How far ahead the loops over a vector ask for memory they will touch: the
// strings of a long vector lie all over R's heap, and waiting for each one in
// turn is most of the cost of a sort.
const int kAhead = 16;

// Up to this length a sort counts each element's name as it finds the
// element's pointer (see sort_by_hashing).
const int kCountEarly = 1 << 19;

inline void poll_interrupt(int i) {
  if ((i & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
}

int table_bits(long long want) {
  int bits = 6;
  while ((1LL << bits) < want) ++bits;
  return bits;
}

// A short vector is sorted by the folded heads of its names, which decide
// nearly every comparison as one integer comparison; the text beyond the head
// is read only when two heads tie.
struct HeadRec {
  uint64_t head;
  int id;
};

struct HeadCmp {
  const char *const *text;
  int operator()(const HeadRec &a, const HeadRec &b) const {
    bool more;
    int c = head_sign(a.head, b.head, &more);
    return more ? name_cmp(text[a.id] + kHeadBytes, text[b.id] + kHeadBytes) : c;
  }
};

void order_small(const SEXP *p, int n, int *out) {
  const char *s[kSmall];
  HeadRec rec[kSmall], tmp[kSmall];
  for (int i = 0; i < n; ++i) {
    s[i] = CHAR(p[i]);
    rec[i] = HeadRec{folded_head(s[i], LENGTH(p[i])), i};
  }
  merge_sort(HeadCmp{s}, rec, tmp, n);
  for (int i = 0; i < n; ++i) out[i] = rec[i].id;
}

// Slot of a name in a table of 2^(64 - shift) slots, from its record and its
// text.
inline unsigned class_slot(const NameRec &r, const char *s, int len, int shift) {
  return (unsigned)(folded_hash(r.head, r.tail, s, len) >> shift);
}

// Bits lo .. lo + Bits - 1 of a record's packed prefix, taken as one 96-bit
// number with the head above the tail.
template <int Bits>
inline unsigned prefix_digit(const NameRec &r, int lo) {
  uint64_t v = lo >= 32 ? r.head >> (lo - 32) : ((uint64_t)r.tail >> lo) | (r.head << (32 - lo));
  return (unsigned)v & ((1u << Bits) - 1);
}

// A least-significant-digit radix sort of the records by bits Lo .. Hi - 1
// of their packed prefixes (by default all of them), Bits at a time; passes
// in which every record has the same digit are skipped. Returns whichever of
// the two arrays holds the result.
template <int Bits, int Lo = 0, int Hi = 8 * kPrefixBytes>
NameRec *radix_passes(NameRec *from, NameRec *to, int n) {
  const int kDigits = (Hi - Lo + Bits - 1) / Bits, kBuckets = 1 << Bits;
  int count[kDigits][kBuckets];
  memset(count, 0, sizeof count);
  // The digits of a record are counted in one unrolled run, each digit's
  // place then known when compiled: paired against the loop as written,
  // 0.95 to 0.97 on gene-like names and 0.87 to 0.91 on distinct ones.
  for (int i = 0; i < n; ++i) {
#pragma GCC unroll 16
    for (int d = 0; d < kDigits; ++d) ++count[d][prefix_digit<Bits>(from[i], Lo + d * Bits)];
  }
  for (int d = 0; d < kDigits; ++d) {
    int *c = count[d];
    if (c[prefix_digit<Bits>(from[0], Lo + d * Bits)] == n) continue;
    int sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      int m = c[b];
      c[b] = sum;
      sum += m;
    }
    for (int i = 0; i < n; ++i) to[c[prefix_digit<Bits>(from[i], Lo + d * Bits)]++] = from[i];
    NameRec *t = from;
    from = to;
    to = t;
    // A pass over millions of records takes a while; let R handle an
    // interrupt between passes (nothing here needs cleaning up).
    if (n >= (1 << 18)) R_CheckUserInterrupt();
  }
  return from;
}

// From kWideLeast to kWideMost records, which stay in cache, a pass
// takes eleven bits, which makes nine passes instead of twelve: the counts of
// a pass no longer fit in the first level of cache, but that costs less than
// the three passes saved. Fewer records take a byte a pass, as the counts
// would outweigh the records; for more, the wider passes gained nothing when
// measured, and their writes go to eight times as many places.
const int kWideLeast = 8192;
const int kWideMost = 1 << 17;

}  // namespace

void sort_by_prefix(NameRec *rec, NameRec *tmp, int n) {
  // The counts live on the stack (12 or 72 kilobytes), as taken from R they
  // would add to the memory of every sort.
  NameRec *from = n >= kWideLeast && n <= kWideMost ? radix_passes<11>(rec, tmp, n)
                                                    : radix_passes<8>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
}

// Only records too few for passes of eleven bits are sorted by their heads
// first. Sorting more of them by their heads in six passes of eleven bits,
// then each run of equal heads by its tails, took 0.97 to 0.99 at 1e5 names
// and up to 1.06 at 3e5; by bytes from kWideMost records on, 0.97 to 1.03 at
// 1e6 and 1.05 to 1.08 at 2e6.
bool sort_by_head_first(NameRec *rec, NameRec *tmp, int n) {
  int i = 1;
  while (i < n && rec[i].head == rec[0].head) ++i;
  if (n >= kWideLeast || i == n) {
    sort_by_prefix(rec, tmp, n);
    return true;
  }
  NameRec *from = radix_passes<8, 32>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
  return false;
}

void sort_by_tail(NameRec *rec, NameRec *tmp, int n) {
  NameRec *from = radix_passes<8, 0, 32>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
}

namespace {

// Records of lone elements as names, and equal names by index.
struct LoneCmp {
  const SEXP *p;
  int operator()(const NameRec &a, const NameRec &b) const {
    int c = RecCmp{p}(a, b);
    return c ? c : (a.id > b.id) - (a.id < b.id);
  }
};

// Sorts n records by name, like sort_name_records, with scratch for only
// `room` records, at least (n + 1) / 2. The radix passes need scratch for all
// the records they sort, so records too many for it are first split in place
// by a byte of their prefixes, from the first on (an American flag sort),
// until each part fits; a part whose records share all twelve bytes is merge
// sorted with half scratch. The split does not keep the order in which
// records came, so cmp must tell apart the names whose order counts (the
// sort by hashing and the sort by runs pass LoneCmp where records stand for
// single elements). Paired against the merge sort with half scratch that
// sorted such records before, on distinct names: 0.71, 0.57, 0.50, 0.45 and
// 0.51 at 1e4, 1e5, 1e6, 2e6 and 1e7 names; against radix passes over all
// the records with scratch for all of them, taken for the sort, 0.89 at 1e5
// and 0.71 at 1e6, though 1.16 at 1e4.
template <class Cmp>
void sort_records_in(const Cmp &cmp, NameRec *rec, int n, NameRec *tmp, int room, int k = 0,
                     bool split = false) {
  if (n <= room) {
    sort_name_records(cmp, rec, tmp, n, split);
    return;
  }
  if (k == kPrefixBytes) {
    merge_sort_half(cmp, rec, tmp, n);
    return;
  }
  // Byte k of the prefix, counted from the first.
  const int lo = 8 * (kPrefixBytes - 1 - k);
  int count[256] = {0};
  for (int i = 0; i < n; ++i) ++count[prefix_digit<8>(rec[i], lo)];
  if (count[prefix_digit<8>(rec[0], lo)] == n) {
    sort_records_in(cmp, rec, n, tmp, room, k + 1, split);
    return;
  }
  int next[256], end[256];
  for (int b = 0, sum = 0; b < 256; ++b) {
    next[b] = sum;
    sum += count[b];
    end[b] = sum;
  }
  // Each record is moved once, straight to its part: the one it displaces
  // goes on to its own.
  for (int b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      NameRec v = rec[next[b]];
      for (unsigned d = prefix_digit<8>(v, lo); d != (unsigned)b; d = prefix_digit<8>(v, lo)) {
        NameRec w = rec[next[d]];
        rec[next[d]++] = v;
        v = w;
      }
      rec[next[b]++] = v;
    }
  }
  if (n >= (1 << 16)) R_CheckUserInterrupt();
  for (int b = 0, from = 0; b < 256; from = end[b++])
    if (end[b] - from > 1) sort_records_in(cmp, rec + from, end[b] - from, tmp, room, k + 1, true);
}

// A vector shorter than kRunsFrom, or whose strings lie too far apart for
// the keys of the sort by runs below, is sorted by hashing, in phases, each a
// function below whose inputs and outputs are named.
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
};

// Classes found by hashing the folded text of each distinct pointer into
// b.table, numbered in order of first appearance; only the classes are
// sorted. Each class has the packed prefix and index of its first name.
// Taken when at most half of the names are distinct pointers, so every entry
// is listed. Writes each first element's class into out[], and counts the
// classes when counting early (ccnt[] starts at zero otherwise).
Classes classes_by_hashing(const SEXP *p, const Pointers &e, bool early, const Block &b, int *out,
                           Heap *heap) {
  RecCmp cmp{p};
  int *table = b.table;
  const int *first = e.first;
  const int nd = e.nd;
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
  // Inlined, though called from two places: as a call, its state went
  // through memory, and the whole sort took 1.05 to 1.10 of the time from
  // 5e3 to 1e6 gene-like names.
  auto ask_slot = [&](int d) __attribute__((always_inline)) {
    int f = first[d];
    const char *s = CHAR(p[f]);
    int len = LENGTH(p[f]);
    NameRec r = name_rec(s, len, f);
    unsigned slot = class_slot(r, s, len, shift);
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
  return Classes{rec, nc, ccnt};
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
  for (int d = 0; d < nd; ++d) {
    if (d + 2 * kAhead < nd) __builtin_prefetch(&p[ptr.first_of(d + 2 * kAhead)]);
    if (d + kAhead < nd) prefetch_text(p[ptr.first_of(d + kAhead)]);
    int f = ptr.first_of(d);
    rec[d] = name_rec(CHAR(p[f]), LENGTH(p[f]), f);
    poll_interrupt(d);
  }
  // The sort's scratch is the block from its start: the table and as much
  // past it as half the records take, which the block always has (at
  // least 8 bytes a name past the table), and no more, so that the sort
  // touches no more memory than a merge sort with half scratch past the
  // table would.
  int fits = (int)((b.table_bytes() + sizeof(NameRec) * (size_t)((nd + 1) / 2)) / sizeof(NameRec));
  if (by_index)
    sort_records_in(LoneCmp{p}, rec, nd, (NameRec *)b.base, fits);
  else
    sort_records_in(RecCmp{p}, rec, nd, (NameRec *)b.base, fits);
  return Classes{rec, nd, (int *)(b.base + b.table_bytes())};
}

// After sort_pointers: the classes are runs of equal records, numbered in
// sorted order; writes each first element's class into out[], and counts
// the classes when counting early.
void classes_from_runs(const SEXP *p, const Classes &c, bool early, int *out) {
  RecCmp cmp{p};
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

// A long vector is sorted in phases, each a function below whose inputs and
// outputs are named.
//
// Equal strings share one CHARSXP in R's string cache, and gene-like data
// repeats each name several times. So the elements are first brought
// together by the address of their CHARSXP, by a radix sort of the
// addresses: unlike a table of pointers, which a long vector's table no
// longer fits in cache, it does not wait on one miss after another. The text
// of each distinct string is then read once, in address order, and only the
// distinct strings are sorted by name. Each class of equal names (case
// variants, or the same bytes in another declared encoding) then takes its
// indices straight from the runs of its strings; a run holds its indices in
// ascending order, so equal names keep ascending index order, which is what
// makes the sort stable.
//
//   address_keys     p            -> Keys: each address as a key of few bits
//   sort_by_address  p, Keys      -> pairs (key, index) by key: each string a
//                                    run, its indices ascending
//   count_runs       pairs        -> d strings, m elements of repeated ones
//   runs_of          pairs        -> rec, a record per string with its name's
//                                    prefix; idx, the indices of the
//                                    repeated strings (see kRunStart)
//   sort_runs        rec          -> rec by name: a class is a stretch of
//                                    records that compare equal
//   place            rec, idx     -> out, the order
//
// Scratch for n names, d of them distinct strings and m elements of strings
// that occur more than once, in the order it is held; the pointer sort's
// arrays are the largest part, and no later phase holds them all:
//   pairs, and the radix's second array   8n + 8n
//   the second array, shrunk: idx         4m     taken before the pairs go
//   rec                                   16d
//   the pairs                             given back once idx and rec are made
//   the records sort's scratch            16d, or 8d when more than half of
//                                         the names are distinct strings
//   merge scratch of one class            4k for a class of k > 256 names and
//                                         three or more strings, given back
//                                         after it
// All of it comes from the process heap (see scratch.h), as such a vector is
// far above kHeapFrom. As d + m / 2 is at most n, that is at most 20 bytes a
// name while d is at most n / 2 (about 16 on gene-like names), and 24
// otherwise, as for a vector of distinct strings.

// How a CHARSXP's address becomes a key: (address - lo) >> shift, which
// takes `bits` bits. Every address shares its low `shift` bits with the
// others (the allocator's alignment), so nothing is lost by the shift.
struct Keys {
  uintptr_t lo;
  int shift;
  int bits;
  uint64_t key(SEXP c) const { return (uint64_t)(((uintptr_t)c - lo) >> shift); }
  SEXP address(uint64_t key) const { return (SEXP)(lo + ((uintptr_t)key << shift)); }
};

Keys address_keys(const SEXP *p, int n) {
  uintptr_t lo = (uintptr_t)p[0], hi = lo, differ = 0;
  for (int i = 1; i < n; ++i) {
    uintptr_t a = (uintptr_t)p[i];
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
    differ |= a ^ (uintptr_t)p[0];
  }
  Keys k{lo, differ ? __builtin_ctzll((unsigned long long)differ) : 0, 0};
  for (uint64_t span = (uint64_t)((hi - lo) >> k.shift); span; span >>= 1) ++k.bits;
  return k;
}

// A key of up to 32 bits and an index, as one 64-bit number with the key
// above the index: arithmetic on integers, so the byte order does not
// matter. R's strings give such keys unless they lie more than 2^32
// allocation steps apart (32 GiB with 8-byte steps), which no 32-bit build
// reaches; a vector whose keys take more bits is sorted by hashing.
struct Pair {
  uint64_t v;
  static Pair make(uint64_t key, int i) { return Pair{key << 32 | (uint32_t)i}; }
  uint64_t key() const { return v >> 32; }
  int index() const { return (int)(uint32_t)v; }
};

// Returns the pairs of all n elements sorted by key, elements of one key in
// ascending index order (a least-significant-digit radix sort is stable), in
// `pairs` or in `other`, whichever ends up holding them. The key's bits are
// split into digits of equal width, at most 12 bits: measured against 11
// bits, which take a pass more for the keys of a long vector, 12 gave 0.89
// to 0.94.
Pair *sort_by_address(const SEXP *p, int n, const Keys &keys, Pair *pairs, Pair *other) {
  if (keys.bits == 0) {
    for (int i = 0; i < n; ++i) pairs[i] = Pair::make(0, i);
    return pairs;
  }
  const int widest = 12;
  const int passes = (keys.bits + widest - 1) / widest;
  const int width = (keys.bits + passes - 1) / passes, buckets = 1 << width;
  const uint64_t mask = (uint64_t)buckets - 1;
  // At most 3 passes for a key of 32 bits: 48 KB of counts on the stack.
  int count[3 << 12];
  memset(count, 0, sizeof(int) * (size_t)passes * (size_t)buckets);
  for (int i = 0; i < n; ++i) {
    uint64_t k = keys.key(p[i]);
    for (int d = 0; d < passes; ++d) ++count[d * buckets + (int)((k >> (d * width)) & mask)];
    poll_interrupt(i);
  }
  // A pass in which every pair has the same digit would leave them as they
  // are: it is skipped.
  bool same[3];
  const uint64_t k0 = keys.key(p[0]);
  for (int d = 0; d < passes; ++d)
    same[d] = count[d * buckets + (int)((k0 >> (d * width)) & mask)] == n;
  for (int d = 0; d < passes; ++d)
    for (int b = 0, sum = 0, *c = count + d * buckets; b < buckets; ++b) {
      int m = c[b];
      c[b] = sum;
      sum += m;
    }
  // The first pass reads the addresses themselves, so the pairs are made as
  // they are scattered; the low digit always differs, as the shift removed
  // the bits that every address shares.
  for (int i = 0; i < n; ++i) {
    uint64_t k = keys.key(p[i]);
    pairs[count[k & mask]++] = Pair::make(k, i);
    poll_interrupt(i);
  }
  Pair *from = pairs, *to = other;
  for (int d = 1; d < passes; ++d) {
    if (same[d]) continue;
    int *c = count + d * buckets;
    const int at = d * width;
    for (int i = 0; i < n; ++i) {
      to[c[(from[i].key() >> at) & mask]++] = from[i];
      poll_interrupt(i);
    }
    Pair *t = from;
    from = to;
    to = t;
  }
  return from;
}

// A string that occurs once needs no run: its record's id is its index in
// the vector. A string that occurs more often keeps its indices in idx, side
// by side, the first of them marked with kRunStart, and its record's id is
// -1 - where they start. Most strings of a mostly distinct vector occur
// once, and their indices are then placed without reading idx at all.
const uint32_t kRunStart = 0x80000000u;

inline bool is_run(const NameRec &r) { return r.id < 0; }

// Where the run of equal keys after the one at r starts.
inline int next_run(const Pair *pairs, int r, int n) {
  int e = r + 1;
  while (e < n && pairs[e].key() == pairs[r].key()) ++e;
  return e;
}

// The number of strings in `pairs` (runs of equal keys), and how many
// elements belong to strings that occur more than once.
void count_runs(const Pair *pairs, int n, int *d, int *repeated) {
  int runs = 0, lone = 0;
  for (int r = 0; r < n;) {
    int e = next_run(pairs, r, n);
    ++runs;
    lone += e - r == 1;
    r = e;
  }
  *d = runs;
  *repeated = n - lone;
}

// A record for each string of the pointer sort's result `pairs`, with the
// prefix of its name, and the indices of the strings that occur more than
// once in idx. The text is read through the key, so in address order and
// without the vector of pointers.
void runs_of(const Pair *pairs, int n, const Keys &keys, uint32_t *idx, NameRec *rec) {
  int d = 0, m = 0;
  for (int r = 0; r < n;) {
    if (r + kAhead < n) prefetch_text(keys.address(pairs[r + kAhead].key()));
    SEXP c = keys.address(pairs[r].key());
    int e = next_run(pairs, r, n);
    if (e - r == 1) {
      rec[d++] = name_rec(CHAR(c), LENGTH(c), pairs[r].index());
    } else {
      rec[d++] = name_rec(CHAR(c), LENGTH(c), -1 - m);
      idx[m++] = (uint32_t)pairs[r].index() | kRunStart;
      for (int k = r + 1; k < e; ++k) idx[m++] = (uint32_t)pairs[k].index();
    }
    // Every element counts towards the next check for an interrupt.
    for (; r < e; ++r) poll_interrupt(r);
  }
}

// The vector index of a record's first element.
inline int first_index(const NameRec &r, const uint32_t *idx) {
  return is_run(r) ? (int)(idx[-1 - r.id] & ~kRunStart) : r.id;
}

// Two records as names; where their prefixes tie, the text is reached
// through the index of the first element.
struct RunCmp {
  const SEXP *p;
  const uint32_t *idx;
  int operator()(const NameRec &a, const NameRec &b) const {
    return rec_cmp(a, b, [this](const NameRec &r) { return CHAR(p[first_index(r, idx)]); });
  }
};

// Sorts the d records by name. Radix passes over the prefixes take scratch
// for all d records; when most names are distinct strings, that would be
// more memory than the sort took before, so the records are sorted with
// scratch for half of them (sort_records_in).
template <class Cmp>
void sort_runs(const Cmp &cmp, NameRec *rec, int d, int n, Heap *h) {
  if (2LL * d <= n) {
    NameRec *tmp = (NameRec *)heap_take(h, sizeof(NameRec) * (size_t)d);
    sort_name_records(cmp, rec, tmp, d);
    heap_give(h, tmp);
  } else {
    NameRec *half = (NameRec *)heap_take(h, sizeof(NameRec) * (size_t)((d + 1) / 2));
    sort_records_in(cmp, rec, d, half, (d + 1) / 2);
    heap_give(h, half);
  }
}

// The indices of one string, ascending: from idx, or the record's own.
struct Indices {
  const uint32_t *at;
  int len;
  uint32_t own;
};

inline void indices_of(const NameRec &r, const uint32_t *idx, int m, Indices *v) {
  if (!is_run(r)) {
    v->own = (uint32_t)r.id;
    v->at = &v->own;
    v->len = 1;
    return;
  }
  int from = -1 - r.id, e = from + 1;
  while (e < m && !(idx[e] & kRunStart)) ++e;
  v->at = idx + from;
  v->len = e - from;
}

inline int copy_indices(const Indices &v, int *out, int o) {
  for (int k = 0; k < v.len; ++k) out[o++] = (int)(v.at[k] & ~kRunStart);
  return o;
}

struct IndexCmp {
  int operator()(int a, int b) const { return (a > b) - (a < b); }
};

// Writes the order into out: class after class, as the sorted records give
// them, each class's indices in ascending order. A class of one string
// copies its indices; of two, the usual case variants, merges them; of more,
// gathers them and sorts them by index. m is the length of idx.
void place(const RunCmp &cmp, const NameRec *rec, int d, const uint32_t *idx, int m, int *out,
           Heap *h) {
  int o = 0, asked = 0;
  Indices u, v;
  for (int a = 0; a < d;) {
    int b = a + 1;
    while (b < d && cmp(rec[b - 1], rec[b]) == 0) ++b;
    for (; asked < b + kAhead && asked < d; ++asked)
      if (is_run(rec[asked])) __builtin_prefetch(&idx[-1 - rec[asked].id]);
    if (b - a == 1 && !is_run(rec[a])) {
      out[o++] = rec[a].id;
    } else if (b - a <= 2) {
      indices_of(rec[a], idx, m, &u);
      if (b - a == 1) {
        o = copy_indices(u, out, o);
      } else {
        indices_of(rec[a + 1], idx, m, &v);
        int i = 0, j = 0;
        while (i < u.len && j < v.len) {
          uint32_t x = u.at[i] & ~kRunStart, y = v.at[j] & ~kRunStart;
          bool left = x < y;
          out[o++] = (int)(left ? x : y);
          i += left;
          j += !left;
        }
        for (; i < u.len; ++i) out[o++] = (int)(u.at[i] & ~kRunStart);
        for (; j < v.len; ++j) out[o++] = (int)(v.at[j] & ~kRunStart);
      }
    } else {
      int from = o;
      for (int k = a; k < b; ++k) {
        indices_of(rec[k], idx, m, &u);
        o = copy_indices(u, out, o);
      }
      int len = o - from, few[256];
      if (len <= 256) {
        merge_sort(IndexCmp{}, out + from, few, len);
      } else {
        int *tmp = (int *)heap_take(h, sizeof(int) * (size_t)len);
        merge_sort(IndexCmp{}, out + from, tmp, len);
        heap_give(h, tmp);
      }
    }
    a = b;
    poll_interrupt(a);
  }
}

void sort_by_runs(const SEXP *p, int n, int *out, const Keys &keys, Heap *h) {
  Pair *pairs = (Pair *)heap_take(h, sizeof(Pair) * (size_t)n);
  Pair *other = (Pair *)heap_take(h, sizeof(Pair) * (size_t)n);
  Pair *sorted = sort_by_address(p, n, keys, pairs, other);
  Pair *spare = sorted == pairs ? other : pairs;
  int d, m;
  count_runs(sorted, n, &d, &m);
  uint32_t *idx = (uint32_t *)heap_shrink(h, spare, sizeof(uint32_t) * (size_t)(m > 0 ? m : 1));
  NameRec *rec = (NameRec *)heap_take(h, sizeof(NameRec) * (size_t)d);
  runs_of(sorted, n, keys, idx, rec);
  heap_give(h, sorted);
  if (m == 0) {
    // Every string occurs once, so every record is a lone element whose id
    // is its index: sorted by name and then by index, the records are the
    // order, and no class needs its indices merged.
    sort_runs(LoneCmp{p}, rec, d, n, h);
    for (int r = 0; r < n; ++r) out[r] = rec[r].id;
    return;
  }
  RunCmp cmp{p, idx};
  sort_runs(cmp, rec, d, n, h);
  place(cmp, rec, d, idx, m, out, h);
}

// From this length a vector is sorted by the runs of its strings. Shorter
// ones are sorted by hashing: their tables stay in cache, and grouping the
// case variants of a name into one class before sorting spares more than
// the radix sort of the addresses gains.
const int kRunsFrom = 1 << 20;

void sort_distinct(const SEXP *p, int n, int *out, Heap *heap) {
  if (n >= kRunsFrom) {
    Keys keys = address_keys(p, n);
    if (keys.bits <= 32) {
      sort_by_runs(p, n, out, keys, heap);
      return;
    }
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
SEXP sort_name_lists(SEXP name_lists) {
  int L = need_list(name_lists, arg("name_lists"));
  SEXP res = PROTECT(Rf_allocVector(VECSXP, L));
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
