// Labelled key-to-row matching: the entry point. It checks the arguments,
// groups the keys by label, and matches each list element against the keys
// of its label in the way that costs least there (see match.h), gathering
// the rows in element order.
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "args.h"
#include "compare.h"
#include "gmt.h"
#include "match_rows.h"
#include "sets.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {


// The message says what was got: NULL when `given` is NULL, else `len`, the
// length of the argument as taken.
// `kind` says what the argument must be, up to the length it must have:
// "a list at least as long as `name_lists` (2), not one of length 1".
// (Labels are one, or one for each: the R functions refuse more, and so
// the message asks for as many.)
[[noreturn]] void length_error(Arg a, const char *kind, const char *than, int want, SEXP given,
                               int len) {
  char got[64], what[300];
  if (TYPEOF(given) == NILSXP)
    snprintf(got, sizeof got, "NULL");
  else
    snprintf(got, sizeof got, "one of length %d", len);
  snprintf(what, sizeof what, "must be %s as long as `%s` (%d), not %s", kind, than,
           want, got);
  arg_error(a, what);
}

// Labels are recycled as R recycles an argument of length one: one label
// for every key, or for every element. Otherwise there must be one for each;
// more are taken (the first ones read) unless `exact`, as the R functions
// ask: what they refuse is measured on what the matching reads, the keys as
// taken as character.
void need_labels(Arg a, SEXP labels, SEXP given, const char *of, int want, bool exact) {
  int len = LENGTH(labels);
  if (len == 1 || len == want || (len > want && !exact)) return;
  length_error(a, "one label, or one for each: a vector of length 1 or", of, want, given, len);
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

const char kOrdersHint[] =
    "the orders may be those of another list, or of this one before it was changed, subset or "
    "reordered: pass the orders that sort_name_lists() gives for it, or leave `orders` out";

// What an element of n names, of a group of g keys shared by e elements,
// costs each way, in nanoseconds: fitted to the times of each way, forced,
// on elements of 6 to 6,000 names asked for a tenth to a hundred times as
// many keys, drawn from 2,000 to a million strings. Only their ratios
// matter. A search costs a few nanoseconds a probe, each key up to depth(n)
// probes; what an element costs whatever its keys is taken to be the walk's
// (the fit put it higher, and one key looked up in a short element would be
// walked). The walk reads every name and merges the group's sorted keys
// beside them, which it sorts for the e elements of the group; counting
// places every name among the group's keys; the classes cost per_name a
// name (class_name_cost), a little a key for the rows, and the sort of all
// key texts, once a call, set against each group's elements, as their start
// is against all matched elements.
inline double min_cost(double a, double b) { return a < b ? a : b; }
double search_cost(int g, int n) { return 450 + g * (7.0 + 5.2 * search_depth(n)); }
double walk_cost(int g, int n, int e) { return 450 + 21.4 * n + g * (7.3 + 34.0 / e); }
double count_cost(int g, int n, int e) {
  return 330 + n * (7.9 + 2.8 * search_depth(g)) + 47.0 * g / e + 3.0 * g;
}
double class_cost(int g, int n, int e, int matched, double per_name) {
  return 200 + per_name * n + min_cost(3.4 * g, 12.0 * n) + 30.0 * g / e + 15000.0 / matched;
}

// Element j checked, and seen through its order (or without one).
Sorted view_of(const Matching &m, int j) {
  SEXP names = VECTOR_ELT(m.name_lists, j);
  if (m.no_orders) {
    int n = need_names(names, arg_elt("name_lists", j));
    return Sorted{STRING_PTR_RO(names), n, nullptr, arg_elt("orders", j), arg_elt("name_lists", j),
                  kOrdersHint};
  }
  SEXP order = VECTOR_ELT(m.orders, j);
  const int n = need_names(names, arg_elt("name_lists", j));
  need_order(order, n, arg_elt("orders", j), arg_elt("name_lists", j), kOrdersHint);
  return Sorted{STRING_PTR_RO(names), n, INTEGER(order), arg_elt("orders", j),
                arg_elt("name_lists", j), kOrdersHint};
}

// The first lines of an element's names and order.
void prefetch_element(const Sorted &s) {
  const char *p = (const char *)s.p, *o = (const char *)s.ord;
  const int names_lines = s.n < 64 ? (8 * s.n + 63) / 64 : 8;
  for (int l = 0; l < names_lines; ++l) __builtin_prefetch(p + 64 * l);
  if (o) {
    const int order_lines = s.n < 64 ? (4 * s.n + 63) / 64 : 4;
    for (int l = 0; l < order_lines; ++l) __builtin_prefetch(o + 64 * l);
  }
}

// The names of every element whose label some key has, for the matching by
// classes: what its pointer table is measured against.
long long names_matched(void *data) {
  const Matching *m = (const Matching *)data;
  long long total = 0;
  for (int j = 0; j < m->L; ++j)
    if (m->list_group[j] >= 0) total += Rf_xlength(VECTOR_ELT(m->name_lists, j));
  return total;
}

// How the matched elements share their strings, which decides what the
// matching by classes costs: the share of their names whose strings it would
// meet for the first time, low when the elements share their strings as a
// collection's sets do, whatever the order in which they come; and how many
// strings it would hold. Estimated from a sample of up to kPerElement names of
// up to kSampledElements elements spread over the list: d distinct strings
// among S names drawn from D strings are about D (1 - exp(-S / D)), which
// gives D, and D over the names of all matched elements is the share.
// Repeats within the sample can only come from shared strings, so an
// estimate that errs errs towards one string per name, the costlier case for
// the matching by classes.
Sharing new_string_share(const Matching &m) {
  const int kSampledElements = 64, kPerElement = 32;
  int matched = 0;
  for (int j = 0; j < m.L; ++j) matched += m.list_group[j] >= 0;
  if (matched == 0) return Sharing{1, 0, 1};
  const int bits = 12;  // 4096 slots, at most 2048 names
  SEXP seen[1 << bits];
  memset(seen, 0, sizeof seen);
  long long names = 0;
  int sampled = 0, drawn = 0, distinct = 0, visited = 0;
  const int step = matched > kSampledElements ? matched / kSampledElements : 1;
  for (int j = 0, t = 0; j < m.L && visited < kSampledElements; ++j) {
    if (m.list_group[j] < 0) continue;
    if (t++ % step != 0) continue;
    ++visited;
    SEXP x = VECTOR_ELT(m.name_lists, j);
    if (TYPEOF(x) != STRSXP || ALTREP(x)) continue;
    const R_xlen_t n = XLENGTH(x);
    ++sampled;
    names += n;
    if (n == 0) continue;
    const SEXP *p = STRING_PTR_RO(x);
    // One name from each of `take` equal stretches of the element, at a
    // place drawn for that element and stretch: names of one element are
    // never drawn twice, and two elements alike meet the same string about
    // as often as two elements drawing from the same strings at random.
    const int take = n < kPerElement ? (int)n : kPerElement;
    for (int i = 0; i < take; ++i) {
      const R_xlen_t lo = (R_xlen_t)i * n / take, hi = (R_xlen_t)(i + 1) * n / take;
      uint64_t h = ((uint64_t)j + 1) * 0x9E3779B97F4A7C15ull + ((uint64_t)i + 1) * 0xC2B2AE3D27D4EB4Full;
      h ^= h >> 31;
      SEXP c = p[lo + (R_xlen_t)(h % (uint64_t)(hi - lo))];
      unsigned s = probe_pointer(c, bits, [&](unsigned u) { return seen[u] == nullptr; },
                                 [&](unsigned u) { return seen[u] == c; });
      if (!seen[s]) {
        seen[s] = c;
        ++distinct;
      }
      ++drawn;
    }
  }
  if (drawn == 0) return Sharing{1, 0, matched};
  const double all = (double)names * matched / sampled;
  // every name was drawn, or no string was drawn twice
  if (all <= drawn) return Sharing{(double)distinct / drawn, (double)distinct, matched};
  if (distinct == drawn) return Sharing{1, all, matched};
  // D from d = D (1 - exp(-S / D)), which grows with D: by bisection.
  double lo = distinct, hi = all;
  for (int it = 0; it < 60; ++it) {
    double mid = 0.5 * (lo + hi);
    if (mid * (1 - exp(-drawn / mid)) < distinct)
      lo = mid;
    else
      hi = mid;
  }
  return Sharing{hi < all ? hi / all : 1, hi, matched};
}

// The option tavrolin.ways, for those who work on the package: TRUE gives
// the rows an attribute "ways", the way each element took (NA for one not
// matched); one of "search", "walk", "count" or "classes" does that too,
// and has every element that can take that way take it, so that the tests
// can hold each way to the same rows. Read once a call; anything else is as
// unset.
void read_ways_option(Matching *m) {
  SEXP opt = Rf_GetOption1(Rf_install("tavrolin.ways"));
  bool traced = TYPEOF(opt) == LGLSXP && XLENGTH(opt) == 1 && LOGICAL(opt)[0] == TRUE;
  if (TYPEOF(opt) == STRSXP && XLENGTH(opt) == 1) {
    const char *want = CHAR(STRING_ELT(opt, 0));
    for (int w = kSearched; w <= kIndexKeys; ++w)
      if (strcmp(want, kWayNames[w]) == 0) m->forced = (Way)w;
    traced = m->forced != kNone;
  }
  if (traced) {
    m->took = (char *)R_alloc(m->L, 1);
    memset(m->took, kNone, (size_t)m->L);
  }
}

// An element that the matching by classes did not take.
struct Deferred {
  int j;
};

// The elements that the matching by classes did not take, matched as
// before it: grouped by label, so that what is made of a group's keys serves
// all of its elements, each searched or walked as its cost says, or counted
// without an order.
void match_deferred(Matching *m, const Deferred *d, int nd, KeyIndex *keys_made, long long *work) {
  if (nd == 0) return;
  const int G = m->groups.count;
  Heap *h = m->heap;
  int *start = heap_array<int>(h, (size_t)G + 1);
  memset(start, 0, sizeof(int) * ((size_t)G + 1));
  for (int t = 0; t < nd; ++t) ++start[m->list_group[d[t].j] + 1];
  for (int q = 0; q < G; ++q) start[q + 1] += start[q];
  Deferred *by_group = heap_array<Deferred>(h, nd);
  int *next = heap_array<int>(h, (size_t)G + 1);
  memcpy(next, start, sizeof(int) * (size_t)G);
  for (int t = 0; t < nd; ++t) by_group[next[m->list_group[d[t].j]]++] = d[t];
  int *hit = heap_array<int>(h, m->most);
  SearchScratch search;
  memset(&search, 0, sizeof search);
  WalkScratch *walked = nullptr;
  CountScratch *counted = nullptr;
  for (int t = 0; t < nd; ++t) {
    const int j = by_group[t].j, q = m->list_group[j];
    if (t + 4 < nd) {
      const int ahead = by_group[t + 4].j;
      __builtin_prefetch(VECTOR_ELT(m->name_lists, ahead));
      if (!m->no_orders) __builtin_prefetch(VECTOR_ELT(m->orders, ahead));
    }
    Sorted s = view_of(*m, j);
    Group g = group_of(*m, q);
    const int e = start[q + 1] - start[q];
    Way way;
    if (m->no_orders) {
      way = kCounted;
    } else if (m->forced == kSearched || m->forced == kWalked) {
      way = m->forced;
    } else {
      way = search_cost(g.size, s.n) <= walk_cost(g.size, s.n, e) ? kSearched : kWalked;
    }
    if (way == kCounted) {
      if (!counted) counted = count_scratch(h, m->table);
      GroupKeys k = group_keys(keys_made, g);
      count_keys(s.p, s.n, k, prefix_runs(keys_made, k, q), g.size, counted, hit, work);
    } else if (way == kWalked) {
      if (!walked) walked = walk_scratch(h);
      walk_keys(s, group_keys(keys_made, g), g.size, walked, hit, work);
    } else {
      search_keys(s, m->key, g, group_prefixes(keys_made, g), hit, &search, work);
    }
    record_rows(m, j, g, hit, g.size, nullptr, way);
  }
}

// Without labels, one group of every key, which every element has.
void one_group(Matching *m, int *list_group, Heap *heap) {
  const int K = m->K;
  KeyGroups *g = &m->groups;
  g->count = K > 0 ? 1 : 0;
  g->members = heap_array<int>(heap, K > 0 ? K : 1);
  g->of = heap_array<int>(heap, K > 0 ? K : 1);
  g->start = heap_array<int>(heap, 2);
  g->start[0] = 0;
  g->start[1] = K;
  for (int k = 0; k < K; ++k) {
    g->members[k] = k;
    g->of[k] = 0;
  }
  for (int j = 0; j < m->L; ++j) list_group[j] = K > 0 ? 0 : -1;
}

}  // namespace

// Orders and lists that both have names must have the same names, element
// by element: orders of another list, or of this one subset or reordered,
// would give rows without a word. Compared as R compares names, by their
// text.
void need_orders_named_as(SEXP name_lists, SEXP orders, int L) {
  SEXP ln = Rf_getAttrib(name_lists, R_NamesSymbol), on = Rf_getAttrib(orders, R_NamesSymbol);
  if (TYPEOF(ln) != STRSXP || TYPEOF(on) != STRSXP || ln == on) return;
  // names subset alike hold the same strings: compared as pointers at once
  if (XLENGTH(ln) >= L && XLENGTH(on) >= L &&
      memcmp(STRING_PTR_RO(ln), STRING_PTR_RO(on), sizeof(SEXP) * (size_t)L) == 0)
    return;
  for (int j = 0; j < L; ++j) {
    SEXP a = STRING_ELT(ln, j), b = STRING_ELT(on, j);
    if (a == b || (a != NA_STRING && b != NA_STRING && strcmp(CHAR(a), CHAR(b)) == 0)) continue;
    char what[600];
    snprintf(what, sizeof what,
             "is not named as `name_lists`: element %d is \"%.100s\" in `orders` and \"%.100s\" "
             "in `name_lists`. The orders are of another list, or of this one before it was "
             "subset or reordered: subset both alike, as `sets[keep]` and `orders[keep]`, or "
             "leave `orders` out",
             j + 1, b == NA_STRING ? "NA" : CHAR(b), a == NA_STRING ? "NA" : CHAR(a));
    arg_error(arg("orders"), what);
  }
}

void label_groups(Matching *m, Heap *heap) {
  m->heap = heap;
  int *list_group = heap_array<int>(heap, m->L);
  if (m->no_labels) {
    one_group(m, list_group, heap);
  } else {
    LabelTable t;
    GroupElements e;
    list_label_table(*m, &t, &e, heap);
    group_by_label(&t, m->key_labels, m->K, m->one_key_label, m->L, &m->groups, list_group, heap);
  }
  m->list_group = list_group;
  m->per_group = heap_array<int>(heap, (size_t)m->groups.count + 1);
  memset(m->per_group, 0, sizeof(int) * ((size_t)m->groups.count + 1));
  bool met = false;
  for (int j = 0; j < m->L; ++j)
    if (list_group[j] >= 0) {
      ++m->per_group[list_group[j]];
      met = true;
    }
  m->no_label_met = m->K > 0 && !met;
  for (int q = 0; q < m->groups.count; ++q)
    if (m->groups.start[q + 1] - m->groups.start[q] > m->most)
      m->most = m->groups.start[q + 1] - m->groups.start[q];
}

namespace {

// Matches every element: in list order, each element is checked and, where
// it costs least, matched by classes at once, while its vectors are in
// cache; the others are matched after all elements are checked, so that an
// argument's error is reported before any that an order's values give.
void match_all(Heap *heap, void *data) {
  Matching *m = (Matching *)data;
  label_groups(m, heap);
  KeyIndex *keys_made = key_index(m->key, heap);
  const Sharing sharing = new_string_share(*m);
  ClassScratch *classes = nullptr;
  Deferred *deferred = heap_array<Deferred>(heap, m->L);
  int nd = 0, wrong = -1;  // wrong: the first element whose order the classes found wrong
  long long work = 0;
  const bool any_keys = m->groups.count > 0;
  // With many small elements, waiting for each one's memory in turn would be
  // most of this loop. So the headers of an element's vectors are asked for
  // kHeadersAhead elements ahead, and the element is checked kViewsAhead
  // ahead, when its names and order are asked for (their first lines; the
  // loops over a long element ask for the rest as they go). Checks still
  // come in element order, and the matching by classes raises no error, so
  // errors are reported as if each element were checked just before it is
  // matched.
  const int kHeadersAhead = 8, kViewsAhead = 4;
  Sorted ahead[kViewsAhead];
  for (int j = 0; j < kViewsAhead && j < m->L; ++j) ahead[j] = view_of(*m, j);
  for (int j = 0; j < m->L; ++j) {
    if (j + kHeadersAhead < m->L) {
      const char *x = (const char *)VECTOR_ELT(m->name_lists, j + kHeadersAhead);
      __builtin_prefetch(x);
      __builtin_prefetch(x + 64);
      if (!m->no_orders) {
        const char *o = (const char *)VECTOR_ELT(m->orders, j + kHeadersAhead);
        __builtin_prefetch(o);
        __builtin_prefetch(o + 64);
      }
    }
    Sorted s = ahead[j % kViewsAhead];
    if (j + kViewsAhead < m->L) {
      Sorted &next = ahead[j % kViewsAhead];
      next = view_of(*m, j + kViewsAhead);
      const int later = m->list_group[j + kViewsAhead];
      if (later >= 0) {
        prefetch_element(next);
        if (classes) class_prefetch(classes, group_of(*m, later));
      }
    }
    const int q = m->list_group[j];
    if (!any_keys || q < 0 || s.n == 0) continue;
    Group g = group_of(*m, q);
    const double other = m->no_orders
                             ? count_cost(g.size, s.n, m->per_group[q])
                             : min_cost(search_cost(g.size, s.n), walk_cost(g.size, s.n, m->per_group[q]));
    const bool by_classes =
        m->forced == kNone ? class_cost(g.size, s.n, m->per_group[q], sharing.matched,
                                            class_name_cost(classes, m->K, sharing, !m->no_orders)) < other
                           : m->forced == kClasses;
    if (by_classes) {
      if (!classes)
        classes = class_scratch(m->key, m->K, m->groups, m->per_group, m->most, heap,
                                names_matched, m, m->table && m->no_orders, sharing.fresh > kFreshMost);
      const int *hit, *places;
      int count = class_rows(classes, s, g, j, &hit, &places, &work);
      if (count >= 0) {
        record_rows(m, j, g, hit, count, places, kClasses);
        continue;
      }
      if (count == kOrderWrong) {
        if (wrong < 0) wrong = j;
        continue;
      }
    }
    deferred[nd++] = Deferred{j};
    poll_work(&work, 1);
  }
  // Every element checked, the first order found wrong is reported.
  if (wrong >= 0) order_wrong(view_of(*m, wrong));
  match_deferred(m, deferred, nd, keys_made, &work);
  make_result(m, nullptr);
}
}  // namespace

Answer answer_asked(SEXP *keys, SEXP *ask) {
  SEXP k = *keys;
  *ask = R_NilValue;
  if (TYPEOF(k) != VECSXP || XLENGTH(k) < 1) return kRowsAnswer;
  SEXP what = Rf_getAttrib(k, Rf_install("tavrolin.ask"));
  if (TYPEOF(what) != STRSXP || XLENGTH(what) != 1) return kRowsAnswer;
  static const char *const kAsked[] = {"rows",     "keys",   "table", "found", "counts",
                                       "describe", "unique", "gmt",   "sets",  "enrichment"};
  // what each asks for beyond the keys
  static const int kParts[] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 3};
  for (int a = 0; a < 10; ++a)
    if (strcmp(CHAR(STRING_ELT(what, 0)), kAsked[a]) == 0) {
      if (XLENGTH(k) != kParts[a]) return kRowsAnswer;
      *keys = VECTOR_ELT(k, 0);
      *ask = k;
      return (Answer)(kRowsAnswer + a);
    }
  return kRowsAnswer;
}

namespace {

// The keys of a list of queries, one query after another, as character,
// and the query of each; *Q is set to the number of queries.
SEXP queries_keys(SEXP queries, int *Q, const int **key_col) {
  const int n = short_length(queries, arg("keys"));
  SEXP each = PROTECT(Rf_allocVector(VECSXP, n));
  long long K = 0;
  for (int q = 0; q < n; ++q) {
    SET_VECTOR_ELT(each, q, as_names(VECTOR_ELT(queries, q), arg_elt("keys", q)));
    K += XLENGTH(VECTOR_ELT(each, q));
  }
  if (K > INT_MAX) arg_error(arg("keys"), "holds more keys in all than 2147483647");
  SEXP all = PROTECT(Rf_allocVector(STRSXP, (R_xlen_t)K));
  int *col = (int *)R_alloc((size_t)(K > 0 ? K : 1), sizeof(int));
  R_xlen_t at = 0;
  for (int q = 0; q < n; ++q) {
    SEXP x = VECTOR_ELT(each, q);
    for (R_xlen_t i = 0; i < XLENGTH(x); ++i) {
      SET_STRING_ELT(all, at, STRING_ELT(x, i));
      col[at++] = q;
    }
  }
  UNPROTECT(2);
  *Q = n;
  *key_col = col;
  return all;
}

// The arguments checked and taken as the matching reads them: keys and
// labels as character, labels of length one marked for recycling, the
// options read. Leaves three objects protected, which the caller releases.
//
// Without key labels (NULL), every key is looked up in every element, and
// list labels are not read.
void checked_arguments(SEXP name_lists, int L, SEXP keys, Answer answer, bool exact,
                       SEXP key_labels, SEXP list_labels, SEXP orders, Matching *m) {
  memset(m, 0, sizeof *m);
  m->answer = answer;
  m->table = answer == kTableAnswer;
  m->rows.keyed = m->table || answer == kKeyedAnswer;
  SEXP kx = PROTECT(as_names(keys, arg("keys")));
  int K = LENGTH(kx);
  m->no_labels = TYPEOF(key_labels) == NILSXP;
  SEXP given = key_labels;
  if (m->no_labels) {
    PROTECT(key_labels);
    PROTECT(list_labels = R_NilValue);
  } else {
    key_labels = PROTECT(as_names(key_labels, arg("key_labels")));
    need_labels(arg("key_labels"), key_labels, given, "keys", K, exact);
    given = list_labels;
    list_labels = PROTECT(element_labels(name_lists, list_labels));
    need_labels(arg("list_labels"), list_labels, given, "name_lists", L, exact);
  }
  // Without orders, the elements' positions come from their names alone.
  m->no_orders = TYPEOF(orders) == NILSXP;
  int n_orders = m->no_orders ? 0 : need_list(orders, arg("orders"));
  if (!m->no_orders && n_orders < L)
    length_error(arg("orders"), "a list at least", "name_lists", L, orders, n_orders);
  if (!m->no_orders) need_orders_named_as(name_lists, orders, L);
  m->name_lists = name_lists;
  m->orders = orders;
  m->L = L;
  m->K = K;
  m->key = STRING_PTR_RO(kx);
  if (!m->no_labels) {
    m->key_labels = STRING_PTR_RO(key_labels);
    m->list_labels = STRING_PTR_RO(list_labels);
    m->list_labels_of = list_labels;
    m->one_key_label = LENGTH(key_labels) < K;
    m->one_list_label = LENGTH(list_labels) < L;
  }
  // The table's sets: the names of the elements, else their labels.
  SEXP names = Rf_getAttrib(name_lists, R_NamesSymbol);
  m->set_names = TYPEOF(names) == STRSXP ? names : list_labels;
  m->set_one = m->set_names == list_labels && m->one_list_label;
  read_ways_option(m);
  // Where each element's rows are: what the result is made from, after the
  // matching's scratch is given back (no row is kept when the call asks
  // only whether keys are found, or how many rows there are).
  if (answer != kFoundAnswer && answer != kCountsAnswer) {
    m->row_at = (long long *)R_alloc(L, sizeof(long long));
    m->per_list = (int *)R_alloc(L, sizeof(int));
    memset(m->per_list, 0, sizeof(int) * (size_t)L);
  }
}

// The attributes "ways", and "scratch", the most bytes of the process heap
// that the matching held at once, when the option asks for them.
void note_ways(const Matching &m, SEXP res, size_t scratch) {
  if (!m.took || res == R_NilValue) return;
  PROTECT(res);
  SEXP ways = PROTECT(Rf_allocVector(STRSXP, m.L));
  for (int j = 0; j < m.L; ++j)
    SET_STRING_ELT(ways, j, m.took[j] == kNone ? NA_STRING : Rf_mkChar(kWayNames[(int)m.took[j]]));
  Rf_setAttrib(res, Rf_install("ways"), ways);
  Rf_setAttrib(res, Rf_install("scratch"), PROTECT(Rf_ScalarReal((double)scratch)));
  UNPROTECT(3);
}

}  // namespace

}  // namespace tavrolin

using namespace tavrolin;

// Rows come by ascending list element and, within one, by ascending key, as
// a pairwise scan of elements and keys would give them; the positions are
// those the binary search meets first.
//
// `keys` given as answer_asked() reads it, as the R functions give them,
// asks for labels as long as what they label, or one, and may ask for more
// than the rows: with "rows", nothing more; with "keys" (which the R function gives for with_keys = TRUE), each row has a
// third column, the index of its key, and that is all that changes; with
// "table" (match_table()), the result is the table of match_rows.cpp, a data
// frame of no row where there is none, in place of the matrix; with "found"
// (match_found()), a logical vector along the keys, TRUE where a key would
// have a row; with "counts" (match_counts()), an integer vector along the
// elements, the number of rows of each, no row recorded for either; with
// "describe", describe_index() of `orders` (for their print method), and
// nothing else is read.
//
// `key_labels` NULL looks every key up in every element, as one label
// shared by all keys and all elements would, without any label to group.
SEXP get_row_indices2(SEXP name_lists, SEXP keys, SEXP key_labels, SEXP list_labels,
                      SEXP orders) {
  SEXP ask;
  const Answer answer = answer_asked(&keys, &ask);
  const bool asked = ask != R_NilValue;
  switch (answer) {
    case kDescribeAnswer: return describe_index(orders);
    case kUniqueAnswer: return unique_names_of(keys);
    case kGmtAnswer: return read_gmt_chunks(keys);
    case kSetsAnswer: return sets_asked(name_lists, ask, false, orders);
    case kEnrichmentAnswer: return sets_asked(name_lists, ask, true, orders);
    default: break;
  }
  // A list of queries, for the counts: their keys one after another, each
  // with its query (the column of its counts).
  int Q = -1, prot = 0;
  const int *key_col = nullptr;
  if (answer == kCountsAnswer && TYPEOF(keys) == VECSXP && !Rf_isObject(keys)) {
    if (TYPEOF(key_labels) != NILSXP)
      arg_error(arg("key_labels"),
                "must be NULL when `keys` is a list of queries: each query's keys are looked up "
                "in every element");
    keys = PROTECT(queries_keys(keys, &Q, &key_col));
    ++prot;
  }
  int L = need_name_lists(name_lists);
  if (L == 0) {
    if (answer == kCountsAnswer) {
      UNPROTECT(prot);
      return Q >= 0 ? Rf_allocMatrix(INTSXP, 0, Q) : Rf_allocVector(INTSXP, 0);
    }
    if (answer == kFoundAnswer) {
      SEXP none = PROTECT(Rf_allocVector(LGLSXP, LENGTH(PROTECT(as_names(keys, arg("keys"))))));
      memset(LOGICAL(none), 0, sizeof(int) * (size_t)XLENGTH(none));
      UNPROTECT(2);
      return none;
    }
    return answer == kTableAnswer ? table_of(0) : R_NilValue;
  }
  Matching m;
  checked_arguments(name_lists, L, keys, answer, asked, key_labels, list_labels, orders, &m);
  // A kept index is used where it describes the lists and orders passed,
  // unless the option asks for one of the other ways.
  // An order that the index made for an element that has changed since is
  // an error whatever way is asked for.
  Index ix;
  if (!m.no_orders && trusted_index(name_lists, L, orders, &ix) &&
      (m.forced == kNone || m.forced >= kIndexRuns))
    m.index = &ix;
  m.made = PROTECT(Rf_allocVector(VECSXP, 1));
  // Whether each key is found, or how many rows each element has, is
  // written where R receives it.
  if (m.answer == kFoundAnswer) {
    SET_VECTOR_ELT(m.made, 0, Rf_allocVector(LGLSXP, m.K));
    m.found = LOGICAL(VECTOR_ELT(m.made, 0));
    memset(m.found, 0, sizeof(int) * (size_t)m.K);
  } else if (m.answer == kCountsAnswer) {
    SET_VECTOR_ELT(m.made, 0, Q >= 0 ? Rf_allocMatrix(INTSXP, L, Q) : Rf_allocVector(INTSXP, L));
    m.per_list = INTEGER(VECTOR_ELT(m.made, 0));
    m.key_col = key_col;
    m.Q = Q;
    if (!counts_by_columns(m)) memset(m.per_list, 0, sizeof(int) * (size_t)L * (size_t)(Q >= 0 ? Q : 1));
  }
  Heap heap;
  with_heap(&heap, m.index ? match_indexed : match_all, &m);
  // The result taken out of its holder, which would otherwise count as a
  // second reference to it, and have R copy it when the R function names it.
  SEXP res = PROTECT(VECTOR_ELT(m.made, 0));
  SET_VECTOR_ELT(m.made, 0, R_NilValue);
  ++prot;
  note_ways(m, res, heap.peak);
  // A call whose key labels meet no list label is nearly always a mistake:
  // list labels left to default to the names of the list, say.
  if (m.no_label_met)
    Rf_warning("no key label equals a list label: key labels such as \"%s\", list labels such "
               "as \"%s\" (`list_labels` defaults to the names of `name_lists`)",
               CHAR(m.key_labels[0]), CHAR(m.list_labels[0]));
  UNPROTECT(4 + prot);
  return res;
}
