// Matching by binary search: each key of the group is searched in the
// element probe for probe as first_hit searches it, so the positions are
// those of the plain search whatever the order holds. The order is read only
// where the searches probe, each value checked to lie in range.
#include "match.h"

namespace tavrolin {

namespace {

// Every search in one list element starts with the same few probes: the
// first levels of the search tree, whose positions depend only on the
// element's length. Their heads are read once per element, into a tree laid
// out level by level (node i has children 2i+1 and 2i+2); keys then go down
// those levels comparing integers, without reading the names again.
const int kMaxTopLevels = 12;

// As many levels as keep the deepest one at no more nodes than there are
// keys, so the tree costs no more reads than the searches would make there.
// A tree of t levels needs at least 2^t - 1 names, so that every node of it
// is met with a search range that is not empty.
int top_levels(int g, int n) {
  int t = 0;
  while (t < kMaxTopLevels && (2 << t) - 1 <= n && (1 << t) <= g) ++t;
  return t;
}

void build_top(SearchScratch *top, const Sorted &s, int levels) {
  int nodes = (1 << levels) - 1;
  if (nodes > top->cap) {
    top->head = (uint64_t *)R_alloc(nodes, sizeof(uint64_t));
    top->text = (const char **)R_alloc(nodes, sizeof(const char *));
    top->pos = (int *)R_alloc(nodes, sizeof(int));
    top->idx = (int *)R_alloc(nodes, sizeof(int));
    top->lo = (int *)R_alloc(nodes, sizeof(int));
    top->hi = (int *)R_alloc(nodes, sizeof(int));
    top->cap = nodes;
  }
  top->levels = levels;
  if (nodes == 0) return;
  // The ranges of the nodes follow from the root's, as the search narrows it.
  int *lo = top->lo, *hi = top->hi;
  lo[0] = 0;
  hi[0] = s.n - 1;
  for (int i = 0; i < nodes; ++i) {
    int m = lo[i] + (hi[i] - lo[i]) / 2;
    top->pos[i] = m;
    if (2 * i + 2 < nodes) {
      lo[2 * i + 1] = lo[i];
      hi[2 * i + 1] = m - 1;
      lo[2 * i + 2] = m + 1;
      hi[2 * i + 2] = hi[i];
    }
  }
  // Each name is read in three sweeps, so the waits for memory overlap.
  for (int i = 0; i < nodes; ++i) __builtin_prefetch(&s.ord[top->pos[i]]);
  for (int i = 0; i < nodes; ++i) {
    top->idx[i] = value_at(s, top->pos[i]);
    __builtin_prefetch(&s.p[top->idx[i]]);
  }
  for (int i = 0; i < nodes; ++i) prefetch_text(s.p[top->idx[i]]);
  for (int i = 0; i < nodes; ++i) {
    SEXP name = s.p[top->idx[i]];
    top->text[i] = CHAR(name);
    top->head[i] = folded_head(top->text[i], LENGTH(name));
  }
}

// Binary searches for a batch of keys at once. Below the kept levels they go
// on probe by probe: each round asks for the memory of every name it is
// about to compare before comparing any, so the waits for memory overlap
// instead of adding up. Each key's probes are exactly those of first_hit.
const int kBatch = 32;
const int kOrderInCache = 8192;  // values: 32 KB

void search_batch(const Sorted &s, const SearchScratch &top, const SEXP *key, const int *ks,
                  const Prefix *kp, int m, int *hit) {
  int lo[kBatch], hi[kBatch], mid[kBatch], idx[kBatch], active[kBatch], node[kBatch];
  uint64_t kh[kBatch];
  SEXP name[kBatch];
  for (int b = 0; b < m; ++b) {
    kh[b] = kp[b].head;
    hit[b] = -1;
    lo[b] = 0;
    hi[b] = s.n - 1;
    node[b] = 0;
  }
  // The keys go down the kept levels side by side, a level at a time: each
  // key's step waits for its step before, but not for the other keys'.
  for (int k = 0; k < top.levels; ++k) {
    for (int b = 0; b < m; ++b) {
      if (hit[b] >= 0) continue;
      int i = node[b];
      uint64_t h = kh[b], t = top.head[i];
      bool right = h > t;
      if (h == t) {
        int c = head_cmp(h, key[ks[b]], t, top.text[i]);
        if (c == 0) {
          hit[b] = top.pos[i];
          continue;
        }
        right = c > 0;
      }
      narrow(&lo[b], &hi[b], top.pos[i], right);
      node[b] = 2 * i + 1 + (int)right;
    }
  }
  int na = 0;
  for (int b = 0; b < m; ++b)
    if (hit[b] < 0 && lo[b] <= hi[b]) active[na++] = b;
  while (na > 0) {
    // Each probe reads the order, then the vector of names, then the name
    // itself: one sweep per step, so each step's reads overlap.
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      mid[b] = lo[b] + (hi[b] - lo[b]) / 2;
      __builtin_prefetch(&s.ord[mid[b]]);
    }
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      idx[b] = value_at(s, mid[b]);
      __builtin_prefetch(&s.p[idx[b]]);
    }
    // An order too long to stay in the first level of cache has the value at
    // the next probe asked for, whichever side it falls on, while this
    // probe's name is awaited.
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      name[b] = s.p[idx[b]];
      prefetch_text(name[b]);
      if (s.n > kOrderInCache) {
        int at = mid[b];
        __builtin_prefetch(&s.ord[lo[b] + (at - 1 - lo[b]) / 2]);
        __builtin_prefetch(&s.ord[at + 1 + (hi[b] - at - 1) / 2]);
      }
    }
    int keep = 0;
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      const char *t = CHAR(name[b]);
      uint64_t h = folded_head(t, LENGTH(name[b]));
      bool right = kh[b] > h;
      if (kh[b] == h) {
        int c = head_cmp(kh[b], key[ks[b]], h, t);
        if (c == 0) {
          hit[b] = mid[b];
          continue;
        }
        right = c > 0;
      }
      narrow(&lo[b], &hi[b], mid[b], right);
      active[keep] = b;
      keep += lo[b] <= hi[b];
    }
    na = keep;
  }
}

// An element of a few names asked for more probes than it has
// names is read whole first: the head of the name at each position, in a
// table on the stack, and the whole order checked, as the walk checks it.
// Each key is then searched in the table, probe for probe, reading a name's
// text only when heads tie. Fewer keys are searched in the names
// themselves, reading only the values they probe.
const int kFew = 32;

void search_few(const Sorted &s, const SEXP *key, const Group &g, const Prefix *kp, int *hit) {
  uint64_t head[kFew];
  const char *text[kFew];
  const int n = s.n;
  for (int pos = 0; pos < n; ++pos) __builtin_prefetch(&s.p[value_at(s, pos)]);
  for (int pos = 0; pos < n; ++pos) prefetch_text(s.p[s.ord[pos]]);
  for (int pos = 0; pos < n; ++pos) {
    SEXP name = s.p[s.ord[pos]];
    text[pos] = CHAR(name);
    head[pos] = folded_head(text[pos], LENGTH(name));
    if (pos > 0) {
      const int c = head_cmp(head[pos - 1], s.p[s.ord[pos - 1]], head[pos], text[pos]);
      if (c > 0 || (c == 0 && s.ord[pos - 1] >= s.ord[pos])) order_wrong(s);
    }
  }
  for (int r = 0; r < g.size; ++r) {
    uint64_t kh = kp[r].head;
    int lo = 0, hi = n - 1, h = -1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      int c = kh == head[mid] ? head_cmp(kh, key[g.members[r]], head[mid], text[mid])
                              : (kh > head[mid] ? 1 : -1);
      if (c == 0) {
        h = mid;
        break;
      }
      narrow(&lo, &hi, mid, c > 0);
    }
    hit[r] = h;
  }
}

}  // namespace

void search_keys(const Sorted &s, const SEXP *key, const Group &g, const Prefix *kp, int *hit,
                 SearchScratch *scratch, long long *work) {
  const int depth = search_depth(s.n);
  if (s.n <= kFew && g.size * depth > s.n) {
    search_few(s, key, g, kp, hit);
    poll_work(work, s.n + g.size);
    return;
  }
  build_top(scratch, s, top_levels(g.size, s.n));
  for (int r = 0; r < g.size; r += kBatch) {
    int m = g.size - r < kBatch ? g.size - r : kBatch;
    search_batch(s, *scratch, key, g.members + r, kp + r, m, hit + r);
    poll_work(work, (long long)m * depth);
  }
}

}  // namespace tavrolin
