// Labelled key-to-row matching.
#include <limits.h>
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

void push_row(Rows *r, int position) {
  if (r->chunks == 0 || r->used == r->size[r->chunks - 1]) {
    if (r->total >= INT_MAX / 2)
      Rf_error("the matching has more rows than an R matrix of two columns can hold");
    long long want = r->total < 1024 ? 1024 : r->total;
    if (want > INT_MAX / 2) want = INT_MAX / 2;
    r->chunk[r->chunks] = (int *)R_alloc((size_t)want, sizeof(int));
    r->size[r->chunks++] = (int)want;
    r->used = 0;
  }
  r->chunk[r->chunks - 1][r->used++] = position;
  ++r->total;
}

void length_error(Arg a, const char *kind, const char *than) {
  char what[160];
  snprintf(what, sizeof what, "must be %s at least as long as `%s`", kind, than);
  arg_error(a, what);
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

// The keys of one label group sorted by their own text, with their text and
// packed prefixes in that order: made once per group and kept for every list
// element of that label.
struct KeyOrder {
  const SEXP *key;
  int *sorted;         // K slots; group g0 .. g1 uses sorted[g0 .. g1], and so on
  Prefix *pre;
  const char **text;
  char *ready;         // ready[g0] once group g0 is made
  int *scratch;        // merge buffer for the largest group so far
  int scratch_size;
};

void keys_by_text(KeyOrder *ko, const int *group, int g0, int g) {
  if (ko->ready[g0]) return;
  if (g > ko->scratch_size) {
    ko->scratch = (int *)R_alloc(g, sizeof(int));
    ko->scratch_size = g;
  }
  int *s = ko->sorted + g0;
  memcpy(s, group, sizeof(int) * (size_t)g);
  merge_sort(TextCmp{ko->key}, s, ko->scratch, g);
  for (int r = 0; r < g; ++r) {
    ko->text[g0 + r] = CHAR(ko->key[s[r]]);
    ko->pre[g0 + r] = fold_prefix(ko->text[g0 + r]);
  }
  ko->ready[g0] = 1;
}

// The name at one position of an order, with its packed prefix. Loading a
// position asks for the memory of a name a few positions further on, which
// the walk will reach soon.
struct Cursor {
  int pos;
  const char *text;
  Prefix pre;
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
    if ((unsigned)v < (unsigned)s.n) __builtin_prefetch(s.p[v]);
  }
  c->text = name_at(s, pos);
  c->pre = fold_prefix(c->text);
}

// For each key of a group, the position where a binary search for it stops
// in `s`, or -1: one walk along the order, meeting the keys in their own
// sorted order, finds the run of names equal to each key; hit_in_run then
// gives the position the search would have met first.
void join_group(const Sorted &s, const KeyOrder &ko, int g0, int g, int *hit,
                long long *work) {
  const int *by = ko.sorted + g0;
  const Prefix *kp = ko.pre + g0;
  const char *const *kt = ko.text + g0;
  Cursor at;
  cursor_load(&at, s, 0);
  int prev_hit = -1;
  for (int r = 0; r < g; ++r) {
    if (r > 0 && prefixed_cmp(kp[r], kt[r], kp[r - 1], kt[r - 1]) == 0) {
      hit[by[r]] = prev_hit;
      continue;
    }
    int c = 1;
    while (at.pos < s.n && (c = prefixed_cmp(kp[r], kt[r], at.pre, at.text)) > 0)
      cursor_load(&at, s, at.pos + 1);
    int h = -1;
    if (at.pos < s.n && c == 0) {
      int first = at.pos;
      do cursor_load(&at, s, at.pos + 1);
      while (at.pos < s.n && prefixed_cmp(kp[r], kt[r], at.pre, at.text) == 0);
      h = hit_in_run(s.n, first, at.pos - 1);
    }
    hit[by[r]] = prev_hit = h;
    poll_interrupt(work, 1);
  }
  poll_interrupt(work, s.n);
}

// Binary searches for a batch of keys at once, probe by probe: each round
// asks for the memory of every name it is about to compare before comparing
// any, so the waits for memory overlap instead of adding up. Each key's
// probes are exactly those of first_hit.
const int kBatch = 32;

void search_batch(const Sorted &s, const SEXP *key, const int *ks, int m, int *hit) {
  int lo[kBatch], hi[kBatch], mid[kBatch], idx[kBatch], active[kBatch];
  const char *kt[kBatch];
  SEXP name[kBatch];
  for (int b = 0; b < m; ++b) __builtin_prefetch(key[ks[b]]);
  for (int b = 0; b < m; ++b) {
    kt[b] = CHAR(key[ks[b]]);
    lo[b] = 0;
    hi[b] = s.n - 1;
    hit[b] = -1;
    active[b] = b;
  }
  int na = m;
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
      __builtin_prefetch(name[b]);
    }
    int keep = 0;
    for (int a = 0; a < na; ++a) {
      int b = active[a];
      int c = name_cmp(kt[b], CHAR(name[b]));
      if (c == 0) {
        hit[b] = mid[b];
        continue;
      }
      if (c < 0)
        hi[b] = mid[b] - 1;
      else
        lo[b] = mid[b] + 1;
      if (lo[b] <= hi[b]) active[keep++] = b;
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
  if (need_strings(key_labels, arg("key_labels")) < K)
    length_error(arg("key_labels"), "a character vector", "keys");
  if (need_strings(list_labels, arg("list_labels")) < L)
    length_error(arg("list_labels"), "a character vector", "name_lists");
  if (need_list(orders, arg("orders")) < L)
    length_error(arg("orders"), "a list", "name_lists");
  for (int j = 0; j < L; ++j)
    sorted_view(VECTOR_ELT(name_lists, j), VECTOR_ELT(orders, j),
                arg_elt("name_lists", j), arg_elt("orders", j));
  if (K == 0) {
    UNPROTECT(1);
    return R_NilValue;
  }

  LabelGroups lg{STRING_PTR_RO(key_labels), (int *)R_alloc(K, sizeof(int)), K};
  void *mark = vmaxget();
  order_strings(key_labels, K, lg.ord);
  vmaxset(mark);

  const SEXP *key = STRING_PTR_RO(kx);
  const SEXP *list_label = STRING_PTR_RO(list_labels);
  KeyOrder ko{key, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  int *hit = nullptr;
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
    Sorted s = sorted_view(VECTOR_ELT(name_lists, j), VECTOR_ELT(orders, j),
                           arg_elt("name_lists", j), arg_elt("orders", j));
    const int *group = lg.ord + g0;
    if (g > 0 && s.n > 0) {
      int depth = 1;
      while (depth < 31 && (1 << depth) <= s.n) ++depth;
      // The walk touches every name of the element and needs sorted copies
      // of the keys; it pays only when the searches would cost clearly more.
      if ((long long)g * depth <= 2 * ((long long)s.n + g)) {
        for (int r = 0; r < g; r += kBatch) {
          int m = g - r < kBatch ? g - r : kBatch;
          int found[kBatch];
          search_batch(s, key, group + r, m, found);
          for (int b = 0; b < m; ++b)
            if (found[b] >= 0) push_row(&rows, found[b]);
          poll_interrupt(&work, m * depth);
        }
      } else {
        if (!hit) {
          hit = (int *)R_alloc(K, sizeof(int));
          ko.sorted = (int *)R_alloc(K, sizeof(int));
          ko.pre = (Prefix *)R_alloc(K, sizeof(Prefix));
          ko.text = (const char **)R_alloc(K, sizeof(char *));
          ko.ready = (char *)R_alloc(K, 1);
          memset(ko.ready, 0, (size_t)K);
        }
        keys_by_text(&ko, group, g0, g);
        join_group(s, ko, g0, g, hit, &work);
        for (int r = 0; r < g; ++r)
          if (hit[group[r]] >= 0) push_row(&rows, hit[group[r]]);
      }
    }
    per_list[j] = (int)(rows.total - before);
  }

  if (rows.total == 0) {
    UNPROTECT(1);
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
  UNPROTECT(2);
  return res;
}
