// The sort by runs, for a vector of kRunsFrom names or more (order.cpp):
// given its strings p[0 .. n - 1] and the heap for its scratch, it sorts
// them in phases, each a function below whose inputs and outputs are named,
// unless the strings lie too far apart for the keys of its first phase.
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
#include <string.h>

#include <type_traits>

#include "order.h"
#include "records.h"

namespace tavrolin {

namespace {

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
// split into digits of equal width, at most 12 bits: 11 would take a pass
// more for the keys of a long vector, about a tenth of the sort's time.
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
//
// The records are made past the start that every name shares (Skip), made
// again should a name share less of it than the sample did; with `apart`
// (every string lone, each record the order's entry), a few names that share
// less are set apart, as make_records sets them apart.
Made runs_of(const SEXP *p, const Pair *pairs, int n, const Keys &keys, uint32_t *idx, NameRec *rec,
             bool apart) {
  Skip skip = skip_of([&](int i) { return p[i]; }, n);
  const int room = apart ? apart_room(n) : 0;
  int odd = 0, d = 0;
  bool too_many = false;
  auto make = [&](auto checked) {
    int m = 0, least = skip.off;
    d = 0;
    for (int r = 0; r < n;) {
      if (r + kAhead < n) prefetch_text(keys.address(pairs[r + kAhead].key()));
      SEXP c = keys.address(pairs[r].key());
      const char *s = CHAR(c);
      const int len = LENGTH(c);
      int e = next_run(pairs, r, n);
      const int id = e - r == 1 ? pairs[r].index() : -1 - m;
      if constexpr (decltype(checked)::value) {
        const int k = shared_start(skip, s, len);
        least = k < least ? k : least;
        if (k < skip.off && odd < room) {
          rec[n - 1 - odd++] = name_rec(s, len, id);
        } else {
          too_many |= k < skip.off;
          rec[d++] = name_rec_past(skip, s, len, id);
        }
      } else {
        rec[d++] = name_rec(s + skip.off, len - skip.off, id);
      }
      if (e - r > 1) {
        idx[m++] = (uint32_t)pairs[r].index() | kRunStart;
        for (int k = r + 1; k < e; ++k) idx[m++] = (uint32_t)pairs[k].index();
      }
      // Every element counts towards the next check for an interrupt.
      for (; r < e; ++r) poll_interrupt(r);
    }
    return least;
  };
  if (skip.off) {
    const int least = make(std::true_type{});
    if (!too_many) {
      for (int a = n - odd, b = n - 1; a < b; ++a, --b) {
        const NameRec t = rec[a];
        rec[a] = rec[b];
        rec[b] = t;
      }
      return Made{skip.off, odd, skip.ref};
    }
    remake_past(&skip, least);
    odd = 0;
  }
  make(std::false_type{});
  return Made{skip.off, 0, skip.ref};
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
  int off;  // as RecCmp's
  int operator()(const NameRec &a, const NameRec &b) const {
    return rec_cmp(a, b, [this](const NameRec &r) { return CHAR(p[first_index(r, idx)]); }, off);
  }
  SEXP str(const NameRec &r) const { return p[first_index(r, idx)]; }
  RunCmp at(int past) const { return RunCmp{p, idx, past}; }
};

// Sorts the d records by name. Radix passes over the prefixes take scratch
// for all d records; when most names are distinct strings, that would take
// the sort past 24 bytes a name, so the records are sorted with scratch for
// half of them (sort_records_in).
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

void runs_of_strings(const SEXP *p, int n, int *out, const Keys &keys, Heap *h) {
  Pair *pairs = (Pair *)heap_take(h, sizeof(Pair) * (size_t)n);
  Pair *other = (Pair *)heap_take(h, sizeof(Pair) * (size_t)n);
  Pair *sorted = sort_by_address(p, n, keys, pairs, other);
  Pair *spare = sorted == pairs ? other : pairs;
  int d, m;
  count_runs(sorted, n, &d, &m);
  uint32_t *idx = (uint32_t *)heap_shrink(h, spare, sizeof(uint32_t) * (size_t)(m > 0 ? m : 1));
  NameRec *rec = (NameRec *)heap_take(h, sizeof(NameRec) * (size_t)d);
  // (every string lone: as many records as names)
  const Made made = runs_of(p, sorted, n, keys, idx, rec, m == 0);
  heap_give(h, sorted);
  if (m == 0) {
    // Every string occurs once, so every record is a lone element whose id
    // is its index: sorted by name and then by index, the records are the
    // order, and no class needs its indices merged.
    sort_runs(LoneCmp{p, made.off}, rec, d - made.odd, n, h);
    NameRec *tmp = heap_array<NameRec>(h, (size_t)made.odd + 1);
    place_apart(LoneCmp{p, 0}, made, rec, d, tmp);
    heap_give(h, tmp);
    for (int r = 0; r < n; ++r) out[r] = rec[r].id;
    return;
  }
  const int off = made.off;
  RunCmp cmp{p, idx, off};
  sort_runs(cmp, rec, d, n, h);
  place(cmp, rec, d, idx, m, out, h);
}

}  // namespace

bool sort_by_runs(const SEXP *p, int n, int *out, Heap *heap) {
  Keys keys = address_keys(p, n);
  if (keys.bits > 32) return false;
  runs_of_strings(p, n, out, keys, heap);
  return true;
}

}  // namespace tavrolin
