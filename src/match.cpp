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

// The run ord[*g0 .. *g1] of keys whose label equals `want`; empty when *g0 > *g1.
void label_run(const LabelGroups &lg, const char *want, int *g0, int *g1) {
  int lo = 0, hi = lg.K;  // first label not before `want`
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (name_cmp(CHAR(lg.label[lg.ord[mid]]), want) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int first = lo;
  hi = lg.K;  // first label after `want`
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (name_cmp(CHAR(lg.label[lg.ord[mid]]), want) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *g0 = first;
  *g1 = lo - 1;
}

// The keys of one label group sorted by their own text, made once per group
// and kept for every list element of that label.
struct KeyOrder {
  const SEXP *key;
  int *sorted;   // K slots; group g0 .. g1 uses sorted[g0 .. g1]
  char *ready;   // ready[g0] once sorted
  int *scratch;  // merge buffer for the largest group so far
  int scratch_size;
};

const int *keys_by_text(KeyOrder *ko, const int *group, int g0, int g) {
  int *s = ko->sorted + g0;
  if (!ko->ready[g0]) {
    if (g > ko->scratch_size) {
      ko->scratch = (int *)R_alloc(g, sizeof(int));
      ko->scratch_size = g;
    }
    memcpy(s, group, sizeof(int) * (size_t)g);
    merge_sort(TextCmp{ko->key}, s, ko->scratch, g);
    ko->ready[g0] = 1;
  }
  return s;
}

// For each key of a group, the position where a binary search for it stops
// in `s`, or -1: one walk along the order, meeting the keys in their own
// sorted order, finds the run of names equal to each key; hit_in_run then
// gives the position the search would have met first.
void join_group(const Sorted &s, const SEXP *key, const int *by_text, int g, int *hit,
                long long *work) {
  int p = 0;
  const char *name = s.n > 0 ? name_at(s, 0) : nullptr;
  const char *prev = nullptr;
  int prev_hit = -1;
  for (int r = 0; r < g; ++r) {
    int k = by_text[r];
    const char *kt = CHAR(key[k]);
    if (prev && name_cmp(kt, prev) == 0) {
      hit[k] = prev_hit;
      continue;
    }
    int c = 1;
    while (p < s.n && (c = name_cmp(kt, name)) > 0) {
      if (++p < s.n) name = name_at(s, p);
    }
    int h = -1;
    if (p < s.n && c == 0) {
      int last = p;
      while (last + 1 < s.n && name_cmp(kt, name_at(s, last + 1)) == 0) ++last;
      h = hit_in_run(s.n, p, last);
      p = last + 1;
      if (p < s.n) name = name_at(s, p);
    }
    hit[k] = prev_hit = h;
    prev = kt;
    poll_interrupt(work, 1);
  }
  poll_interrupt(work, s.n);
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
  KeyOrder ko{key, nullptr, nullptr, nullptr, 0};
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
      if ((long long)g * depth <= (long long)s.n + g) {
        for (int r = 0; r < g; ++r) {
          int h = first_hit(s, CHAR(key[group[r]]));
          if (h >= 0) push_row(&rows, h);
          poll_interrupt(&work, depth);
        }
      } else {
        if (!hit) {
          hit = (int *)R_alloc(K, sizeof(int));
          ko.sorted = (int *)R_alloc(K, sizeof(int));
          ko.ready = (char *)R_alloc(K, 1);
          memset(ko.ready, 0, (size_t)K);
        }
        join_group(s, key, keys_by_text(&ko, group, g0, g), g, hit, &work);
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
