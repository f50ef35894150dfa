// Matching by walking the whole order, for an element asked for many keys.
//
// First the names are read once, in index order, and their Prefix kept by
// index: the names of a vector lie in memory about as R made them, so this
// reads them faster than the order would. Then the order is read from end to
// end and checked: each name must not sort before the one before it, and
// equal names must stand in ascending index order. With every value in
// range, that makes the order a permutation (a repeated value would need
// equal names in between, out of index order), and so the one stable sort
// order of the names. The Prefixes are gathered in that order on the way.
// Last, the sorted names and the group's distinct keys, sorted too, are
// walked side by side: the names equal to a key fill a run of positions, and
// hit_in_run gives the one the binary search meets first.
#include <string.h>

#include "match.h"

namespace tavrolin {

namespace {

// A name's Prefix and, once gathered in sorted order, its index.
struct Seen {
  uint64_t head;
  uint32_t tail;
  int idx;
};

// How far ahead the passes ask for memory: names are wide apart in memory,
// and reading one takes longer than the work done on it.
const int kAhead = 24;

}  // namespace

struct WalkScratch {
  Heap *heap;
  Seen *by_index, *sorted;
  int name_cap, sorted_cap;
  int *first, *last;  // per distinct key: the run of names equal to it
  int key_cap, last_cap;
};

WalkScratch *walk_scratch(Heap *h) {
  WalkScratch *w = zeroed_scratch<WalkScratch>(h);
  w->heap = h;
  return w;
}

namespace {

void need_room(WalkScratch *w, int n, int d) {
  need_array(w->heap, &w->by_index, &w->name_cap, n);
  need_array(w->heap, &w->sorted, &w->sorted_cap, n);
  need_array(w->heap, &w->first, &w->key_cap, d);
  need_array(w->heap, &w->last, &w->last_cap, d);
}

// The names' Prefixes, by index.
void read_prefixes(const Sorted &s, Seen *seen) {
  for (int i = 0; i < s.n; ++i) {
    poll_every(i);
    if (i + kAhead < s.n) prefetch_text(s.p[i + kAhead]);
    SEXP c = s.p[i];
    Prefix p = fold_prefix(CHAR(c), LENGTH(c));
    seen[i] = Seen{p.head, p.tail, i};
  }
}

// The order checked from end to end, the Prefixes gathered in its order.
void check_order(const Sorted &s, const Seen *by_index, Seen *sorted) {
  const int n = s.n;
  int prev = -1;
  for (int pos = 0; pos < n; ++pos) {
    poll_every(pos);
    if (pos + kAhead < n) {
      int ahead = s.ord[pos + kAhead];
      if ((unsigned)ahead < (unsigned)n) __builtin_prefetch(&by_index[ahead]);
    }
    int v = order_at(s.ord, pos, n, s.order);
    const Seen &now = by_index[v];
    if (pos > 0) {
      const Seen &was = by_index[prev];
      bool more;
      int c = prefix_sign(was.head, was.tail, now.head, now.tail, &more);
      if (more) c = name_cmp(CHAR(s.p[prev]) + kPrefixBytes, CHAR(s.p[v]) + kPrefixBytes);
      if (c > 0 || (c == 0 && prev >= v)) order_broken(s, pos - 1);
    }
    sorted[pos] = now;
    prev = v;
  }
}

// The sorted names beside the sorted distinct keys: first[u] and last[u]
// become the run of names equal to key u, first[u] -1 when there are none.
// Which of the two moves on is as good as random, so both move by what the
// comparison gives, without a branch, and the run is written either way.
void merge_keys(const Sorted &s, const GroupKeys &k, const Seen *sorted,
                int *first, int *last) {
  const int n = s.n, d = k.distinct;
  for (int u = 0; u < d; ++u) first[u] = -1;
  int u = 0, pos = 0;
  for (long long step = 0; u < d && pos < n; ++step) {
    poll_every(step);
    const NameRec &kr = k.rec[u];
    const Seen &nm = sorted[pos];
    bool more;
    int c = prefix_sign(kr.head, kr.tail, nm.head, nm.tail, &more);
    if (more) c = name_cmp(key_text(k, u) + kPrefixBytes, CHAR(s.p[nm.idx]) + kPrefixBytes);
    bool equal = c == 0;
    int f = first[u];
    first[u] = equal && f < 0 ? pos : f;
    last[u] = equal ? pos : last[u];
    u += c < 0;
    pos += c >= 0;
  }
}

}  // namespace

void walk_keys(const Sorted &s, const GroupKeys &k, int group_size, WalkScratch *w, int *hit,
               long long *work) {
  const int n = s.n, d = k.distinct;
  need_room(w, n, d);
  read_prefixes(s, w->by_index);
  check_order(s, w->by_index, w->sorted);
  merge_keys(s, k, w->sorted, w->first, w->last);
  // last[u] becomes the position the search meets first, or -1.
  int *first = w->first, *last = w->last;
  for (int u = 0; u < d; ++u) {
    poll_every(u);
    last[u] = first[u] < 0 ? -1 : hit_in_run(n, first[u], last[u]);
  }
  for (int r = 0; r < group_size; ++r) hit[r] = last[k.key_of[r]];
  poll_work(work, 3LL * n + d + group_size);
}

}  // namespace tavrolin
