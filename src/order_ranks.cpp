// The sort by ranks of shared strings: for names that repeat their strings
// many times over, a long vector of few distinct strings, or the vectors of
// a list that draw on the same strings, as a gene-set collection's sets draw
// on some twenty thousand symbols.
//
// R keeps one CHARSXP per distinct string. Each name's string is found once
// by its address in a pointer table, which holds the few distinct strings
// and stays in cache, and given the number of its string (rank_strings);
// the text of each distinct string is read once, the distinct strings are
// sorted by name, and each takes the rank of its name among them. A vector's
// order is then the stable order of its names' ranks, integers: sorted by a
// radix sort (order_by_rank), which keeps equal ranks in index order.
//
//   rank_strings   the names of the parts    -> Ranked: each name's string
//                                               number, each string's rank
//   order_by_rank  a part's string numbers   -> its order
//
// Scratch, for N names of D distinct strings: 4N for the string numbers,
// 8D for the strings, the pointer table (16 bytes a slot, at most half of
// them full, so 32 to 64 bytes a string; given back before the records sort
// when it takes more than the string numbers), 16D twice for the records
// sort, 4D for the ranks, and 16 bytes a name of the longest part for its
// radix sort. Where the strings are shared, D is small beside N: 4 to 5
// bytes a name, besides the part's radix sort.
#include <math.h>
#include <string.h>

#include "order.h"
#include "records.h"
#include "strings.h"

namespace tavrolin {

namespace {

// The string numbers of the names; false once more than `most` strings are
// met, when they are not shared enough for this way.
bool number_strings(const SEXP *const *part, const int *len, int parts, int most, Ranked *r,
                    Heap *heap) {
  Strings t;
  int bits = 10;
  while (bits < 30 && (1 << (bits - 1)) < r->expect) ++bits;
  make_strings(&t, bits, heap);
  int cap = r->expect > 16 ? r->expect : 16;
  SEXP *str = heap_array<SEXP>(heap, (size_t)cap);
  int *count = r->counted ? heap_array<int>(heap, (size_t)cap) : nullptr;
  int d = 0;
  long long at = 0;
  for (int j = 0; j < parts; ++j) {
    const SEXP *p = part[j];
    const int n = len[j];
    int *id = r->id + at;
    for (int i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&t.slot[pointer_slot(p[i + kAhead], t.bits)]);
      const SEXP c = p[i];
      const unsigned s = slot_of(t, c);
      if (t.slot[s].ptr) {
        id[i] = t.slot[s].value;
        if (count) ++count[t.slot[s].value];
      } else {
        if (d == most) {
          heap_give(heap, t.slot);
          heap_give(heap, str);
          heap_give(heap, count);
          return false;
        }
        if (d == cap) {
          SEXP *more = heap_array<SEXP>(heap, 2 * (size_t)cap);
          memcpy(more, str, sizeof(SEXP) * (size_t)cap);
          heap_give(heap, str);
          str = more;
          if (count) {
            int *c2 = heap_array<int>(heap, 2 * (size_t)cap);
            memcpy(c2, count, sizeof(int) * (size_t)cap);
            heap_give(heap, count);
            count = c2;
          }
          cap *= 2;
        }
        str[d] = c;
        id[i] = d;
        if (count) count[d] = 1;
        add_string(&t, s, c, d++);
      }
      poll_span(at + i, 1);
    }
    // The next part's strings, which its first lookups wait on.
    if (j + 1 < parts)
      for (int i = 0; i < kAhead && i < len[j + 1]; ++i) __builtin_prefetch(part[j + 1] + i);
    at += n;
  }
  // A table larger than the string numbers is given back now, before the
  // records sort: it is then most of the peak (names nearly all distinct, as
  // when the kept index is built for such lists). A smaller one stays
  // until the heap is given back: given back here, it would only make the
  // records' scratch come from fresh pages.
  if ((sizeof(NameSlot) << t.bits) > sizeof(int) * (size_t)at) heap_give(heap, t.slot);
  r->D = d;
  r->str = str;
  r->per_string = count;
  return true;
}

// Each distinct string's rank: its records sorted by name, equal names one
// rank.
void rank_distinct(Ranked *r, Heap *heap) {
  const int D = r->D;
  const SEXP *str = r->str;
  NameRec *rec = heap_array<NameRec>(heap, D > 0 ? D : 1);
  // Past the start that every name shares, but for a few names set apart,
  // which are ranked as the block of records before or after the others.
  const Made made = make_records<kAhead>(rec, D, [&](int d) { return &str[d]; }, [](int d) { return d; },
                                         true);
  NameRec *tmp = heap_array<NameRec>(heap, D > 0 ? D : 1);
  RecCmp cmp{str, made.off};
  sort_name_records(cmp, rec, tmp, D - made.odd);
  const int before = place_apart(RecCmp{str, 0}, made, rec, D, tmp);
  heap_give(heap, tmp);
  int *rank = heap_array<int>(heap, D > 0 ? D : 1);
  const int after = before + D - made.odd;  // where the records set apart go on
  const RecCmp whole{str, 0};
  int c = -1;
  for (int k = 0; k < D; ++k) {
    const bool boundary = k == before || k == after;
    const bool inside = k >= before && k < after;
    if (k == 0 || boundary || (inside ? cmp : whole)(rec[k - 1], rec[k]) != 0) ++c;
    rank[rec[k].id] = c;
  }
  heap_give(heap, rec);
  r->rank = rank;
  r->C = c + 1;
}

int bits_of(int x) { return x <= 0 ? 0 : 32 - __builtin_clz((unsigned)x); }

}  // namespace

double distinct_strings(const SEXP *const *part, const int *len, int parts, long long N) {
  if (N == 0) return 0;
  const int kParts = 64, kTotal = 2048, bits = 12;
  SEXP seen[1 << bits];
  memset(seen, 0, sizeof seen);
  const int step = parts > kParts ? parts / kParts : 1;
  const int visits = (parts + step - 1) / step;
  const int per = kTotal / visits > 1 ? kTotal / visits : 1;
  long long names = 0;  // of the parts visited
  int drawn = 0, distinct = 0;
  for (int j = 0; j < parts; j += step) {
    const int n = len[j];
    names += n;
    const int take = n < per ? n : per;
    for (int i = 0; i < take; ++i) {
      // One name from each of `take` equal stretches of the part, at a place
      // that a hash of the part and stretch draws.
      const long long lo = (long long)i * n / take, hi = (long long)(i + 1) * n / take;
      uint64_t h = ((uint64_t)j + 1) * 0x9E3779B97F4A7C15ull + ((uint64_t)i + 1) * 0xC2B2AE3D27D4EB4Full;
      h ^= h >> 31;
      const SEXP c = part[j][lo + (long long)(h % (uint64_t)(hi - lo))];
      const unsigned s = probe_pointer(c, bits, [&](unsigned u) { return seen[u] == nullptr; },
                                       [&](unsigned u) { return seen[u] == c; });
      if (!seen[s]) {
        seen[s] = c;
        ++distinct;
      }
      ++drawn;
    }
  }
  if (drawn == 0 || names == 0) return (double)N;
  // The names of all parts, as the visited ones stand for them.
  const double all = (double)N;
  if (all <= drawn) return distinct;
  if (distinct == drawn) return all;
  // d distinct among S drawn from D strings: d = D (1 - exp(-S / D)), which
  // grows with D; D by bisection.
  double a = distinct, b = all;
  for (int it = 0; it < 60; ++it) {
    const double mid = 0.5 * (a + b);
    if (mid * (1 - exp(-drawn / mid)) < distinct)
      a = mid;
    else
      b = mid;
  }
  return b;
}

// Each name a string of its own, numbered in order, for names nearly all
// distinct (as a sample says), whose pointer table would hold as many
// strings as names and miss the cache at each: equal strings are then equal
// names, which their records sorted rank alike.
void number_each_own(const SEXP *const *part, const int *len, int parts, long long N, Ranked *r,
                     Heap *heap) {
  SEXP *str = heap_array<SEXP>(heap, N > 0 ? (size_t)N : 1);
  uint64_t *first = r->placed ? heap_array<uint64_t>(heap, N > 0 ? (size_t)N : 1) : nullptr;
  long long at = 0;
  for (int j = 0; j < parts; ++j) {
    const int n = len[j];
    memcpy(str + at, part[j], sizeof(SEXP) * (size_t)n);
    for (int i = 0; i < n; ++i) {
      r->id[at + i] = (int)(at + i);
      if (first) first[at + i] = (uint64_t)j << 32 | (uint32_t)i;
    }
    poll_span(at, n);
    at += n;
  }
  r->D = (int)N;
  r->str = str;
  r->per_string = nullptr;
  r->first = first;
}

bool rank_strings(const SEXP *const *part, const int *len, int parts, long long N, int most,
                  Ranked *r, Heap *heap) {
  r->id = heap_array<int>(heap, N > 0 ? (size_t)N : 1);
  if (r->each_own) {
    number_each_own(part, len, parts, N, r, heap);
  } else if (!number_strings(part, len, parts, most, r, heap)) {
    heap_give(heap, r->id);
    return false;
  } else if (r->placed) {
    // Where each string was first met, from the names' string numbers.
    uint64_t *first = r->first = heap_array<uint64_t>(heap, (size_t)(r->D > 0 ? r->D : 1));
    memset(first, 0xff, sizeof(uint64_t) * (size_t)r->D);
    long long at = 0;
    for (int j = 0; j < parts; ++j) {
      for (int i = 0; i < len[j]; ++i) {
        const int d = r->id[at + i];
        if (first[d] == ~0ull) first[d] = (uint64_t)j << 32 | (uint32_t)i;
      }
      poll_span(at, len[j]);
      at += len[j];
    }
  }
  rank_distinct(r, heap);
  r->rank_bits = bits_of(r->C - 1);
  return true;
}

void order_by_rank(const Ranked &r, const int *id, int m, int *out, RankScratch *x,
                   int *ranks) {
  if (m <= 1) {
    if (m == 1) {
      out[0] = 0;
      if (ranks) ranks[0] = r.rank[id[0]];
    }
    return;
  }
  const int *rank = r.rank;
  const int bits = r.rank_bits;
  // A key: the rank above the index, so that sorting keys sorts by rank and,
  // within a rank, by index.
  if (m <= kSmall) {
    uint64_t key[kSmall];
    for (int i = 0; i < m; ++i) key[i] = (uint64_t)rank[id[i]] << 32 | (uint32_t)i;
    for (int i = 1; i < m; ++i) {
      const uint64_t v = key[i];
      int j = i;
      for (; j > 0 && key[j - 1] > v; --j) key[j] = key[j - 1];
      key[j] = v;
    }
    for (int i = 0; i < m; ++i) out[i] = (int)(uint32_t)key[i];
    if (ranks)
      for (int i = 0; i < m; ++i) ranks[i] = (int)(key[i] >> 32);
    return;
  }
  const int C = r.C;
  if ((long long)m >= 2LL * C) {
    // Many names a rank: counted, and each index put after those of the
    // ranks before its own, in index order; the counts and the places they
    // point to stay in cache while the names are read in sequence.
    if (C > x->count_cap) {
      heap_give(x->heap, x->count);
      x->count_cap = C;
      x->count = heap_array<int>(x->heap, (size_t)C);
    }
    int *count = x->count;
    memset(count, 0, sizeof(int) * (size_t)C);
    if (r.per_string && id == r.id) {
      // the one part's names, counted by string as they were numbered
      for (int d = 0; d < r.D; ++d) count[rank[d]] += r.per_string[d];
    } else {
      for (int i = 0; i < m; ++i) {
        if (i + kAhead < m) __builtin_prefetch(&rank[id[i + kAhead]]);
        ++count[rank[id[i]]];
        poll_interrupt(i);
      }
    }
    for (int c = 0, sum = 0; c < C; ++c) {
      const int k = count[c];
      count[c] = sum;
      sum += k;
    }
    for (int i = 0; i < m; ++i) {
      if (i + kAhead < m) __builtin_prefetch(&count[rank[id[i + kAhead]]]);
      const int k = rank[id[i]], to = count[k]++;
      out[to] = i;
      if (ranks) ranks[to] = k;
      poll_interrupt(i);
    }
    return;
  }
  if (m > x->cap) {
    heap_give(x->heap, x->a);
    x->cap = m > 2 * x->cap ? m : 2 * x->cap;
    x->a = heap_array<uint64_t>(x->heap, 2 * (size_t)x->cap);
  }
  uint64_t *from = x->a, *to = x->a + x->cap;
  for (int i = 0; i < m; ++i) {
    if (i + kAhead < m) __builtin_prefetch(&rank[id[i + kAhead]]);
    from[i] = (uint64_t)rank[id[i]] << 32 | (uint32_t)i;
  }
  // A least-significant-digit radix sort of the ranks, stable: digits of 8
  // bits for parts of up to a few thousand names, 11 past that, whose 2,048
  // counts those would spend more time clearing than a pass saves.
  const int widest = m < 4096 ? 8 : 11;
  const int passes = (bits + widest - 1) / widest;
  const int width = passes ? (bits + passes - 1) / passes : 0;
  const int buckets = 1 << width;
  const uint64_t mask = (uint64_t)buckets - 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = 32 + pass * width;
    int count[1 << 11];
    memset(count, 0, sizeof(int) * (size_t)buckets);
    for (int i = 0; i < m; ++i) ++count[(from[i] >> shift) & mask];
    // A digit that every key shares leaves them as they are.
    if (count[(from[0] >> shift) & mask] == m) continue;
    for (int b = 0, sum = 0; b < buckets; ++b) {
      const int c = count[b];
      count[b] = sum;
      sum += c;
    }
    for (int i = 0; i < m; ++i) to[count[(from[i] >> shift) & mask]++] = from[i];
    uint64_t *t = from;
    from = to;
    to = t;
    if (m > (1 << 18)) R_CheckUserInterrupt();
  }
  for (int i = 0; i < m; ++i) out[i] = (int)(uint32_t)from[i];
  if (ranks)
    for (int i = 0; i < m; ++i) ranks[i] = (int)(from[i] >> 32);
}

}  // namespace tavrolin
