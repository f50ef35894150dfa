// Whether each key is found, and how many rows each element has, through a
// kept index, key by key: what match_found() and match_counts() ask, with
// no row recorded and no key grouped by label.
//
// The list labels are grouped as for the rows (match_labels.cpp), with the
// tables kept with the index for the next call whose list labels hold the
// same strings. Each key's distinct name u is found in the index
// (index_keys), then each key's label finds its code there, by pointer
// among the list labels' strings, nearly always, else by its folded text,
// and the key is answered from where the index keeps u:
//   - a group that every element with names has (all of them, without
//     labels): found where the index has u at all; each element of u's run
//     has one row more;
//   - a group of several elements: u's run searched for each of the
//     group's elements, or read whole, keeping the pairs of the group's
//     elements, as the matching by runs does (match_index.cpp); asked only
//     whether the key is found, either stops at the first;
//   - a group of one element j, as each set's own label makes it: j's ranks
//     searched for u. These keys are answered last, put in element order,
//     so that the ranks are read in the order they lie in, not all over,
//     and the keys of one element searched side by side.
// The answer is the same as the rows' would be: a row is a key found in an
// element of its group, and each pair of a run is an element that holds u.
//
// Scratch, beyond what index_keys takes for the keys that only their text
// finds: 4 bytes a key for its group's code, and for the keys of groups of
// one element 4 bytes each and 4 an element to put them in element order;
// the list labels' tables where they are not kept (about 24 bytes a
// distinct label, and 12 an element).
#include <string.h>

#include "match_rows.h"

namespace tavrolin {

namespace {

// Whether the n ranks R, which never decrease, hold each of the m <= kLockstep
// u[0 .. m - 1]: held[i] for u[i]. A short element is read whole; a longer
// one searched without a branch on the comparisons, which would be guessed
// wrong half the time, its m searches side by side, as each step's reads do
// not wait on the others'.
const int kLockstep = 8;
inline void ranks_hold(const int *R, int n, const int *u, int m, bool *held) {
  if (n <= 16) {
    for (int i = 0; i < m; ++i) {
      int hit = 0;
      for (int x = 0; x < n; ++x) hit |= R[x] == u[i];
      held[i] = hit;
    }
    return;
  }
  const int *base[kLockstep];
  for (int i = 0; i < m; ++i) base[i] = R;
  for (int len = n; len > 1;) {
    const int half = len / 2;
    for (int i = 0; i < m; ++i) base[i] += half & -(int)(base[i][half - 1] < u[i]);
    len -= half;
  }
  for (int i = 0; i < m; ++i) {
    const int *b = base[i] + (*base[i] < u[i]);
    held[i] = b < R + n && *b == u[i];
  }
}

// Whether u's run holds element j: searched for it, its pairs being by
// ascending element.
template <class Run>
inline bool run_holds(const Run &run, int len, int j) {
  int lo = 0, hi = len - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int w = run.j(mid);
    if (w == j) return true;
    narrow(&lo, &hi, mid, j > w);
  }
  return false;
}

// What the keys are answered from, and where: whether each key is found, or
// the count of each element (with a list of queries, in the column of the
// key's query, col[k], of L rows).
struct Answering {
  const Index *ix;
  const int *group;  // of each element
  GroupElements ge;
  int with_names;    // elements that have names
  int *found, *counts;
  const int *col;
  int L;
  // Through a view, the keys of every element are counted by the index's
  // elements, which their runs name, and given to the call's elements once
  // a column is done (give_view_counts): a count a pair, as through the
  // index's own elements, where the call's elements of each pair would be
  // looked up. *pending: counts wait there.
  int *by_index;
  bool *pending;
  int *counts_of(int k) const { return col ? counts + (size_t)L * col[k] : counts; }
};

// Key k of group g, of several elements or of all of them, whose name is u
// (>= 0); the pairs' elements are the call's as `calls` says.
template <class Run, class Calls>
void answer_key(const Answering &a, const Run &run, int len, int k, int g, const Calls &calls) {
  const int *eq = a.ge.elems + a.ge.start[g];
  const int e = a.ge.start[g + 1] - a.ge.start[g];
  int *counts = a.found ? nullptr : a.counts_of(k);
  if (e == a.with_names) {
    if (a.found) {
      int hit = Calls::kOwn;
      for (int x = 0; x < len && !hit; ++x) hit = calls.any(run.j(x));
      a.found[k] = hit;
    } else if (a.by_index) {
      for (int x = 0; x < len; ++x) ++a.by_index[run.j(x)];
      *a.pending = true;
    } else {
      for (int x = 0; x < len; ++x) calls.each(run.j(x), [&](int j) { ++counts[j]; });
    }
    return;
  }
  if ((long long)e * search_depth(len) < len) {
    for (int x = 0; x < e; ++x) {
      if (!run_holds(run, len, calls.of(eq[x]))) continue;
      if (a.found) {
        a.found[k] = 1;
        return;
      }
      ++counts[eq[x]];
    }
    if (a.found) a.found[k] = 0;
    return;
  }
  if (a.found) {
    int hit = 0;
    for (int x = 0; x < len && !hit; ++x)
      calls.each(run.j(x), [&](int j) { hit |= a.group[j] == g; });
    a.found[k] = hit;
  } else {
    for (int x = 0; x < len; ++x) calls.each(run.j(x), [&](int j) { counts[j] += a.group[j] == g; });
  }
}

const int kAhead = 8;

// The counts made by the index's elements given to the call's elements of
// the view (each of the index's elements may be none, one or several of
// the call's), and cleared.
void give_view_counts(const Index &ix, int L, int *by_index, int *counts) {
  for (int j = 0; j < L; ++j) counts[j] += by_index[ix.at[j]];
  memset(by_index, 0, sizeof(int) * (size_t)ix.made);
}

}  // namespace

void answer_by_keys(Heap *heap, void *data) {
  Matching *m = (Matching *)data;
  m->heap = heap;
  const Index &ix = *m->index;
  const int L = m->L, K = m->K;
  long long work = 0;
  // One group of every element without labels (whose elements' groups are
  // never read).
  LabelTable t;
  int G = 1;
  int *group = nullptr;
  Answering a;
  a.ix = &ix;
  a.with_names = 0;
  for (int j = 0; j < L; ++j) a.with_names += names_of(ix, j) > 0;
  // Without labels, the one group is every element's, answered as such,
  // and its elements are not listed.
  int every_start[2] = {0, a.with_names};
  if (m->no_labels) {
    a.ge = GroupElements{every_start, every_start};
  } else {
    list_label_table(*m, &t, &a.ge, heap);
    group = t.group;
    G = t.G;
  }
  a.group = group;
  a.found = m->answer == kFoundAnswer ? m->found : nullptr;
  a.counts = m->answer == kCountsAnswer ? m->per_list : nullptr;
  a.col = m->key_col;
  a.L = L;
  a.by_index = nullptr;
  bool pending = false;
  a.pending = &pending;
  const SEXP *kl = m->key_labels;
  const bool per_key = !m->no_labels && !m->one_key_label;
  int every = -1;
  if (m->no_labels)
    every = a.with_names > 0 ? -2 : -1;
  else if (m->one_key_label && K > 0)
    every = label_code(&t, a.ge, kl[0]);
  // The groups some key has, for the way each element took.
  bool *met_group = nullptr;
  if (m->took) {
    met_group = heap_array<bool>(heap, (size_t)G);
    memset(met_group, 0, (size_t)G);
  }
  // Per key: its name's u, for all keys at once, so that each string that
  // only its text finds is found once (kept in the result until the key is
  // answered, when that is whether keys are found); then its code
  // (label_code). A key whose label no list label has is looked up all the
  // same: such a call is nearly always a mistake, and is warned of.
  int *u = a.found ? a.found : heap_array<int>(heap, (size_t)K);
  memset(u, 0, sizeof(int) * (size_t)K);
  index_keys(ix, m->key, K, nullptr, u, heap, &work);
  int *kc = heap_array<int>(heap, (size_t)K);
  if (per_key) {
    labels_of_keys(&t, kl, K, &a.ge, kc, heap);
  } else {
    for (int k = 0; k < K; ++k) kc[k] = every;
  }
  // With a list of queries and no labels, each query's counts are made in a
  // column of scratch, which stays in cache, and copied into the result
  // once the query's keys are answered (they come query by query).
  int *result = nullptr, column = 0;
  const int *key_col = a.col;
  auto columns_done = [&](int to) {
    for (; column < to; ++column) {
      if (pending) {
        give_view_counts(ix, L, a.by_index, a.counts);
        pending = false;
      }
      memcpy(result + (size_t)L * column, a.counts, sizeof(int) * (size_t)L);
      memset(a.counts, 0, sizeof(int) * (size_t)L);
    }
  };
  if (counts_by_columns(*m)) {
    result = a.counts;
    a.counts = heap_array<int>(heap, (size_t)L);
    memset(a.counts, 0, sizeof(int) * (size_t)L);
    a.col = nullptr;
  }
  if (a.counts && !a.col && ix.calls) {
    a.by_index = heap_array<int>(heap, (size_t)(ix.made > 0 ? ix.made : 1));
    memset(a.by_index, 0, sizeof(int) * (size_t)ix.made);
  }
  // The keys of groups of several elements answered; those of groups of one
  // kept for later, with their element in kc (else -1).
  bool met = false;
  int singles = 0;
  for (int k = 0; k < K; ++k) {
    if (result && key_col[k] != column) columns_done(key_col[k]);
    if (k + kAhead < K && u[k + kAhead] >= 0 && kc[k + kAhead] < -1)
      __builtin_prefetch(&ix.run_at[u[k + kAhead]]);
    const int c = kc[k];
    kc[k] = -1;
    if (c == -1 || u[k] < 0) {
      if (a.found) a.found[k] = 0;  // no row
      met |= c != -1;
      if (met_group && c != -1) met_group[c >= 0 ? group[c] : -2 - c] = true;
      continue;
    }
    met = true;
    if (met_group) met_group[c >= 0 ? group[c] : -2 - c] = true;
    if (c >= 0) {
      kc[k] = c;
      ++singles;
      continue;
    }
    const int len = run_length(ix, u[k]);
    with_calls(ix, [&](const auto &calls) {
      if (ix.pair_shift)
        answer_key(a, packed_run(ix, u[k]), len, k, -2 - c, calls);
      else
        answer_key(a, wide_run(ix, u[k]), len, k, -2 - c, calls);
    });
    poll_work(&work, 1 + (len >> 4));
  }
  if (result) {
    columns_done(m->Q);
    a.counts = result;
  } else if (pending) {
    give_view_counts(ix, L, a.by_index, a.counts);
    pending = false;
  }
  int *single = kc;
  // The keys of groups of one element, element by element: put in element
  // order by counting, each with its u, then each element's ranks searched
  // for its keys.
  if (singles > 0) {
    // at[j + 1] ends element j's keys, and, once they are placed, from the
    // last back, at[j + 1] starts them.
    int *at = heap_array<int>(heap, (size_t)L + 1);
    memset(at, 0, sizeof(int) * ((size_t)L + 1));
    for (int k = 0; k < K; ++k) at[single[k] + 1] += single[k] >= 0;
    for (int j = 0; j < L; ++j) at[j + 1] += at[j];
    int *order = heap_array<int>(heap, (size_t)singles);
    for (int k = K - 1; k >= 0; --k)
      if (single[k] >= 0) order[--at[single[k] + 1]] = k;
    heap_give(heap, single);
    const int kFar = 16;
    for (int j = 0; j < L; ++j) {
      const int from = at[j + 1], to = j + 1 < L ? at[j + 2] : singles;
      if (from == to) continue;
      if (j + 2 < L) __builtin_prefetch(ix.rank + ix.lo[j + 2]);
      const int *R = ix.rank + ix.lo[j];
      const int n = names_of(ix, j);
      for (int x = from; x < to; x += kLockstep) {
        const int w = to - x < kLockstep ? to - x : kLockstep;
        int uu[kLockstep];
        bool held[kLockstep];
        for (int i = 0; i < w; ++i) {
          if (x + i + kFar < singles) __builtin_prefetch(&u[order[x + i + kFar]]);
          uu[i] = u[order[x + i]];
        }
        ranks_hold(R, n, uu, w, held);
        for (int i = 0; i < w; ++i) {
          if (a.found)
            a.found[order[x + i]] = held[i];
          else
            a.counts_of(order[x + i])[j] += held[i];
        }
      }
      poll_work(&work, to - from + 1);
    }
  }
  m->no_label_met = K > 0 && !met && !m->no_labels;
  if (m->took)
    for (int j = 0; j < L; ++j)
      if ((!group || (group[j] >= 0 && met_group[group[j]])) && met && names_of(ix, j) > 0)
        m->took[j] = kIndexKeys;
}

}  // namespace tavrolin
