// The sets in a universe, and the counts of the enrichment test: what
// match_sets() and match_enrichment() ask, each name counted once however
// it is spelled.
//
// The universe's names are grouped into classes of names that compare
// equal (match_labels.cpp's tables), numbered as their first entries come;
// with no universe given, the classes are those of all the sets' names.
// Each set is then read as its distinct classes:
//   - through a kept index, along its ranks, whose runs are its distinct
//     names u (index.h), each u's class found once for the call (of_u);
//   - else name by name, each string's class found by pointer among the
//     universe's strings, nearly always, or by its folded text once.
// match_sets() gives each set the universe's entries of its classes, in the
// universe's order, as the universe spells them. The enrichment counts are,
// per set, its classes (its size); per query, its distinct classes in the
// universe; per set and query, the classes they share: each query's classes
// read in turn, and each class adds one to every set that holds it (the
// index's run of its u, or the sets of each class gathered as they were
// read), so that a query's column of counts stays in cache.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "args.h"
#include "match_rows.h"
#include "order.h"
#include "sets.h"

namespace tavrolin {

namespace {

// Scratch that grows: a block of ints, doubled when full.
struct Ints {
  int *at;
  long long used, cap;
  Heap *heap;
};
inline void ints_init(Ints *x, Heap *h, long long cap) {
  x->heap = h;
  x->cap = cap > 16 ? cap : 16;
  x->used = 0;
  x->at = heap_array<int>(h, (size_t)x->cap);
}
inline void ints_push(Ints *x, int v) {
  if (x->used == x->cap) {
    int *more = heap_array<int>(x->heap, 2 * (size_t)x->cap);
    memcpy(more, x->at, sizeof(int) * (size_t)x->used);
    heap_give(x->heap, x->at);
    x->at = more;
    x->cap *= 2;
  }
  x->at[x->used++] = v;
}

// A stamp for each class (or u): the last set or query that met it; grows
// with the classes met.
struct Stamps {
  int *at;
  int cap;
  Heap *heap;
};
inline void stamps_init(Stamps *s, int cap, Heap *h) {
  s->heap = h;
  s->cap = cap > 64 ? cap : 64;
  s->at = heap_array<int>(h, (size_t)s->cap);
  memset(s->at, 0xff, sizeof(int) * (size_t)s->cap);
}
// Whether class c was not yet met by `who`, which now meets it.
inline bool first_meeting(Stamps *s, int c, int who) {
  if (c >= s->cap) {
    int cap = s->cap;
    while (cap <= c) cap *= 2;
    int *more = heap_array<int>(s->heap, (size_t)cap);
    memcpy(more, s->at, sizeof(int) * (size_t)s->cap);
    memset(more + s->cap, 0xff, sizeof(int) * (size_t)(cap - s->cap));
    heap_give(s->heap, s->at);
    s->at = more;
    s->cap = cap;
  }
  if (s->at[c] == who) return false;
  s->at[c] = who;
  return true;
}

struct SetsWork {
  SEXP name_lists;
  int L;
  const Index *ix;  // or null
  // The universe, or none (R's NULL): its strings, and whether given.
  SEXP universe;
  bool given;
  // match_sets(): the sizes kept; the enrichment: the queries.
  double min_size, max_size;
  SEXP queries;
  bool enrichment;
  SEXP res;  // element 0: the result
};

// The classes of the universe, and of what is read through them.
struct Classes {
  LabelTable t;
  int C;            // classes
  int *of_u;        // through an index: the class of each u, or -1
  int *u_of_class;  // through an index, a universe given: the u of each class, or -1
  Stamps stamp;     // of the classes (or u, through an index without a universe)
  long long work;
};

// The classes of the universe's entries, and through an index the class of
// each u.
void universe_classes(SetsWork *w, Classes *k, Heap *h) {
  const int U = LENGTH(w->universe);
  const SEXP *u = STRING_PTR_RO(w->universe);
  make_label_table(&k->t, u, U, U, h);
  k->C = k->t.G;
  if (!w->ix) return;
  const Index &ix = *w->ix;
  int *u_at = heap_array<int>(h, (size_t)(U > 0 ? U : 1));
  memset(u_at, 0, sizeof(int) * (size_t)U);
  index_keys(ix, u, U, nullptr, u_at, h, &k->work);
  k->of_u = heap_array<int>(h, (size_t)(ix.D > 0 ? ix.D : 1));
  memset(k->of_u, 0xff, sizeof(int) * (size_t)ix.D);
  k->u_of_class = heap_array<int>(h, (size_t)(k->C > 0 ? k->C : 1));
  memset(k->u_of_class, 0xff, sizeof(int) * (size_t)k->C);
  for (int i = 0; i < U; ++i)
    if (u_at[i] >= 0) {
      k->of_u[u_at[i]] = k->t.group[i];
      k->u_of_class[k->t.group[i]] = u_at[i];
    }
  heap_give(h, u_at);
}

// f(c) for each distinct class c of the call's element j that the universe
// has (with no universe and no index, every class of its names, made as
// they are met).
template <class F>
void each_class(SetsWork *w, Classes *k, int j, const F &f) {
  if (w->ix) {
    const Index &ix = *w->ix;
    const int *R = ix.rank + ix.lo[j];
    const int n = names_of(ix, j);
    for (int p = 0; p < n; ++p) {
      if (p > 0 && R[p] == R[p - 1]) continue;
      const int c = w->given ? k->of_u[R[p]] : R[p];
      if (c >= 0) f(c);
    }
    poll_work(&k->work, n);
    return;
  }
  SEXP x = VECTOR_ELT(w->name_lists, j);
  const SEXP *p = STRING_PTR_RO(x);
  const int n = LENGTH(x);
  const LabelTable &t = k->t;
  for (int i = 0; i < n; ++i) {
    if (i + 8 < n) __builtin_prefetch(&t.ptr[pointer_slot(p[i + 8], t.ptr_bits)]);
    const int c = w->given ? label_group(&k->t, p[i]) : label_add(&k->t, p[i]);
    if (c >= 0 && first_meeting(&k->stamp, c, j)) f(c);
  }
  poll_work(&k->work, n);
}

// The names of the elements checked, as the matching checks them.
void check_names(SEXP name_lists, int L) {
  for (int j = 0; j < L; ++j) need_names(VECTOR_ELT(name_lists, j), arg_elt("name_lists", j));
}

// The sets of each class, without an index: each set's classes read, then
// gathered by class, the sets of each ascending (sets_of[sstart[c] ..
// sstart[c + 1] - 1]).
struct SetsOfClass {
  int *sstart, *sets_of;
};
SetsOfClass sets_of_classes(SetsWork *w, Classes *k, int C, Heap *h) {
  const int L = w->L;
  Ints cls;
  ints_init(&cls, h, 1024);
  long long *from = heap_array<long long>(h, (size_t)L + 1);
  for (int j = 0; j < L; ++j) {
    from[j] = cls.used;
    each_class(w, k, j, [&](int c) { ints_push(&cls, c); });
  }
  from[L] = cls.used;
  if (!w->given) C = k->t.G;
  SetsOfClass s;
  s.sstart = heap_array<int>(h, (size_t)C + 1);
  memset(s.sstart, 0, sizeof(int) * ((size_t)C + 1));
  for (long long x = 0; x < cls.used; ++x) ++s.sstart[cls.at[x] + 1];
  for (int c = 0; c < C; ++c) s.sstart[c + 1] += s.sstart[c];
  s.sets_of = heap_array<int>(h, (size_t)(cls.used > 0 ? cls.used : 1));
  int *next = heap_array<int>(h, (size_t)C + 1);
  memcpy(next, s.sstart, sizeof(int) * ((size_t)C + 1));
  for (int j = 0; j < L; ++j)
    for (long long x = from[j]; x < from[j + 1]; ++x) s.sets_of[next[cls.at[x]]++] = j;
  heap_give(h, next);
  heap_give(h, cls.at);
  heap_give(h, from);
  return s;
}

// f(j) for each of the call's sets that hold class c: through the index,
// those of the run of c's u; else as gathered.
template <class F>
void each_set_of(const SetsWork *w, const Classes &k, const SetsOfClass &s, int c, const F &f) {
  if (!w->ix) {
    for (int i = s.sstart[c]; i < s.sstart[c + 1]; ++i) f(s.sets_of[i]);
    return;
  }
  const Index &ix = *w->ix;
  const int u = w->given ? k.u_of_class[c] : c;
  if (u < 0) return;
  const int len = run_length(ix, u);
  with_calls(ix, [&](const auto &calls) {
    if (ix.pair_shift) {
      const PackedRun run = packed_run(ix, u);
      for (int i = 0; i < len; ++i) calls.each(run.j(i), f);
    } else {
      const WideRun run = wide_run(ix, u);
      for (int i = 0; i < len; ++i) calls.each(run.j(i), f);
    }
  });
}

// match_sets(): each set's entries of the universe. Each class adds its
// entries to the count of every set that holds it; then, the kept sets'
// vectors made, the universe's entries are read in order, each put into
// every kept set that holds its class, which leaves each set's entries in
// the universe's order.
void sets_in_universe(Heap *h, void *data) {
  SetsWork *w = (SetsWork *)data;
  const int L = w->L;
  Classes k;
  memset(&k, 0, sizeof k);
  universe_classes(w, &k, h);
  stamps_init(&k.stamp, k.C, h);
  const int U = LENGTH(w->universe), C = k.C;
  const int *group = k.t.group;
  int *entries = heap_array<int>(h, (size_t)C + 1);
  memset(entries, 0, sizeof(int) * ((size_t)C + 1));
  for (int i = 0; i < U; ++i) ++entries[group[i]];
  SetsOfClass s{nullptr, nullptr};
  if (!w->ix) s = sets_of_classes(w, &k, C, h);
  long long *count = heap_array<long long>(h, (size_t)(L > 0 ? L : 1));
  memset(count, 0, sizeof(long long) * (size_t)L);
  for (int c = 0; c < C; ++c) {
    const int e = entries[c];
    each_set_of(w, k, s, c, [&](int j) { count[j] += e; });
    poll_work(&k.work, 1);
  }
  int kept = 0;
  for (int j = 0; j < L; ++j) kept += count[j] >= w->min_size && count[j] <= w->max_size;
  SEXP list = Rf_allocVector(VECSXP, kept);
  SET_VECTOR_ELT(w->res, 0, list);
  SEXP names = Rf_getAttrib(w->name_lists, R_NamesSymbol);
  SEXP kept_names = R_NilValue;
  if (TYPEOF(names) == STRSXP) {
    kept_names = Rf_allocVector(STRSXP, kept);
    Rf_setAttrib(list, R_NamesSymbol, kept_names);
  }
  // Each kept set's vector (null for the others), and where its next entry
  // goes.
  SEXP *vec = heap_array<SEXP>(h, (size_t)(L > 0 ? L : 1));
  int *next = heap_array<int>(h, (size_t)(L > 0 ? L : 1));
  for (int j = 0, out = 0; j < L; ++j) {
    next[j] = 0;
    vec[j] = nullptr;
    if (count[j] < w->min_size || count[j] > w->max_size) continue;
    if (count[j] > INT_MAX) arg_error(arg("universe"), "gives a set more entries than an R vector can hold");
    SEXP set = Rf_allocVector(STRSXP, (R_xlen_t)count[j]);
    SET_VECTOR_ELT(list, out, set);
    vec[j] = set;
    if (kept_names != R_NilValue) SET_STRING_ELT(kept_names, out, STRING_ELT(names, j));
    ++out;
  }
  const SEXP *u = STRING_PTR_RO(w->universe);
  for (int i = 0; i < U; ++i) {
    const SEXP c = u[i];
    each_set_of(w, k, s, group[i], [&](int j) {
      if (vec[j]) SET_STRING_ELT(vec[j], next[j]++, c);
    });
    poll_work(&k.work, 1);
  }
}

// The distinct (set size, overlap, query size) triples of the rows, each
// numbered as it first comes: the test's p-value is a function of the
// triple alone, so that R's phyper() is asked once a triple (the rows of
// many queries against a collection share a few thousand triples).
struct Triples {
  Ints m, k, n;
  int *slot;  // 2^bits slots, each 0 or a triple's number + 1
  int bits;
  Heap *heap;
};
inline unsigned triple_slot(int m, int k, int n, int bits) {
  const uint64_t key = (((uint64_t)(uint32_t)m << 32) | (uint32_t)k) ^ (uint64_t)(uint32_t)n * 0xC2B2AE3D27D4EB4Full;
  return (unsigned)((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
void triples_init(Triples *t, Heap *h) {
  t->heap = h;
  t->bits = 10;
  ints_init(&t->m, h, 256);
  ints_init(&t->k, h, 256);
  ints_init(&t->n, h, 256);
  t->slot = heap_array<int>(h, (size_t)1 << t->bits);
  memset(t->slot, 0, sizeof(int) << t->bits);
}
// The slot of (m, k, n): the one that holds it or the free one where it
// goes.
inline unsigned triple_find(const Triples &t, int m, int k, int n) {
  const unsigned mask = (1u << t.bits) - 1;
  unsigned s = triple_slot(m, k, n, t.bits);
  for (;; s = (s + 1) & mask) {
    const int at = t.slot[s] - 1;
    if (at < 0 || (t.m.at[at] == m && t.k.at[at] == k && t.n.at[at] == n)) return s;
  }
}
// The triple's number, one-based; a new triple numbered next. The table is
// kept at most half full.
int triple_number(Triples *t, int m, int k, int n) {
  unsigned s = triple_find(*t, m, k, n);
  if (t->slot[s] > 0) return t->slot[s];
  if (2 * (t->m.used + 1) > ((long long)1 << t->bits)) {
    heap_give(t->heap, t->slot);
    ++t->bits;
    t->slot = heap_array<int>(t->heap, (size_t)1 << t->bits);
    memset(t->slot, 0, sizeof(int) << t->bits);
    for (long long x = 0; x < t->m.used; ++x)
      t->slot[triple_find(*t, t->m.at[x], t->k.at[x], t->n.at[x])] = (int)x + 1;
    s = triple_find(*t, m, k, n);
  }
  ints_push(&t->m, m);
  ints_push(&t->k, k);
  ints_push(&t->n, n);
  return t->slot[s] = (int)t->m.used;
}

// The enrichment's counts: list(universe size, set sizes, query sizes,
// and of each set tested that shares a class with a query: the set, the
// query, the number of classes they share and the row's triple; then the
// triples' set sizes, overlaps and query sizes), the rows by query and then
// by set.
void enrichment_counts(Heap *h, void *data) {
  SetsWork *w = (SetsWork *)data;
  const int L = w->L, Q = LENGTH(w->queries);
  const Index *ix = w->ix;
  Classes k;
  memset(&k, 0, sizeof k);
  if (w->given) universe_classes(w, &k, h);
  else if (!ix) empty_label_table(&k.t, 1 << 12, h);
  stamps_init(&k.stamp, w->given ? k.C : ix ? ix->D : 1 << 12, h);
  SEXP res = w->res;
  SEXP sizes = Rf_allocVector(INTSXP, L);
  SET_VECTOR_ELT(res, 1, sizes);
  int *size = INTEGER(sizes);
  // Each set's classes, kept where no index has their sets; with no
  // universe, the universe is every class some set has.
  Ints cls;
  ints_init(&cls, h, ix ? 16 : 1024);
  long long *from = heap_array<long long>(h, (size_t)L + 1);
  int N = w->given ? k.C : 0;
  Stamps seen{nullptr, 0, nullptr};  // through an index with no universe: the u some set has
  if (ix && !w->given) stamps_init(&seen, ix->D, h);
  for (int j = 0; j < L; ++j) {
    from[j] = cls.used;
    int count = 0;
    if (ix) {
      each_class(w, &k, j, [&](int c) {
        ++count;
        if (!w->given && first_meeting(&seen, c, 0)) ++N;
      });
    } else {
      each_class(w, &k, j, [&](int c) {
        ++count;
        ints_push(&cls, c);
      });
    }
    size[j] = count;
  }
  from[L] = cls.used;
  if (!w->given && !ix) N = k.t.G;
  const int C = w->given ? k.C : ix ? ix->D : k.t.G;
  // Without an index, the sets of each class, ascending.
  int *sstart = nullptr, *sets_of = nullptr;
  if (!ix) {
    sstart = heap_array<int>(h, (size_t)C + 1);
    memset(sstart, 0, sizeof(int) * ((size_t)C + 1));
    for (long long x = 0; x < cls.used; ++x) ++sstart[cls.at[x] + 1];
    for (int c = 0; c < C; ++c) sstart[c + 1] += sstart[c];
    sets_of = heap_array<int>(h, (size_t)(cls.used > 0 ? cls.used : 1));
    int *next = heap_array<int>(h, (size_t)C + 1);
    memcpy(next, sstart, sizeof(int) * ((size_t)C + 1));
    for (int j = 0; j < L; ++j)
      for (long long x = from[j]; x < from[j + 1]; ++x) sets_of[next[cls.at[x]]++] = j;
    heap_give(h, next);
    heap_give(h, cls.at);
  }
  // Each query's distinct classes in the universe: through an index, each
  // key's u found once for all queries.
  SEXP qsizes = Rf_allocVector(INTSXP, Q);
  SET_VECTOR_ELT(res, 2, qsizes);
  // The sets tested, and each query's counts in a column of scratch, which
  // stays in cache; its cells of the sets tested that share a name with the
  // query are the rows, in set order.
  bool *tested = heap_array<bool>(h, (size_t)(L > 0 ? L : 1));
  for (int j = 0; j < L; ++j) tested[j] = size[j] >= w->min_size && size[j] <= w->max_size;
  int *col = heap_array<int>(h, (size_t)(L > 0 ? L : 1));
  memset(col, 0, sizeof(int) * (size_t)L);
  Ints row_set, row_query, row_overlap, row_triple;
  ints_init(&row_set, h, 1024);
  ints_init(&row_query, h, 1024);
  ints_init(&row_overlap, h, 1024);
  ints_init(&row_triple, h, 1024);
  Triples triples;
  triples_init(&triples, h);
  Stamps qstamp;
  stamps_init(&qstamp, C, h);
  int *qc = heap_array<int>(h, 1024), qc_cap = 1024;
  for (int q = 0; q < Q; ++q) {
    SEXP keys = VECTOR_ELT(w->queries, q);
    const SEXP *key = STRING_PTR_RO(keys);
    const int K = LENGTH(keys);
    int *u_at = nullptr;
    if (ix) {
      u_at = heap_array<int>(h, (size_t)(K > 0 ? K : 1));
      memset(u_at, 0, sizeof(int) * (size_t)K);
      index_keys(*ix, key, K, nullptr, u_at, h, &k.work);
    }
    if (K > qc_cap) {
      heap_give(h, qc);
      qc_cap = K;
      qc = heap_array<int>(h, (size_t)K);
    }
    int d = 0;
    for (int i = 0; i < K; ++i) {
      int c;
      if (ix) {
        const int u = u_at[i];
        c = u < 0 ? -1 : w->given ? k.of_u[u] : (seen.at[u] == 0 ? u : -1);
      } else {
        c = label_group(&k.t, key[i]);
      }
      if (c >= 0 && first_meeting(&qstamp, c, q)) qc[d++] = c;
    }
    if (u_at) heap_give(h, u_at);
    INTEGER(qsizes)[q] = d;
    if (ix) {
      with_calls(*ix, [&](const auto &calls) {
        for (int x = 0; x < d; ++x) {
          const int u = w->given ? k.u_of_class[qc[x]] : qc[x];
          if (u < 0) continue;
          const int len = run_length(*ix, u);
          if (ix->pair_shift) {
            const PackedRun run = packed_run(*ix, u);
            for (int i = 0; i < len; ++i) calls.each(run.j(i), [&](int j) { ++col[j]; });
          } else {
            const WideRun run = wide_run(*ix, u);
            for (int i = 0; i < len; ++i) calls.each(run.j(i), [&](int j) { ++col[j]; });
          }
          poll_work(&k.work, len + 1);
        }
      });
    } else {
      for (int x = 0; x < d; ++x) {
        const int c = qc[x];
        for (int i = sstart[c]; i < sstart[c + 1]; ++i) ++col[sets_of[i]];
        poll_work(&k.work, sstart[c + 1] - sstart[c] + 1);
      }
    }
    for (int j = 0; j < L; ++j) {
      if (col[j] > 0 && tested[j]) {
        ints_push(&row_set, j + 1);
        ints_push(&row_query, q + 1);
        ints_push(&row_overlap, col[j]);
        ints_push(&row_triple, triple_number(&triples, size[j], col[j], d));
      }
      col[j] = 0;
    }
    poll_work(&k.work, L);
  }
  // The rows, one-based for R's indexing.
  Ints *rows[7] = {&row_set, &row_query, &row_overlap, &row_triple, &triples.m, &triples.k, &triples.n};
  for (int r = 0; r < 7; ++r) {
    if (rows[r]->used > INT_MAX) arg_error(arg("queries"), "give more rows than an R vector can hold");
    SEXP v = Rf_allocVector(INTSXP, (R_xlen_t)rows[r]->used);
    SET_VECTOR_ELT(res, 3 + r, v);
    memcpy(INTEGER(v), rows[r]->at, sizeof(int) * (size_t)rows[r]->used);
    heap_give(h, rows[r]->at);
  }
  SET_VECTOR_ELT(res, 0, Rf_ScalarInteger(N));
}

// The orders checked as the matching checks them, and the index they keep,
// where it describes the call.
bool index_of_call(SEXP name_lists, int L, SEXP orders, Index *ix) {
  if (TYPEOF(orders) == NILSXP) return false;
  const int n = need_list(orders, arg("orders"));
  if (n < L) {
    char what[200];
    snprintf(what, sizeof what, "must be a list at least as long as `name_lists` (%d), not one of length %d", L, n);
    arg_error(arg("orders"), what);
  }
  need_orders_named_as(name_lists, orders, L);
  return trusted_index(name_lists, L, orders, ix);
}

double size_bound(SEXP sizes, int i) { return REAL(sizes)[i]; }

}  // namespace

SEXP sets_asked(SEXP name_lists, SEXP ask, bool enrichment, SEXP orders) {
  const int L = need_name_lists(name_lists);
  check_names(name_lists, L);
  SetsWork w;
  memset(&w, 0, sizeof w);
  w.name_lists = name_lists;
  w.L = L;
  w.enrichment = enrichment;
  int prot = 0;
  // The universe (and for the enrichment the queries), as character.
  SEXP universe = VECTOR_ELT(ask, enrichment ? 1 : 0);
  w.given = TYPEOF(universe) != NILSXP;
  if (w.given || !enrichment) {
    w.universe = PROTECT(as_names(universe, arg("universe")));
    ++prot;
    w.given = true;
  }
  if (enrichment) {
    SEXP queries = VECTOR_ELT(ask, 0);
    const int Q = need_list(queries, arg("queries"));
    w.queries = PROTECT(Rf_allocVector(VECSXP, Q));
    ++prot;
    for (int q = 0; q < Q; ++q)
      SET_VECTOR_ELT(w.queries, q, as_names(VECTOR_ELT(queries, q), arg_elt("queries", q)));
  }
  SEXP sizes = VECTOR_ELT(ask, enrichment ? 2 : 1);
  w.min_size = size_bound(sizes, 0);
  w.max_size = size_bound(sizes, 1);
  Index ix;
  if (index_of_call(name_lists, L, orders, &ix)) w.ix = &ix;
  w.res = PROTECT(Rf_allocVector(VECSXP, enrichment ? 10 : 1));
  ++prot;
  Heap heap;
  with_heap(&heap, enrichment ? enrichment_counts : sets_in_universe, &w);
  SEXP res = enrichment ? w.res : VECTOR_ELT(w.res, 0);
  if (!enrichment) SET_VECTOR_ELT(w.res, 0, R_NilValue);  // so that the result is referred to once
  UNPROTECT(prot);
  return res;
}

}  // namespace tavrolin
