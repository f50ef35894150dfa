// Matching through a kept index (index.h), for a call whose lists and orders
// the index describes. Each key's distinct folded name u is found once
// among the index's names; then each label group takes its rows one of two
// ways, whichever costs less there:
//   - by runs: each key of the group reads the pairs (j, hit) of its u and
//     keeps those of the group's elements: by a scan of the run, or, for a
//     group of few elements, a search of the run for each. What this costs
//     follows the rows, not the names of the elements. The rows of all such
//     groups are then put in element order, by counting;
//   - by ranks: each element of the group is matched against the group's
//     distinct u, sorted, through its ranks (the u of its names along its
//     order, which never decrease there): a merge, or a binary search of
//     each u, whichever reads less. A binary search through the ranks makes
//     the plain search's probes and comparisons, as integers.
// Either way, the position given is the one that the plain binary search
// through the element's order meets first.
#include <limits.h>
#include <string.h>

#include "match_rows.h"
#include "records.h"

namespace tavrolin {

namespace {

// The u of each distinct key string: a binary search among the index's
// heads, kBatch strings side by side, so that their waits for memory
// overlap. A head that ties, where the names go on past it, is settled by
// the text of the index's string, which is asked for and compared in the
// next round, so that those waits overlap too.
const int kBatch = 16;

// A key's head past the bytes every u shares, in *kh; false where the key
// does not share them, when no u is its name.
inline bool key_head(const Index &ix, SEXP c, uint64_t *kh) {
  const char *s = CHAR(c);
  const int len = LENGTH(c);
  // (a skip_ref shorter than the start: its vector was written in place)
  if (ix.skip > 0 && (len < ix.skip || ix.skip_ref_len < ix.skip ||
                      shared_from(ix.skip_ref, ix.skip, s, ix.skip, 0) < ix.skip))
    return false;
  *kh = folded_head(s + ix.skip, len - ix.skip);
  return true;
}

// A key whose head ties with u's, both going on past it, against u's name
// (against a name too short for that, as a vector written in place may now
// hold, the key sorts after).
inline int text_cmp(const Index &ix, SEXP c, int u) {
  const int at = ix.skip + kHeadBytes;
  const SEXP r = rep_string(ix, u);
  const char *t = CHAR(r);
  // (a string holds no nul: a short one is measured by its bytes)
  if (at <= 32 ? strnlen(t, (size_t)at) < (size_t)at : LENGTH(r) < at) return 1;
  return name_cmp(CHAR(c) + at, t + at);
}

void find_names(const Index &ix, const SEXP *strings, int count, int *u_of) {
  for (int at = 0; at < count; at += kBatch) {
    const int m = count - at < kBatch ? count - at : kBatch;
    int lo[kBatch], hi[kBatch], tie[kBatch], active[kBatch];
    uint64_t kh[kBatch];
    int na = 0;
    for (int b = 0; b < m && at + kBatch + b < count; ++b) prefetch_text(strings[at + kBatch + b]);
    for (int b = 0; b < m; ++b) {
      SEXP c = strings[at + b];
      lo[b] = 0;
      hi[b] = ix.D - 1;
      tie[b] = -1;
      u_of[at + b] = -1;
      if (key_head(ix, c, &kh[b]) && lo[b] <= hi[b]) active[na++] = b;
    }
    while (na > 0) {
      for (int a = 0; a < na; ++a) {
        const int b = active[a];
        if (tie[b] < 0) __builtin_prefetch(&ix.head[lo[b] + (hi[b] - lo[b]) / 2]);
      }
      int keep = 0;
      for (int a = 0; a < na; ++a) {
        const int b = active[a];
        int mid;
        bool right;
        if (tie[b] >= 0) {
          mid = tie[b];
          tie[b] = -1;
          const int c = text_cmp(ix, strings[at + b], mid);
          if (c == 0) {
            u_of[at + b] = mid;
            continue;
          }
          right = c > 0;
        } else {
          mid = lo[b] + (hi[b] - lo[b]) / 2;
          const uint64_t h = ix.head[mid];
          right = kh[b] > h;
          if (kh[b] == h) {
            if ((h & 0xff) == 0) {  // both names end within the head
              u_of[at + b] = mid;
              continue;
            }
            tie[b] = mid;
            if (ix.rep_str)
              prefetch_text(ix.rep_str[mid]);
            else
              __builtin_prefetch(&ix.rep_at[mid]);
            active[keep++] = b;
            continue;
          }
        }
        narrow(&lo[b], &hi[b], mid, right);
        active[keep] = b;
        keep += lo[b] <= hi[b];
      }
      na = keep;
    }
  }
}

// The u of each distinct key string through a table of the index's heads,
// made for the call: the first u of each head, whose names follow it in
// sorted order, so that a key's head finds its name in one read, and a name
// that goes on past its head is compared with those of that head. Made
// where the strings to find outnumber the heads enough to pay for it; a head
// that more than kSameHeads names share sends a string to find_names.
const int kSameHeads = 16;

inline unsigned head_slot(uint64_t h, int bits) {
  return (unsigned)((h * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void find_names_by_head(const Index &ix, const SEXP *strings, int count, int *u_of, Heap *h) {
  int bits = 6;
  while ((1LL << bits) < 2LL * ix.D) ++bits;
  int *slot = heap_array<int>(h, (size_t)1 << bits);
  memset(slot, 0xff, sizeof(int) << bits);
  const unsigned mask = (1u << bits) - 1;
  for (int u = 0; u < ix.D; ++u) {
    if (u > 0 && ix.head[u] == ix.head[u - 1]) continue;
    unsigned s = head_slot(ix.head[u], bits);
    while (slot[s] >= 0) s = (s + 1) & mask;
    slot[s] = u;
    poll_every(u);
  }
  for (int i = 0; i < count; ++i) {
    if (i + 8 < count) prefetch_text(strings[i + 8]);
    const SEXP c = strings[i];
    uint64_t kh;
    u_of[i] = -1;
    if (!key_head(ix, c, &kh)) continue;
    unsigned s = head_slot(kh, bits);
    while (slot[s] >= 0 && ix.head[slot[s]] != kh) s = (s + 1) & mask;
    if (slot[s] < 0) continue;
    const int u0 = slot[s];
    if ((kh & 0xff) == 0) {  // both names end within the head
      u_of[i] = u0;
      continue;
    }
    int u = u0;
    for (; u < ix.D && u - u0 < kSameHeads && ix.head[u] == kh; ++u) {
      const int cmp = text_cmp(ix, c, u);
      if (cmp == 0) u_of[i] = u;
      if (cmp <= 0) break;
    }
    if (u - u0 == kSameHeads && u < ix.D && ix.head[u] == kh) find_names(ix, &c, 1, u_of + i);
    poll_every(i);
  }
  heap_give(h, slot);
}

// The u of each distinct key string, for many strings among many names,
// whose table of heads would not stay in cache: the strings' heads sorted
// (by a radix sort of records of their heads), and the index's heads, which
// are in order, walked beside them, each string's u found by a search from
// where the string before it found its own, a step that doubles at each
// probe; a head that names go on past is settled by the text of those
// names of that head, or, where many names share it, as find_names would.
void find_names_sorted(const Index &ix, const SEXP *strings, int count, int *u_of, Heap *h) {
  NameRec *rec = heap_array<NameRec>(h, (size_t)count);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (i + 8 < count) prefetch_text(strings[i + 8]);
    u_of[i] = -1;
    uint64_t kh;
    if (key_head(ix, strings[i], &kh)) rec[n++] = NameRec{kh, 0, i};
    poll_every(i);
  }
  NameRec *tmp = heap_array<NameRec>(h, (size_t)(n > 0 ? n : 1));
  sort_by_prefix(rec, tmp, n);
  heap_give(h, tmp);
  const uint64_t *head = ix.head;
  const int D = ix.D;
  int u = 0;
  for (int x = 0; x < n && u < D; ++x) {
    const uint64_t kh = rec[x].head;
    // the first u from here whose head is not below kh
    if (head[u] < kh) {
      int step = 1, lo = u, hi = u + 1;
      while (hi < D && head[hi] < kh) {
        lo = hi;
        step *= 2;
        hi = lo + step;
      }
      if (hi > D) hi = D;
      while (lo + 1 < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (head[mid] < kh)
          lo = mid;
        else
          hi = mid;
      }
      u = hi;
      if (u == D) break;
    }
    if (head[u] != kh) continue;
    const int i = rec[x].id;
    if ((kh & 0xff) == 0) {  // both names end within the head
      u_of[i] = u;
      continue;
    }
    int v = u;
    for (; v < D && v - u < kSameHeads && head[v] == kh; ++v) {
      const int c = text_cmp(ix, strings[i], v);
      if (c == 0) u_of[i] = v;
      if (c <= 0) break;
    }
    if (v - u == kSameHeads && v < D && head[v] == kh) find_names(ix, strings + i, 1, u_of + i);
    poll_every(x);
  }
  heap_give(h, rec);
}

// A key that only its text can find, marked so in u_of until it is.
const int kByText = INT_MIN;

// From this many of the index's names, a table of their heads would not
// stay in cache (8 MB and more): many keys found by text sort their heads
// and walk the index's instead.
const int kSortedFrom = 1 << 20;

}  // namespace

void index_keys(const Index &ix, const SEXP *key, int K, const bool *wanted, int *u_of, Heap *h,
                long long *work) {
  // Most keys share their string with a name, and are found by pointer in
  // the index's table, where it has one. The others are found by their
  // text, each distinct string once, first found by pointer among
  // themselves in a table of the call's own, which grows with them: through
  // a table of the index's heads, where there are enough of them for it,
  // else by a binary search among the index's heads. Keys are read in their
  // order, so that what is asked for ahead is what comes. Without `wanted`,
  // a key is wanted where u_of holds 0 or more on entry.
  const NameSlot *table = ix.strings;
  const int bits = ix.string_bits;
  int nr = 0;  // the keys not found by pointer, marked kByText
  for (int k = 0; k < K; ++k) {
    const bool want = wanted ? wanted[k] : u_of[k] >= 0;
    u_of[k] = -1;
    if (!want) continue;
    if (!table) {
      u_of[k] = kByText;
      ++nr;
      continue;
    }
    if (k + 16 < K) __builtin_prefetch(&table[pointer_slot(key[k + 16], bits)]);
    const SEXP c = key[k];
    const unsigned s = probe_pointer(c, bits, [&](unsigned q) { return table[q].ptr == nullptr; },
                                     [&](unsigned q) { return table[q].ptr == c; });
    if (table[s].ptr) {
      u_of[k] = table[s].value;
    } else {
      u_of[k] = kByText;
      ++nr;
    }
    poll_every(k);
  }
  if (nr == 0) return;
  // The rest by pointer among themselves: string d is held first by key
  // first[d]; each key's string is -2 - d until its u is known.
  Strings t;
  make_strings(&t, 10, h);
  int *first = heap_array<int>(h, nr);
  int d = 0;
  for (int k = 0; k < K; ++k) {
    if (u_of[k] != kByText) continue;
    const SEXP c = key[k];
    const unsigned s = slot_of(t, c);
    if (!t.slot[s].ptr) {
      first[d] = k;
      add_string(&t, s, c, d);
      u_of[k] = -2 - d++;
    } else {
      u_of[k] = -2 - t.slot[s].value;
    }
    poll_every(k);
  }
  heap_give(h, t.slot);
  first = (int *)heap_shrink(h, first, sizeof(int) * (size_t)d);
  SEXP *strings = heap_array<SEXP>(h, d);
  for (int e = 0; e < d; ++e) strings[e] = key[first[e]];
  heap_give(h, first);
  int *u = heap_array<int>(h, d);
  if ((long long)d * search_depth(ix.D + 1) > 2LL * ix.D) {
    if (ix.D >= kSortedFrom)
      find_names_sorted(ix, strings, d, u, h);
    else
      find_names_by_head(ix, strings, d, u, h);
    poll_work(work, d + (long long)ix.D);
  } else {
    for (int e = 0; e < d; e += 1 << 12) {
      find_names(ix, strings + e, d - e < (1 << 12) ? d - e : 1 << 12, u + e);
      poll_work(work, (long long)(1 << 12) * search_depth(ix.D + 1));
    }
  }
  for (int k = 0; k < K; ++k)
    if (u_of[k] <= -2 && u_of[k] != kByText) u_of[k] = u[-2 - u_of[k]];
  heap_give(h, u);
  heap_give(h, strings);
}

// The place of u among the group's distinct u, or d + 1: in `dense`, or
// from its slot, found from a multiplicative hash, and the slots after it.
inline unsigned first_slot_of(int u, int bits) {
  return (unsigned)(((uint32_t)u * 0x9E3779B1u) >> (32 - bits));
}
inline int place_of(const RankKeys &rk, int u) {
  if (rk.dense) {
    const uint64_t v = rk.dense[u];
    return (v >> 32) == (uint64_t)rk.group ? (int)(uint32_t)v : rk.d + 1;
  }
  const unsigned mask = (1u << rk.bits) - 1;
  for (unsigned s = first_slot_of(u, rk.bits);; s = (s + 1) & mask) {
    if (rk.slot_u[s] == u) return rk.slot_x[s];
    if (rk.slot_u[s] < 0) return rk.d + 1;
  }
}

// The group's distinct u, in the order their first keys come, each with its
// place x, and the place of each member's u.
void rank_keys(const Group &g, const int *u_of, RankKeys *rk, Heap *h) {
  if (g.size + 2 > rk->keys_cap) {
    heap_give(h, rk->su);
    heap_give(h, rk->of);
    heap_give(h, rk->found);
    rk->keys_cap = g.size + 2;
    rk->su = heap_array<int>(h, (size_t)rk->keys_cap);
    rk->of = heap_array<int>(h, (size_t)rk->keys_cap);
    rk->found = heap_array<uint64_t>(h, (size_t)rk->keys_cap);
  }
  rk->group = g.id;
  int d = 0;
  if (rk->dense) {
    uint64_t *dense = rk->dense;
    const uint64_t tag = (uint64_t)g.id << 32;
    for (int r = 0; r < g.size; ++r) {
      poll_every(r);
      const int u = u_of[r];
      rk->of[r] = -1;
      if (u < 0) continue;
      if ((dense[u] >> 32) != (uint64_t)g.id) {
        dense[u] = tag | (uint32_t)d;
        rk->su[d++] = u;
      }
      rk->of[r] = (int)(uint32_t)dense[u];
    }
  } else {
    int bits = 4;
    while ((1 << bits) < 2 * g.size) ++bits;
    if ((1 << bits) > rk->slots_cap) {
      heap_give(h, rk->slot_u);
      heap_give(h, rk->slot_x);
      rk->slot_u = heap_array<int>(h, (size_t)1 << bits);
      rk->slot_x = heap_array<int>(h, (size_t)1 << bits);
      rk->slots_cap = 1 << bits;
    }
    rk->bits = bits;
    memset(rk->slot_u, 0xff, sizeof(int) << bits);
    const unsigned mask = (1u << bits) - 1;
    for (int r = 0; r < g.size; ++r) {
      poll_every(r);
      const int u = u_of[r];
      rk->of[r] = -1;
      if (u < 0) continue;
      unsigned s = first_slot_of(u, bits);
      while (rk->slot_u[s] >= 0 && rk->slot_u[s] != u) s = (s + 1) & mask;
      if (rk->slot_u[s] < 0) {
        rk->slot_u[s] = u;
        rk->slot_x[s] = d;
        rk->su[d++] = u;
      }
      rk->of[r] = rk->slot_x[s];
    }
  }
  for (int r = 0; r < g.size; ++r)
    if (rk->of[r] < 0) rk->of[r] = d;
  // No element has met any u yet.
  memset(rk->found, 0xff, sizeof(uint64_t) * ((size_t)d + 2));
  rk->d = d;
}

// Where element j meets the group's u: where the group has few keys for
// the element's names, each u is searched in the ranks as the plain search
// would search it; else the ranks are read once, each run of one u looked
// up among the group's.
void ranks_found(const Index &ix, RankKeys *rk, int j) {
  const int *R = ix.rank + ix.lo[j];
  const int n = names_of(ix, j);
  const int d = rk->d;
  uint64_t *found = rk->found;
  const int *su = rk->su;
  const uint64_t tag = (uint64_t)j << 32;
  // A probe that the element's names do not have in cache costs about as
  // much as reading 32 of them in sequence.
  if ((long long)d * search_depth(n) * 32 < n + d) {
    for (int x = 0; x < d; ++x) {
      poll_every(x);
      const int v = su[x];
      int lo = 0, hi = n - 1;
      while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int w = R[mid];
        if (w == v) {
          found[x] = tag | (uint32_t)mid;
          break;
        }
        narrow(&lo, &hi, mid, v > w);
      }
    }
  } else {
    // The run of each u ends where the next u starts; a run is nearly
    // always one name, so its end is found with the next name's place.
    // (The places are read from copies: found[] is written between.)
    const RankKeys places = *rk;
    for (int p = 0; p < n;) {
      const int u = R[p];
      int last = p;
      while (last + 1 < n && R[last + 1] == u) ++last;
      found[place_of(places, u)] = tag | (uint32_t)hit_in_run(n, p, last);
      poll_every(p, last + 1 - p);
      p = last + 1;
    }
  }
}

namespace {

inline void need_rows(RunRows *out, long long more) {
  if (out->count + more <= out->cap) return;
  long long cap = out->cap * 2 > out->count + more ? out->cap * 2 : out->count + more;
  if (cap < 1024) cap = 1024;
  uint64_t *row = heap_array<uint64_t>(out->heap, (size_t)cap);
  if (out->count > 0) memcpy(row, out->row, sizeof(uint64_t) * (size_t)out->count);
  heap_give(out->heap, out->row);
  out->row = row;
  if (out->keyed) {
    int *key = heap_array<int>(out->heap, (size_t)cap);
    if (out->count > 0) memcpy(key, out->key, sizeof(int) * (size_t)out->count);
    heap_give(out->heap, out->key);
    out->key = key;
  }
  out->cap = cap;
}

}  // namespace

namespace {

const int kBranchless = 256;

// The first pair at or after `from` (below len) of a run of `len` pairs
// whose element is not below j. In a short run, by halving without a branch on the
// comparison, which would be guessed wrong half the time; in a long one a
// branch guessed right lets the next probe's read start early, which pays
// more.
template <class Run>
inline int first_pair_from(const Run &run, int len, int from, int j) {
  int lo = from;
  if (len - from <= kBranchless) {
    for (int left = len - from; left > 1;) {
      const int half = left / 2;
      lo = run.j(lo + half) < j ? lo + half : lo;
      left -= half;
    }
    lo += run.j(lo) < j;
  } else {
    int hi = len;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (run.j(mid) < j)
        lo = mid + 1;
      else
        hi = mid;
    }
  }
  return lo;
}

// The place of element j's pair in a run, or -1.
template <class Run>
inline int pair_of(const Run &run, int len, int j) {
  const int at = first_pair_from(run, len, 0, j);
  return at < len && run.j(at) == j ? at : -1;
}

// Whether the run holds an element of group g, or how many rows each of its
// elements has: what a row of a read run would be, without the row. In a
// view (ViewCalls), the group's elements are searched for apart, as their
// places in the index need not ascend, and each pair read stands for the
// call's elements that its element is.
template <class Run, class Calls>
void answer_of_run(const Run &run, int len, int k, const Group &g, const int *list_group,
                   const int *elems, int e, RunRows *out, const Calls &calls, long long *work) {
  const bool search = (long long)e * search_depth(len) < len;
  int *counts = out->found ? nullptr : out->counts_of(k);
  if (out->found) {
    // Found once found anywhere: the search stops at the first of the
    // group's elements the run holds, the scan at the first of its pairs
    // of the group.
    int hit = 0;
    if (search && Calls::kOwn) {
      for (int x = 0, from = 0; x < e && from < len && !hit; ++x) {
        from = first_pair_from(run, len, from, elems[x]);
        hit = from < len && run.j(from) == elems[x];
      }
    } else if (search) {
      for (int x = 0; x < e && !hit; ++x) hit = pair_of(run, len, calls.of(elems[x])) >= 0;
    } else {
      for (int x = 0; x < len && !hit; ++x)
        calls.each(run.j(x), [&](int j) { hit |= list_group[j] == g.id; });
    }
    out->found[k] |= hit;
  } else if (search && Calls::kOwn) {
    for (int x = 0, from = 0; x < e && from < len; ++x) {
      const int j = elems[x];
      from = first_pair_from(run, len, from, j);
      if (from < len && run.j(from) == j) {
        ++counts[j];
        ++from;
      }
    }
  } else if (search) {
    for (int x = 0; x < e; ++x) counts[elems[x]] += pair_of(run, len, calls.of(elems[x])) >= 0;
  } else {
    for (int x = 0; x < len; ++x)
      calls.each(run.j(x), [&](int j) { counts[j] += list_group[j] == g.id; });
  }
  poll_work(work, search ? (long long)e * search_depth(len) : len);
}

template <class Run, class Calls>
void rows_of_run(const Run &run, int len, int k, const Group &g, const int *list_group,
                 const int *elems, int e, RunRows *out, const Calls &calls, long long *work) {
  if (out->found || out->counts) {
    answer_of_run(run, len, k, g, list_group, elems, e, out, calls, work);
    return;
  }
  if (!Calls::kOwn) {
    // A view: each of the group's elements searched for apart, or each pair
    // read for the call's elements it stands for, counted first.
    const bool search = (long long)e * search_depth(len) < len;
    long long more = 0;
    if (search)
      more = e;
    else
      for (int x = 0; x < len; ++x) calls.each(run.j(x), [&](int j) { more += list_group[j] == g.id; });
    need_rows(out, more);
    long long c = out->count;
    auto row = [&](int j, int hit) {
      out->row[c] = (uint64_t)j << 32 | (uint32_t)hit;
      if (out->keyed) out->key[c] = k;
      ++c;
    };
    if (search) {
      for (int x = 0; x < e; ++x) {
        const int at = pair_of(run, len, calls.of(elems[x]));
        if (at >= 0) row(elems[x], run.hit(at));
      }
    } else {
      for (int x = 0; x < len; ++x)
        calls.each(run.j(x), [&](int j) {
          if (list_group[j] == g.id) row(j, run.hit(x));
        });
    }
    out->count = c;
    poll_work(work, search ? (long long)e * search_depth(len) : len);
    return;
  }
  if ((long long)e * search_depth(len) < len) {
    // Each element of the group looked up in the run, by its j.
    need_rows(out, e);
    long long c = out->count;
    int from = 0;
    for (int x = 0; x < e && from < len; ++x) {
      const int j = elems[x];
      const int lo = first_pair_from(run, len, from, j);
      from = lo;
      if (lo < len && run.j(lo) == j) {
        out->row[c] = (uint64_t)j << 32 | (uint32_t)run.hit(lo);
        if (out->keyed) out->key[c] = k;
        ++c;
        ++from;
      }
    }
    out->count = c;
    poll_work(work, (long long)e * search_depth(len));
  } else {
    // The whole run read, its pairs of the group's elements kept: each
    // written, and the count moved on only for those.
    need_rows(out, len);
    long long c = out->count;
    uint64_t *row = out->row;
    if (out->keyed) {
      int *key = out->key;
      for (int x = 0; x < len; ++x) {
        const int j = run.j(x);
        row[c] = (uint64_t)j << 32 | (uint32_t)run.hit(x);
        key[c] = k;
        c += list_group[j] == g.id;
      }
    } else {
      for (int x = 0; x < len; ++x) {
        const int j = run.j(x);
        row[c] = (uint64_t)j << 32 | (uint32_t)run.hit(x);
        c += list_group[j] == g.id;
      }
    }
    out->count = c;
    poll_work(work, len);
  }
}

}  // namespace

void runs_rows(const Index &ix, const Group &g, const int *u_of, const int *list_group,
               const int *elems, int e, RunRows *out, long long *work) {
  with_calls(ix, [&](const auto &calls) {
    const int kAhead = 8;
    for (int r = 0; r < g.size; ++r) {
      if (r + kAhead < g.size) {
        const int ua = u_of[r + kAhead];
        if (ua >= 0) __builtin_prefetch(&ix.run_at[ua]);
      }
      if (r + kAhead / 2 < g.size) {
        // The run's first lines: a short run whole, which its search reads.
        const int ua = u_of[r + kAhead / 2];
        if (ua >= 0) {
          const char *line = (const char *)(ix.pair_shift ? packed_run(ix, ua).line(0) : wide_run(ix, ua).line(0));
          const int bytes = run_length(ix, ua) * (ix.pair_shift ? 4 : 8);
          for (int l = 0; l < 8 && 64 * l < bytes; ++l) __builtin_prefetch(line + 64 * l);
        }
      }
      const int k = g.members[r], u = u_of[r];
      if (u < 0) continue;
      const int len = run_length(ix, u);
      if (ix.pair_shift)
        rows_of_run(packed_run(ix, u), len, k, g, list_group, elems, e, out, calls, work);
      else
        rows_of_run(wide_run(ix, u), len, k, g, list_group, elems, e, out, calls, work);
    }
  });
}

namespace {


// What a group's rows cost each way through a kept index, in nanoseconds,
// as the costs of the ways of match.cpp: by runs, each key of the group reads its run or
// searches it for each of the group's e elements, and each row found is put
// in element order after (the rows of a read run are guessed from the share
// of the call's `matched` elements that the group has); by ranks, the
// group's keys are taken in once, and each element reads its ranks or
// searches them for each key (a probe missing the cache costs as much as
// reading 32 names in sequence), and gives a hit for every key.
double runs_cost(const Index &ix, const Group &g, const int *u_of, int e, int matched) {
  double c = 0;
  const double share = (double)e / matched;
  for (int r = 0; r < g.size; ++r) {
    const int u = u_of[r];
    if (u < 0) {
      c += 2.0;
      continue;
    }
    const int len = run_length(ix, u);
    const double search = (double)e * search_depth(len);
    c += 20.0 + (search < len ? 3.0 * search + 2.0 * (e < len ? e : len) : 1.0 * len + 4.0 * len * share);
  }
  return c;
}

// (Only whether it is below `than` counts: the sum stops once it is not.)
double ranks_cost(const Index &ix, const Group &g, const int *elems, int e, double than) {
  double c = 10.0 * g.size;
  for (int x = 0; x < e && c < than; ++x) {
    const int n = names_of(ix, elems[x]);
    const double search = 48.0 * g.size * search_depth(n), scan = 1.5 * (n + g.size);
    c += 40.0 + (search < scan ? search : scan) + 1.0 * g.size;
  }
  return c;
}

bool by_runs_costs_less(const Index &ix, const Group &g, const int *u_of, const int *elems, int e,
                        int matched) {
  const double runs = runs_cost(ix, g, u_of, e, matched);
  return runs <= ranks_cost(ix, g, elems, e, runs);
}

}  // namespace

// Matches every element through the kept index: the u of each key found
// once, then each group by runs or by ranks as they cost (or as forced).
// Only elements with names are matched, as in match_all.
void match_indexed(Heap *heap, void *data) {
  Matching *m = (Matching *)data;
  // Asked only whether keys are found, or how many rows each element has:
  // key by key, unless one of the other ways is asked for.
  if (answered_by_keys(*m)) {
    answer_by_keys(heap, data);
    return;
  }
  label_groups(m, heap);
  const Index &ix = *m->index;
  const int G = m->groups.count, L = m->L, K = m->K;
  long long work = 0;
  // The elements of each group that have names, ascending.
  int *estart = heap_array<int>(heap, (size_t)G + 1);
  memset(estart, 0, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j) {
    const int q = m->list_group[j];
    if (q >= 0 && names_of(ix, j) > 0) ++estart[q + 1];
  }
  for (int q = 0; q < G; ++q) estart[q + 1] += estart[q];
  int *elems = heap_array<int>(heap, (size_t)estart[G]);
  int *next = heap_array<int>(heap, (size_t)G + 1);
  memcpy(next, estart, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j) {
    const int q = m->list_group[j];
    if (q >= 0 && names_of(ix, j) > 0) elems[next[q]++] = j;
  }
  heap_give(heap, next);
  // The groups that have elements, in the order of their first elements:
  // what is kept of each element (its place in the index, its ranks, where
  // its rows go) is then read nearly in sequence.
  int *gorder = heap_array<int>(heap, (size_t)G + 1);
  int ng = 0;
  for (int j = 0; j < L; ++j) {
    const int q = m->list_group[j];
    if (q >= 0 && estart[q + 1] > estart[q] && elems[estart[q]] == j) gorder[ng++] = q;
  }
  // The u of each key, found in key order, then put with the keys of each
  // group, group after group in that order, which is how they are read.
  bool *wanted = heap_array<bool>(heap, K);
  for (int k = 0; k < K; ++k) wanted[k] = estart[m->groups.of[k] + 1] > estart[m->groups.of[k]];
  int *u_key = heap_array<int>(heap, K);
  index_keys(ix, m->key, K, wanted, u_key, heap, &work);
  heap_give(heap, wanted);
  int *gat = heap_array<int>(heap, (size_t)ng + 1);
  int *u_of = heap_array<int>(heap, K);
  int *members = heap_array<int>(heap, K);
  int placed = 0;
  for (int i = 0; i < ng; ++i) {
    const int q = gorder[i];
    gat[i] = placed;
    for (int r = m->groups.start[q]; r < m->groups.start[q + 1]; ++r) {
      const int k = m->groups.members[r];
      members[placed] = k;
      u_of[placed++] = u_key[k];
    }
  }
  gat[ng] = placed;
  heap_give(heap, u_key);

  RunRows runs;
  memset(&runs, 0, sizeof runs);
  runs.heap = heap;
  runs.keyed = m->rows.keyed;
  if (m->answer == kFoundAnswer) runs.found = m->found;
  if (m->answer == kCountsAnswer) runs.counts = m->per_list;
  runs.col = m->key_col;
  runs.L = L;
  RankKeys rk;
  memset(&rk, 0, sizeof rk);
  rk.D = ix.D;
  bool dense_asked = false;
  for (int i = 0; i < ng; ++i) {
    const int q = gorder[i];
    const int e = estart[q + 1] - estart[q];
    // Groups of few keys and elements wait on memory more than they work:
    // a group kAhead ahead has its first element's place and its keys' u
    // asked for, and one half as far its first element's ranks and the
    // runs of its first keys.
    const int kAhead = 6;
    if (i + kAhead < ng) {
      __builtin_prefetch(&ix.lo[elems[estart[gorder[i + kAhead]]]]);
      __builtin_prefetch(&u_of[gat[i + kAhead]]);
    }
    if (i + kAhead / 2 < ng) {
      __builtin_prefetch(ix.rank + ix.lo[elems[estart[gorder[i + kAhead / 2]]]]);
      const int *ua = u_of + gat[i + kAhead / 2];
      const int na = gat[i + kAhead / 2 + 1] - gat[i + kAhead / 2];
      for (int r = 0; r < na && r < 4; ++r)
        if (ua[r] >= 0) __builtin_prefetch(&ix.run_at[ua[r]]);
    }
    const Group g{q, members + gat[i], gat[i + 1] - gat[i], gat[i]};
    const int *eq = elems + estart[q];
    const bool by_runs = m->forced == kIndexRuns    ? true
                         : m->forced == kIndexRanks ? false
                                                    : by_runs_costs_less(ix, g, u_of + g.at, eq, e, estart[G]);
    if (by_runs) {
      runs_rows(ix, g, u_of + g.at, m->list_group, eq, e, &runs, &work);
      if (m->took)
        for (int x = 0; x < e; ++x) m->took[eq[x]] = kIndexRuns;
      continue;
    }
    if (!dense_asked) {
      // The places of the ranks' groups, dense where the call is large
      // enough for them.
      dense_asked = true;
      long long reads = K;
      for (int x = 0; x < estart[G]; ++x) reads += names_of(ix, elems[x]);
      if (dense_places(ix.D, reads)) {
        rk.dense = heap_array<uint64_t>(heap, (size_t)ix.D);
        memset(rk.dense, 0xff, sizeof(uint64_t) * (size_t)ix.D);
      }
    }
    rank_keys(g, u_of + g.at, &rk, heap);
    for (int x = 0; x < e; ++x) {
      if (x + 2 < e) {
        __builtin_prefetch(&ix.lo[eq[x + 2]]);
        __builtin_prefetch(ix.rank + ix.lo[eq[x + 1]]);
      }
      const int j = eq[x];
      ranks_found(ix, &rk, j);
      const uint64_t *found = rk.found;
      const int *of = rk.of;
      record_rows_of(
          m, j,
          [found, of, j](int r) {
            const uint64_t f = found[of[r]];
            return (f >> 32) == (uint64_t)j ? (int)(uint32_t)f : -1;
          },
          g.size, g.members, nullptr, kIndexRanks);
      poll_work(&work, g.size + names_of(ix, eq[x]));
    }
  }
  make_result(m, &runs);
}

}  // namespace tavrolin
