// Labelled key-to-row matching.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "args.h"
#include "compare.h"
#include "lookup.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

inline void poll_interrupt(long long *work, int amount) {
  long long before = *work;
  *work += amount;
  if ((before >> 18) != (*work >> 18)) R_CheckUserInterrupt();
}

// The positions column of the result, gathered in chunks that double in
// size: nothing stored is ever copied before the result is made, and the
// chunks add up to less than twice the rows.
struct Rows {
  int *chunk[48];
  int size[48];
  int chunks;
  int used;  // in the last chunk
  long long total;
};

// A new chunk, when the last one is full.
void make_room(Rows *r) {
  if (r->chunks > 0 && r->used < r->size[r->chunks - 1]) return;
  if (r->total >= INT_MAX / 2)
    Rf_error("the matching has more rows than an R matrix of two columns can hold");
  long long want = r->total < 1024 ? 1024 : r->total;
  if (want > INT_MAX / 2) want = INT_MAX / 2;
  r->chunk[r->chunks] = (int *)R_alloc((size_t)want, sizeof(int));
  r->size[r->chunks++] = (int)want;
  r->used = 0;
}

// Appends hit(0), ..., hit(count - 1), leaving out the misses (-1). Each
// value is written and the count of rows moves on only for a hit, so there
// is no branch on whether a key was found, which would be guessed wrong about
// as often as keys are found. The spans never run past the end of a chunk:
// each value moves on by at most one place.
template <class Hit>
void push_hits(Rows *r, Hit hit, int count) {
  int at = 0;
  while (at < count) {
    make_room(r);
    int *out = r->chunk[r->chunks - 1];
    int used = r->used;
    int span = r->size[r->chunks - 1] - used;
    if (span > count - at) span = count - at;
    for (int end = at + span; at < end; ++at) {
      int h = hit(at);
      out[used] = h;
      used += h >= 0;
    }
    r->total += used - r->used;
    r->used = used;
  }
}

// The message says what was got: NULL when `given` is NULL, else `len`, the
// length of the argument as taken.
[[noreturn]] void length_error(Arg a, const char *kind, const char *than, int want, SEXP given,
                               int len) {
  char got[64], what[200];
  if (TYPEOF(given) == NILSXP)
    snprintf(got, sizeof got, "NULL");
  else
    snprintf(got, sizeof got, "one of length %d", len);
  snprintf(what, sizeof what, "must be %s at least as long as `%s` (%d), not %s", kind, than,
           want, got);
  arg_error(a, what);
}

// The labels of the list elements: `list_labels` taken as character, or the
// names of `name_lists` when it is left out. Protected by the caller.
SEXP element_labels(SEXP name_lists, SEXP list_labels) {
  if (TYPEOF(list_labels) != NILSXP) return as_names(list_labels, arg("list_labels"));
  SEXP names = Rf_getAttrib(name_lists, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP)
    arg_error(arg("list_labels"),
              "must be given when `name_lists` has no names: name its elements, or pass one "
              "label per element");
  return names;
}

// The key labels in a stable sort order: keys of one label form one run, in
// ascending key order.
struct LabelGroups {
  const SEXP *label;  // key_labels
  int *ord;
  int K;
};

// The first place in the sorted labels whose label sorts after `want`, or
// (with `or_equal`) does not sort before it.
int label_bound(const LabelGroups &lg, const char *want, bool or_equal) {
  int lo = 0, hi = lg.K;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = name_cmp(CHAR(lg.label[lg.ord[mid]]), want);
    if (or_equal ? c < 0 : c <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The run ord[*g0 .. *g1] of keys whose label equals `want`; empty when *g0 > *g1.
void label_run(const LabelGroups &lg, const char *want, int *g0, int *g1) {
  *g0 = label_bound(lg, want, true);
  *g1 = label_bound(lg, want, false) - 1;
}

// The distinct keys of each label group in sorted order, made once per group
// and kept for every list element of that label. Keys of equal text are
// looked up once; each key knows which distinct key it is.
struct KeyIndex {
  const SEXP *key;
  uint64_t *head;  // K slots: group g0's distinct keys use head[g0 ..], tail[g0 ..]
  uint32_t *tail;  // and rep[g0 ..]; head and tail make the Prefix of each text
  int *rep;        // a key holding each distinct text
  int *cls;        // of each key, its distinct key's number within the group
  int *count;      // count[g0]: distinct keys of group g0, -1 until it is made
  // Scratch for sorting one group, grown with the largest group so far.
  int *ids, *tmp;
  int cap;
};

struct GroupCmp {  // slots a and b of a group, by their prefixes first
  const SEXP *key;
  const int *group;
  const uint64_t *head;
  const uint32_t *tail;
  int operator()(int a, int b) const {
    bool more;
    int c = prefix_sign(head[a], tail[a], head[b], tail[b], &more);
    return more ? name_cmp(CHAR(key[group[a]]) + kPrefixBytes, CHAR(key[group[b]]) + kPrefixBytes)
                : c;
  }
};

// The prefixes are worked out in the group's own slots of head and tail and
// put in sorted order there, so sorting a group takes no scratch beyond two
// integers per key.
void index_group(KeyIndex *ki, const int *group, int g0, int g) {
  if (ki->count[g0] >= 0) return;
  if (g > ki->cap) {
    ki->ids = (int *)R_alloc(g, sizeof(int));
    ki->tmp = (int *)R_alloc(g, sizeof(int));
    ki->cap = g;
  }
  uint64_t *head = ki->head + g0;
  uint32_t *tail = ki->tail + g0;
  int *ids = ki->ids, *done = ki->tmp;
  for (int r = 0; r < g; ++r) {
    SEXP k = ki->key[group[r]];
    Prefix p = fold_prefix(CHAR(k), LENGTH(k));
    head[r] = p.head;
    tail[r] = p.tail;
    ids[r] = r;
  }
  GroupCmp cmp{ki->key, group, head, tail};
  merge_sort(cmp, ids, ki->tmp, g);
  // Slot r takes the prefix of slot ids[r], one cycle of the permutation at
  // a time; `done` marks the slots already filled.
  memset(done, 0, sizeof(int) * (size_t)g);
  for (int i = 0; i < g; ++i) {
    if (done[i]) continue;
    uint64_t h = head[i];
    uint32_t t = tail[i];
    for (int j = i;;) {
      done[j] = 1;
      int from = ids[j];
      if (from == i) {
        head[j] = h;
        tail[j] = t;
        break;
      }
      head[j] = head[from];
      tail[j] = tail[from];
      j = from;
    }
  }
  // Equal texts are now side by side; each distinct one keeps the first
  // slot from the front (d <= r, so no slot is written before it is read).
  int d = -1;
  for (int r = 0; r < g; ++r) {
    int id = ids[r];
    bool fresh = r == 0;
    if (!fresh) {
      bool more;
      fresh = prefix_sign(head[d], tail[d], head[r], tail[r], &more) != 0 ||
              (more && name_cmp(CHAR(ki->key[ki->rep[g0 + d]]) + kPrefixBytes,
                                CHAR(ki->key[group[id]]) + kPrefixBytes) != 0);
    }
    if (fresh) {
      ++d;
      head[d] = head[r];
      tail[d] = tail[r];
      ki->rep[g0 + d] = group[id];
    }
    ki->cls[group[id]] = d;
  }
  ki->count[g0] = d + 1;
}

// One walk along the order meets the distinct keys in their sorted order and
// finds the run of names equal to each; hit_in_run then gives the position
// the binary search would have met first. That holds only when the order
// sorts the names, and the walk reads every name, so it checks that: each
// name must not sort before the one before it, and equal names must stand in
// ascending index order. With every value in range, that makes the order a
// permutation (a repeated value would need equal names in between, out of
// index order) and so the one stable sort order of the names. Loading a
// position asks for the memory of a name a few positions further on, which
// the walk will reach soon.
struct Cursor {
  int pos;
  int idx;
  const char *text;
  uint64_t head;
  int len;
};

const int kAhead = 8;

inline void cursor_load(Cursor *c, const Sorted &s, int pos) {
  c->pos = pos;
  if (pos >= s.n) return;
  // Two steps ahead of the walk: first the slot of the vector of names, then
  // the name it points to. Values read ahead are checked when reached.
  if (pos + 2 * kAhead < s.n) {
    int v = s.ord[pos + 2 * kAhead];
    if ((unsigned)v < (unsigned)s.n) __builtin_prefetch(&s.p[v]);
  }
  if (pos + kAhead < s.n) {
    int v = s.ord[pos + kAhead];
    if ((unsigned)v < (unsigned)s.n) prefetch_text(s.p[v]);
  }
  c->idx = order_at(s.ord, pos, s.n, s.order);
  SEXP name = s.p[c->idx];
  c->text = CHAR(name);
  c->len = LENGTH(name);
  c->head = folded_head(c->text, c->len);
}

// Moves the cursor one position on and checks the new name against the one
// it leaves. The heads decide nearly always, as one integer comparison.
inline void cursor_step(Cursor *c, const Sorted &s) {
  Cursor before = *c;
  cursor_load(c, s, c->pos + 1);
  if (c->pos >= s.n) return;
  bool more;
  int sign = head_sign(before.head, c->head, &more);
  if (more) sign = name_cmp(before.text + kHeadBytes, c->text + kHeadBytes);
  if (sign > 0 || (sign == 0 && before.idx >= c->idx)) order_broken(s, before.pos);
}

// A distinct key, by its Prefix, against the name at the cursor. Where heads
// tie (names that share their first eight bytes are common: "gene_123..."),
// the tails decide nearly always, and the key's own text, which lies anywhere
// in memory, is read only when the first twelve bytes tie.
inline int key_vs_name(uint64_t kh, uint32_t kt, SEXP k, const Cursor &at) {
  bool more;
  int c = head_sign(kh, at.head, &more);
  if (!more) return c;
  c = prefix_sign(kh, kt, at.head, folded_tail(at.text, at.len), &more);
  return more ? name_cmp(CHAR(k) + kPrefixBytes, at.text + kPrefixBytes) : c;
}

void walk_keys(const Sorted &s, const KeyIndex &ki, int g0, int d, int *hit,
               long long *work) {
  const uint64_t *kh = ki.head + g0;
  const uint32_t *kt = ki.tail + g0;
  const int *rep = ki.rep + g0;
  Cursor at{0, -1, "", 0, 0};
  cursor_load(&at, s, 0);
  for (int u = 0; u < d; ++u) {
    SEXP k = ki.key[rep[u]];
    int c = 1;
    while (at.pos < s.n && (c = key_vs_name(kh[u], kt[u], k, at)) > 0) cursor_step(&at, s);
    int h = -1;
    if (at.pos < s.n && c == 0) {
      int first = at.pos;
      do cursor_step(&at, s);
      while (at.pos < s.n && key_vs_name(kh[u], kt[u], k, at) == 0);
      h = hit_in_run(s.n, first, at.pos - 1);
    }
    hit[u] = h;
  }
  // The rest is checked too: the hits above are those of the binary search
  // only when the whole order sorts the names.
  while (at.pos < s.n) cursor_step(&at, s);
  poll_interrupt(work, s.n + d);
}

// Every search in one list element starts with the same few probes: the
// first levels of the search tree, whose positions depend only on the
// element's length. Their heads are read once per element, into a tree laid
// out level by level (node i has children 2i+1 and 2i+2); keys then go down
// those levels comparing integers, without reading the names again.
struct TopTree {
  int levels;  // levels 0 .. levels-1 are kept
  uint64_t *head;
  const char **text;
  int *pos, *idx;  // of each node, its position in the order and its name
  int *lo, *hi;     // of each node, the search range it is met with
  int cap;          // nodes allocated
};

const int kMaxTopLevels = 12;

const char kOrdersHint[] = "pass the orders that sort_name_lists() gives, or leave `orders` out";

// As many levels as keep the deepest one at no more nodes than there are
// keys, so the tree costs no more reads than the searches would make there.
// A tree of t levels needs at least 2^t - 1 names, so that every node of it
// is met with a search range that is not empty.
int top_levels(int g, int n) {
  int t = 0;
  while (t < kMaxTopLevels && (2 << t) - 1 <= n && (1 << t) <= g) ++t;
  return t;
}

void build_top(TopTree *top, const Sorted &s, int levels) {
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
    top->idx[i] = order_at(s.ord, top->pos[i], s.n, s.order);
    __builtin_prefetch(&s.p[top->idx[i]]);
  }
  for (int i = 0; i < nodes; ++i) prefetch_text(s.p[top->idx[i]]);
  for (int i = 0; i < nodes; ++i) {
    SEXP name = s.p[top->idx[i]];
    top->text[i] = CHAR(name);
    top->head[i] = folded_head(top->text[i], LENGTH(name));
  }
}

// The search range lo .. hi after a probe at `at` that found the key to
// sort after the name there (`right`) or before it. Which way a search goes
// is as good as random, so the side is chosen by masks: a branch would be
// mispredicted half of the time.
inline void narrow(int *lo, int *hi, int at, bool right) {
  int go = -(int)right;  // all ones to go right
  *lo = ((at + 1) & go) | (*lo & ~go);
  *hi = (*hi & go) | ((at - 1) & ~go);
}

// Binary searches for a batch of keys at once. Below the kept levels they go
// on probe by probe: each round asks for the memory of every name it is
// about to compare before comparing any, so the waits for memory overlap
// instead of adding up. Each key's probes are exactly those of first_hit.
const int kBatch = 32;

void search_batch(const Sorted &s, const TopTree &top, const SEXP *key, const int *ks, int m,
                  int *hit) {
  int lo[kBatch], hi[kBatch], mid[kBatch], idx[kBatch], active[kBatch], node[kBatch];
  uint64_t kh[kBatch];
  SEXP name[kBatch];
  for (int b = 0; b < m; ++b) __builtin_prefetch(key[ks[b]]);
  for (int b = 0; b < m; ++b) {
    kh[b] = head_of(key[ks[b]]);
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
      idx[b] = order_at(s.ord, mid[b], s.n, s.order);
      __builtin_prefetch(&s.p[idx[b]]);
    }
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      name[b] = s.p[idx[b]];
      prefetch_text(name[b]);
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

}  // namespace

}  // namespace tavrolin

using namespace tavrolin;

// Rows come by ascending list element and, within one, by ascending key, as
// a pairwise scan of elements and keys would give them; the positions are
// those the binary search meets first. The label index replaces comparing
// every list label with every key label, and a list element asked for many
// keys is walked once instead of searched once per key.
SEXP get_row_indices2(SEXP name_lists, SEXP keys, SEXP key_labels, SEXP list_labels,
                      SEXP orders) {
  int L = need_list(name_lists, arg("name_lists"));
  if (L == 0) return R_NilValue;
  SEXP kx = PROTECT(as_names(keys, arg("keys")));
  int K = LENGTH(kx);
  SEXP given = key_labels;
  key_labels = PROTECT(as_names(key_labels, arg("key_labels")));
  if (LENGTH(key_labels) < K)
    length_error(arg("key_labels"), "a character vector", "keys", K, given, LENGTH(key_labels));
  given = list_labels;
  list_labels = PROTECT(element_labels(name_lists, list_labels));
  if (LENGTH(list_labels) < L)
    length_error(arg("list_labels"), "a character vector", "name_lists", L, given,
                 LENGTH(list_labels));
  // Without orders, each element that some key is looked up in is sorted
  // here, just before it is searched.
  bool sort_here = TYPEOF(orders) == NILSXP;
  int n_orders = sort_here ? 0 : need_list(orders, arg("orders"));
  if (!sort_here && n_orders < L) length_error(arg("orders"), "a list", "name_lists", L, orders, n_orders);
  for (int j = 0; j < L; ++j) {
    if (sort_here)
      need_names(VECTOR_ELT(name_lists, j), arg_elt("name_lists", j));
    else
      sorted_view(VECTOR_ELT(name_lists, j), VECTOR_ELT(orders, j), arg_elt("name_lists", j),
                  arg_elt("orders", j), kOrdersHint);
  }
  if (K == 0) {
    UNPROTECT(3);
    return R_NilValue;
  }

  LabelGroups lg{STRING_PTR_RO(key_labels), (int *)R_alloc(K, sizeof(int)), K};
  void *mark = vmaxget();
  order_strings(key_labels, K, lg.ord);
  vmaxset(mark);

  const SEXP *key = STRING_PTR_RO(kx);
  const SEXP *list_label = STRING_PTR_RO(list_labels);
  KeyIndex ki{key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  TopTree top{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  int *dhit = nullptr, dhit_size = 0;  // per distinct key of a walked group
  int *own = nullptr, own_size = 0;    // without orders: the element's own order
  int *per_list = (int *)R_alloc(L, sizeof(int));
  Rows rows;
  rows.chunks = 0;
  rows.used = 0;
  rows.total = 0;
  long long work = 0;
  int g0 = 0, g1 = -1;
  for (int j = 0; j < L; ++j) {
    long long before = rows.total;
    if (j == 0 || list_label[j] != list_label[j - 1])
      label_run(lg, CHAR(list_label[j]), &g0, &g1);
    int g = g1 - g0 + 1;
    SEXP names = VECTOR_ELT(name_lists, j);
    Sorted s;
    if (sort_here) {
      int n = LENGTH(names);
      // One buffer, grown to the longest element searched, holds each
      // element's order while it is searched.
      if (g > 0 && n > 0) {
        if (n > own_size) {
          own = (int *)R_alloc(n, sizeof(int));
          own_size = n;
        }
        void *sort_mark = vmaxget();
        order_strings(names, n, own);
        vmaxset(sort_mark);
      }
      s = Sorted{STRING_PTR_RO(names), n, own, arg_elt("orders", j), arg_elt("name_lists", j),
                 kOrdersHint};
    } else {
      s = sorted_view(names, VECTOR_ELT(orders, j), arg_elt("name_lists", j),
                      arg_elt("orders", j), kOrdersHint);
    }
    const int *group = lg.ord + g0;
    if (g > 0 && s.n > 0) {
      int depth = 1;
      while (depth < 31 && (1 << depth) <= s.n) ++depth;
      // The walk touches every name of the element and needs the keys
      // sorted; it pays only when the searches would cost clearly more.
      if ((long long)g * depth <= 2 * ((long long)s.n + g)) {
        build_top(&top, s, top_levels(g, s.n));
        for (int r = 0; r < g; r += kBatch) {
          int m = g - r < kBatch ? g - r : kBatch;
          int hit[kBatch];
          search_batch(s, top, key, group + r, m, hit);
          push_hits(&rows, [&](int b) { return hit[b]; }, m);
          poll_interrupt(&work, m * depth);
        }
      } else {
        if (!ki.head) {
          ki.head = (uint64_t *)R_alloc(K, sizeof(uint64_t));
          ki.tail = (uint32_t *)R_alloc(K, sizeof(uint32_t));
          ki.rep = (int *)R_alloc(K, sizeof(int));
          ki.cls = (int *)R_alloc(K, sizeof(int));
          ki.count = (int *)R_alloc(K, sizeof(int));
          memset(ki.count, 0xff, sizeof(int) * (size_t)K);
        }
        index_group(&ki, group, g0, g);
        int d = ki.count[g0];
        if (d > dhit_size) {
          dhit = (int *)R_alloc(d, sizeof(int));
          dhit_size = d;
        }
        walk_keys(s, ki, g0, d, dhit, &work);
        push_hits(&rows, [&](int r) { return dhit[ki.cls[group[r]]]; }, g);
      }
    }
    per_list[j] = (int)(rows.total - before);
  }

  if (rows.total == 0) {
    UNPROTECT(3);
    return R_NilValue;
  }
  int nrow = (int)rows.total;
  SEXP res = PROTECT(Rf_allocMatrix(INTSXP, nrow, 2));
  int *col = INTEGER(res);
  for (int j = 0, o = 0; j < L; ++j)
    for (int c = 0; c < per_list[j]; ++c) col[o++] = j;
  col += nrow;
  for (int c = 0; c < rows.chunks; ++c) {
    int used = c == rows.chunks - 1 ? rows.used : rows.size[c];
    memcpy(col, rows.chunk[c], sizeof(int) * (size_t)used);
    col += used;
  }
  UNPROTECT(4);
  return res;
}
