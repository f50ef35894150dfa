// Labelled key-to-row matching: the entry point. It checks the arguments,
// groups the keys by label, and matches each list element against the keys
// of its label in the way that costs least there (see match.h), gathering
// the rows in element order.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "args.h"
#include "compare.h"
#include "match.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

// The positions column of the result, gathered in chunks that each add half
// of what the chunks before hold: nothing stored is ever copied before the
// result is made, and the chunks add up to at most about one and a half
// times the rows.
struct Rows {
  int *chunk[64];
  int size[64];
  int chunks;
  int used;  // in the last chunk
  long long total;
};

// A new chunk, when the last one is full.
void make_room(Rows *r) {
  if (r->chunks > 0 && r->used < r->size[r->chunks - 1]) return;
  if (r->total >= INT_MAX / 2)
    Rf_error("the matching has more rows than an R matrix of two columns can hold");
  long long want = r->total < 2048 ? 1024 : r->total / 2;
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
void push_hits(Rows *r, const int *hit, int count) {
  int at = 0;
  while (at < count) {
    make_room(r);
    int *out = r->chunk[r->chunks - 1];
    int used = r->used;
    int span = r->size[r->chunks - 1] - used;
    if (span > count - at) span = count - at;
    for (int end = at + span; at < end; ++at) {
      int h = hit[at];
      out[used] = h;
      used += h >= 0;
    }
    r->total += used - r->used;
    r->used = used;
  }
}

// Rows from .. from + n - 1 of those gathered, copied to `to`; start[c] is
// the first row of chunk c. All chunks but the last are full.
void copy_rows(const Rows &r, const long long *start, long long from, int n, int *to) {
  int lo = 0, hi = r.chunks - 1;  // the chunk of row `from`
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (start[mid] <= from)
      lo = mid;
    else
      hi = mid - 1;
  }
  for (int c = lo; n > 0; ++c) {
    int at = (int)(from - start[c]);
    int take = r.size[c] - at < n ? r.size[c] - at : n;
    memcpy(to, r.chunk[c] + at, sizeof(int) * (size_t)take);
    to += take;
    from += take;
    n -= take;
  }
}

// The elements whose label some key has, group by group and in ascending
// order within a group; returns how many there are. per_group[q] is set to
// the number of elements of group q.
int elements_by_group(const int *list_group, int L, int G, int *out, int *per_group) {
  int *next = (int *)R_alloc((size_t)G + 1, sizeof(int));
  memset(next, 0, sizeof(int) * ((size_t)G + 1));
  for (int j = 0; j < L; ++j)
    if (list_group[j] >= 0) ++next[list_group[j] + 1];
  for (int q = 0; q < G; ++q) {
    per_group[q] = next[q + 1];
    next[q + 1] += next[q];
  }
  int matched = next[G];
  for (int j = 0; j < L; ++j)
    if (list_group[j] >= 0) out[next[list_group[j]]++] = j;
  return matched;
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

const char kOrdersHint[] = "pass the orders that sort_name_lists() gives, or leave `orders` out";

// How an element of n names asked for g keys is matched, when it is one of
// e elements of its label; see match.h. The estimates are in nanoseconds as
// measured here, and only their ratio matters. The searches cost about 8 ns
// a probe, each key up to `depth` probes. The walk costs about 25 ns a name
// (read once, and the order once) and 13 ns a key (walked beside the names,
// and its row), and it needs the group's keys sorted, about 75 ns a key,
// once for all the elements of the group.
enum Way { kSearch, kWalk };

Way way_for(int g, int n, int e) {
  double walk = 25.0 * n + g * (13.0 + 75.0 / e);
  double search = 8.0 * g * search_depth(n);
  return walk < search ? kWalk : kSearch;
}

}  // namespace

}  // namespace tavrolin

using namespace tavrolin;

// Rows come by ascending list element and, within one, by ascending key, as
// a pairwise scan of elements and keys would give them; the positions are
// those the binary search meets first.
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
  // Without orders, the elements are matched by counting, which needs none.
  bool no_orders = TYPEOF(orders) == NILSXP;
  int n_orders = no_orders ? 0 : need_list(orders, arg("orders"));
  if (!no_orders && n_orders < L)
    length_error(arg("orders"), "a list", "name_lists", L, orders, n_orders);
  // Every element is checked before any is matched, and its view kept.
  Sorted *view = (Sorted *)R_alloc(L, sizeof(Sorted));
  // The headers of the vectors are asked for a few elements ahead: with many
  // small elements, waiting for each in turn is most of this loop.
  const int kHeaders = 8;
  for (int j = 0; j < L; ++j) {
    if (j + kHeaders < L) {
      __builtin_prefetch(VECTOR_ELT(name_lists, j + kHeaders));
      if (!no_orders) __builtin_prefetch(VECTOR_ELT(orders, j + kHeaders));
    }
    SEXP names = VECTOR_ELT(name_lists, j);
    if (no_orders) {
      int n = need_names(names, arg_elt("name_lists", j));
      view[j] = Sorted{STRING_PTR_RO(names), n, nullptr, arg_elt("orders", j),
                       arg_elt("name_lists", j), kOrdersHint};
    } else {
      view[j] = sorted_view(names, VECTOR_ELT(orders, j), arg_elt("name_lists", j),
                            arg_elt("orders", j), kOrdersHint);
    }
  }
  if (K == 0) {
    UNPROTECT(3);
    return R_NilValue;
  }

  KeyGroups groups;
  int *list_group = (int *)R_alloc(L, sizeof(int));
  group_by_label(STRING_PTR_RO(key_labels), K, STRING_PTR_RO(list_labels), L, &groups,
                 list_group);
  int most = 0;
  for (int q = 0; q < groups.count; ++q)
    if (groups.start[q + 1] - groups.start[q] > most) most = groups.start[q + 1] - groups.start[q];
  int *hit = (int *)R_alloc(most, sizeof(int));

  const SEXP *key = STRING_PTR_RO(kx);
  SearchScratch search;
  memset(&search, 0, sizeof search);
  KeyIndex *keys_made = key_index(key);
  WalkScratch *walked = nullptr;
  CountScratch *counted = nullptr;
  // The elements are matched group by group, so that what a group's keys
  // are made into stays in cache for all the elements of that label; each
  // element's rows are put in their place when the result is made.
  int *by_group = (int *)R_alloc(L, sizeof(int));
  int *per_group = (int *)R_alloc(groups.count, sizeof(int));
  int matched = elements_by_group(list_group, L, groups.count, by_group, per_group);
  long long *row_at = (long long *)R_alloc(L, sizeof(long long));
  int *per_list = (int *)R_alloc(L, sizeof(int));
  memset(per_list, 0, sizeof(int) * (size_t)L);
  Rows rows;
  rows.chunks = 0;
  rows.used = 0;
  rows.total = 0;
  long long work = 0;
  for (int e = 0; e < matched; ++e) {
    int j = by_group[e];
    int q = list_group[j];
    const Sorted &s = view[j];
    if (s.n == 0) continue;
    Group g{q, groups.members + groups.start[q], groups.start[q + 1] - groups.start[q],
            groups.start[q]};
    if (no_orders) {
      if (!counted) counted = count_scratch();
      GroupKeys k = group_keys(keys_made, g);
      count_keys(s.p, s.n, k, prefix_runs(keys_made, k, q), g.size, counted, hit, &work);
    } else {
      switch (way_for(g.size, s.n, per_group[q])) {
        case kSearch:
          search_keys(s, key, g, group_prefixes(keys_made, g), hit, &search);
          poll_work(&work, (long long)g.size * search_depth(s.n));
          break;
        case kWalk:
          if (!walked) walked = walk_scratch();
          walk_keys(s, group_keys(keys_made, g), g.size, walked, hit, &work);
          break;
      }
    }
    row_at[j] = rows.total;
    push_hits(&rows, hit, g.size);
    per_list[j] = (int)(rows.total - row_at[j]);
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
  long long start[64];
  long long sum = 0;
  for (int c = 0; c < rows.chunks; ++c) {
    start[c] = sum;
    sum += rows.size[c];
  }
  for (int j = 0; j < L; ++j) {
    if (per_list[j] > 0) copy_rows(rows, start, row_at[j], per_list[j], col);
    col += per_list[j];
  }
  UNPROTECT(4);
  return res;
}
