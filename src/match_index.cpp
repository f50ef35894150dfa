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
#include <string.h>

#include "match.h"

namespace tavrolin {

namespace {

// The u of each distinct key string: a binary search among the index's
// heads, kBatch strings side by side, so that their waits for memory
// overlap; a head that ties is settled by the text.
const int kBatch = 16;

void find_names(const Index &ix, const SEXP *strings, int count, int *u_of) {
  for (int at = 0; at < count; at += kBatch) {
    const int m = count - at < kBatch ? count - at : kBatch;
    int lo[kBatch], hi[kBatch], active[kBatch];
    uint64_t kh[kBatch];
    int na = 0;
    for (int b = 0; b < m && at + kBatch + b < count; ++b) prefetch_text(strings[at + kBatch + b]);
    for (int b = 0; b < m; ++b) {
      SEXP c = strings[at + b];
      kh[b] = head_of(c);
      lo[b] = 0;
      hi[b] = ix.D - 1;
      u_of[at + b] = -1;
      if (lo[b] <= hi[b]) active[na++] = b;
    }
    while (na > 0) {
      for (int a = 0; a < na; ++a) {
        const int b = active[a];
        __builtin_prefetch(&ix.head[lo[b] + (hi[b] - lo[b]) / 2]);
      }
      int keep = 0;
      for (int a = 0; a < na; ++a) {
        const int b = active[a];
        const int mid = lo[b] + (hi[b] - lo[b]) / 2;
        const uint64_t h = ix.head[mid];
        bool right = kh[b] > h;
        if (kh[b] == h) {
          int c = head_cmp(kh[b], strings[at + b], h, CHAR(ix.rep[mid]));
          if (c == 0) {
            u_of[at + b] = mid;
            continue;
          }
          right = c > 0;
        }
        narrow(&lo[b], &hi[b], mid, right);
        active[keep] = b;
        keep += lo[b] <= hi[b];
      }
      na = keep;
    }
  }
}

}  // namespace

void index_keys(const Index &ix, const SEXP *key, int K, const bool *wanted, int *u_of, Heap *h,
                long long *work) {
  // Most keys share their string with a name, and are found by pointer in
  // the index's table, where it has one. The others, each distinct string
  // once (by pointer, in a table of the call's own), by their text.
  Strings t;
  make_strings(&t, 10, h);
  int *first = heap_array<int>(h, K);  // distinct string d: a key that holds it
  int d = 0;
  const NameSlot *table = ix.strings;
  const int bits = ix.string_bits;
  for (int k = 0; k < K; ++k) {
    if (k + 16 < K) {
      if (table)
        __builtin_prefetch(&table[pointer_slot(key[k + 16], bits)]);
      else
        __builtin_prefetch(&t.slot[pointer_slot(key[k + 16], t.bits)]);
    }
    u_of[k] = -1;
    if (!wanted[k]) continue;
    SEXP c = key[k];
    if (table) {
      unsigned s = probe_pointer(c, bits, [&](unsigned q) { return table[q].ptr == nullptr; },
                                 [&](unsigned q) { return table[q].ptr == c; });
      if (table[s].ptr) {
        u_of[k] = table[s].value;
        continue;
      }
    }
    unsigned s = slot_of(t, c);
    if (!t.slot[s].ptr) {
      add_string(&t, s, c, d);
      first[d] = k;
      u_of[k] = -2 - d++;
    } else {
      u_of[k] = -2 - t.slot[s].value;
    }
    poll_every(k);
  }
  heap_give(h, t.slot);
  SEXP *strings = heap_array<SEXP>(h, d);
  for (int e = 0; e < d; ++e) strings[e] = key[first[e]];
  int *u = heap_array<int>(h, d);
  for (int e = 0; e < d; e += 1 << 12) {
    find_names(ix, strings + e, d - e < (1 << 12) ? d - e : 1 << 12, u + e);
    poll_work(work, (long long)(1 << 12) * search_depth(ix.D + 1));
  }
  for (int k = 0; k < K; ++k)
    if (u_of[k] <= -2) u_of[k] = u[-2 - u_of[k]];
  heap_give(h, u);
  heap_give(h, strings);
  heap_give(h, first);
}

// The group's distinct u, sorted, and where each member's u lies among
// them (-1 for a key that no name of the list equals).
void rank_keys(const Group &g, const int *u_of, int D, RankKeys *rk, Heap *h) {
  need_array(h, &rk->pairs, &rk->pairs_cap, 2LL * g.size);
  need_array(h, &rk->su, &rk->su_cap, g.size);
  need_array(h, &rk->of, &rk->of_cap, g.size);
  need_array(h, &rk->hu, &rk->hu_cap, g.size);
  uint64_t *pairs = rk->pairs;
  int count = 0;
  for (int r = 0; r < g.size; ++r) {
    rk->of[r] = -1;
    const int u = u_of[g.members[r]];
    if (u >= 0) pairs[count++] = (uint64_t)u << 32 | (uint32_t)r;
  }
  sort_pairs(pairs, pairs + g.size, count, D);
  int d = 0;
  for (int i = 0; i < count; ++i) {
    const int u = (int)(pairs[i] >> 32);
    if (d == 0 || rk->su[d - 1] != u) rk->su[d++] = u;
    rk->of[(uint32_t)pairs[i]] = d - 1;
  }
  rk->d = d;
}

// Element j's hits for the members of the group whose keys rank_keys
// ranked: hit[r] for each member r, -1 for none.
void ranks_hits(const Index &ix, const RankKeys &rk, int j, int size, int *hit) {
  const int *R = ix.rank + ix.off[j];
  const int n = ix.off[j + 1] - ix.off[j];
  const int d = rk.d;
  const int *su = rk.su;
  int *hu = rk.hu;
  if ((long long)d * search_depth(n) < n + d) {
    for (int x = 0; x < d; ++x) {
      const int v = su[x];
      int lo = 0, hi = n - 1, at = -1;
      while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int w = R[mid];
        if (w == v) {
          at = mid;
          break;
        }
        narrow(&lo, &hi, mid, v > w);
      }
      hu[x] = at;
    }
  } else {
    int i = 0;
    for (int x = 0; x < d; ++x) {
      const int v = su[x];
      while (i < n && R[i] < v) ++i;
      if (i < n && R[i] == v) {
        int last = i;
        while (last + 1 < n && R[last + 1] == v) ++last;
        hu[x] = hit_in_run(n, i, last);
        i = last + 1;
      } else {
        hu[x] = -1;
      }
    }
  }
  for (int r = 0; r < size; ++r) hit[r] = rk.of[r] >= 0 ? hu[rk.of[r]] : -1;
}

namespace {

inline void need_rows(RunRows *out, long long more) {
  if (out->count + more <= out->cap) return;
  long long cap = out->cap * 2 > out->count + more ? out->cap * 2 : out->count + more;
  if (cap < 1024) cap = 1024;
  int *j = heap_array<int>(out->heap, (size_t)cap), *key = heap_array<int>(out->heap, (size_t)cap),
      *pos = heap_array<int>(out->heap, (size_t)cap);
  if (out->count > 0) {
    memcpy(j, out->j, sizeof(int) * (size_t)out->count);
    memcpy(key, out->key, sizeof(int) * (size_t)out->count);
    memcpy(pos, out->pos, sizeof(int) * (size_t)out->count);
  }
  heap_give(out->heap, out->j);
  heap_give(out->heap, out->key);
  heap_give(out->heap, out->pos);
  out->j = j;
  out->key = key;
  out->pos = pos;
  out->cap = cap;
}

}  // namespace

namespace {

template <class Run>
void rows_of_run(const Run &run, int len, int k, const Group &g, const int *list_group,
                 const int *elems, int e, RunRows *out, long long *work) {
  if ((long long)e * search_depth(len) < len) {
    // Each element of the group looked up in the run, by its j.
    need_rows(out, e);
    long long c = out->count;
    int from = 0;
    for (int x = 0; x < e && from < len; ++x) {
      const int j = elems[x];
      int lo = from, hi = len - 1;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (run.j(mid) < j)
          lo = mid + 1;
        else
          hi = mid;
      }
      from = lo;
      if (run.j(lo) == j) {
        out->j[c] = j;
        out->key[c] = k;
        out->pos[c] = run.hit(lo);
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
    int *oj = out->j, *ok = out->key, *op = out->pos;
    for (int x = 0; x < len; ++x) {
      const int j = run.j(x);
      oj[c] = j;
      ok[c] = k;
      op[c] = run.hit(x);
      c += list_group[j] == g.id;
    }
    out->count = c;
    poll_work(work, len);
  }
}

}  // namespace

void runs_rows(const Index &ix, const Group &g, const int *u_of, const int *list_group,
               const int *elems, int e, RunRows *out, long long *work) {
  const int kAhead = 8;
  for (int r = 0; r < g.size; ++r) {
    if (r + kAhead < g.size) {
      const int ua = u_of[g.members[r + kAhead]];
      if (ua >= 0) __builtin_prefetch(&ix.run_at[ua]);
    }
    if (r + kAhead / 2 < g.size) {
      const int ua = u_of[g.members[r + kAhead / 2]];
      if (ua >= 0)
        __builtin_prefetch(ix.pair_shift ? packed_run(ix, ua).line(0) : wide_run(ix, ua).line(0));
    }
    const int k = g.members[r], u = u_of[k];
    if (u < 0) continue;
    const int len = run_length(ix, u);
    if (ix.pair_shift)
      rows_of_run(packed_run(ix, u), len, k, g, list_group, elems, e, out, work);
    else
      rows_of_run(wide_run(ix, u), len, k, g, list_group, elems, e, out, work);
  }
}

}  // namespace tavrolin
