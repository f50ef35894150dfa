// What the two dispatchers of the matching share: get_row_indices2's call
// as they see it (match.cpp matches it element by element, match_index.cpp
// through a kept index), and its rows, recorded as each element's are found
// and made into what R receives (match_rows.cpp): the matrix of
// get_row_indices2(), or the table of match_table().
#ifndef TAVROLIN_MATCH_ROWS_H
#define TAVROLIN_MATCH_ROWS_H

#include "match.h"

namespace tavrolin {

// The positions column of the result, gathered in chunks that each add half
// of what the chunks before hold: nothing stored is ever copied before the
// result is made, and the chunks add up to at most about one and a half
// times the rows.
struct Rows {
  int *chunk[64];
  int *key_chunk[64];  // the key of each row, when asked for (else null)
  int size[64];
  int chunks;
  int used;  // in the last chunk
  long long total;
  bool keyed;
};

// A new chunk, when the last one is full.
inline void make_room(Rows *r) {
  if (r->chunks > 0 && r->used < r->size[r->chunks - 1]) return;
  if (r->total >= INT_MAX / 2)
    Rf_error("the matching has more rows than an R matrix of two columns can hold");
  long long want = r->total < 2048 ? 1024 : r->total / 2;
  if (want > INT_MAX / 2) want = INT_MAX / 2;
  r->chunk[r->chunks] = (int *)R_alloc((size_t)want, sizeof(int));
  r->key_chunk[r->chunks] = r->keyed ? (int *)R_alloc((size_t)want, sizeof(int)) : nullptr;
  r->size[r->chunks++] = (int)want;
  r->used = 0;
}

// Appends hit(0), ..., hit(count - 1), leaving out the misses (-1). Each
// value is written and the count of rows moves on only for a hit, so there
// is no branch on whether a key was found, which would be guessed wrong about
// as often as keys are found. The spans never run past the end of a chunk:
// each value moves on by at most one place.
//
// With the keys asked for, the key of hit i is members[i], or
// members[places[i]] when places are given, and goes beside it.
template <class Hit>
void push_hits_of(Rows *r, const Hit &hit, int count, const int *members, const int *places) {
  int at = 0;
  while (at < count) {
    make_room(r);
    int *out = r->chunk[r->chunks - 1];
    int used = r->used;
    int span = r->size[r->chunks - 1] - used;
    if (span > count - at) span = count - at;
    if (!r->keyed) {
      for (int end = at + span; at < end; ++at) {
        int h = hit(at);
        out[used] = h;
        used += h >= 0;
      }
    } else {
      int *key_out = r->key_chunk[r->chunks - 1];
      for (int end = at + span; at < end; ++at) {
        int h = hit(at);
        out[used] = h;
        key_out[used] = members[places ? places[at] : at];
        used += h >= 0;
      }
    }
    r->total += used - r->used;
    r->used = used;
  }
}

// The ways an element can be matched, as the option tavrolin.ways names
// them (see get_row_indices2 in match.cpp). "index" and "index ranks" are
// the two ways of a kept index (by runs and by ranks, match_index.cpp).
enum Way : char {
  kNone,
  kSearched,
  kWalked,
  kCounted,
  kClasses,
  kIndexRuns,
  kIndexRanks,
  kIndexKeys
};
// ("index keys" answers whether keys are found, or how many rows each
// element has, key by key: match_answer.cpp.)
inline constexpr const char *kWayNames[] = {nullptr,   "search", "walk",        "count",
                                            "classes", "index",  "index ranks", "index keys"};

// What a call answers: its rows, as the matrix (with the key of each row,
// for with_keys = TRUE) or the table of match_table(); or, without
// recording any row, whether each key is found in some element of its
// label (match_found()), or how many rows each element has
// (match_counts()); or what the kept orders' print method asks of their
// index.
enum Answer : char {
  kRowsAnswer,
  kKeyedAnswer,
  kTableAnswer,
  kFoundAnswer,
  kCountsAnswer,
  kDescribeAnswer,
  // not of the matching (sets.h, gmt.h)
  kUniqueAnswer,
  kGmtAnswer,
  kSetsAnswer,
  kEnrichmentAnswer
};

// What the R functions ask for: `keys` comes as a list whose first element
// is the keys and whose attribute tavrolin.ask names the answer ("rows",
// "keys", "table", "found", "counts", "describe", "unique", "gmt", "sets" or
// "enrichment"; the last two take more than the keys, in the list's other
// elements); keys given as they are ask for the plain rows. Sets *keys to
// the keys, and *ask to the list, or R's NULL where the keys came as they
// are (the R functions, asking, take one label, or one for each, no more).
Answer answer_asked(SEXP *keys, SEXP *ask);

// Orders and lists that both have names must have the same names
// (match.cpp).
void need_orders_named_as(SEXP name_lists, SEXP orders, int L);

// Everything the matching of the elements reads and makes, for with_heap.
struct Matching {
  SEXP name_lists, orders;
  bool no_orders;
  int L, K;
  const SEXP *key, *key_labels, *list_labels;
  SEXP list_labels_of;  // the vector of list_labels
  bool one_key_label, one_list_label;  // of length one, for all
  // No labels: every key is looked up in every element.
  bool no_labels;
  Heap *heap;
  KeyGroups groups;
  const int *list_group;
  int *per_group;  // elements of each group
  int most;        // keys of the largest group
  const Index *index;  // a kept index that describes the call, or null
  // The way that every element must take where it can (kNone: as they
  // cost), and the way each element took, when asked for (else null).
  Way forced;
  char *took;
  // The rows: positions in chunks, and where each element's rows start and
  // how many it has. Without orders, when the table is asked for, the ways
  // give each hit's index in place of its position (the table has no
  // positions, and without an order nothing else can tell the index).
  Rows rows;
  long long *row_at;
  int *per_list;
  // The table of match_table() is asked for, in place of the matrix; its
  // column `set` is the elements' names, or their labels, set_names (one
  // for all when set_one; R's NULL for neither).
  bool table;
  SEXP set_names;
  bool set_one;
  // The result, made inside the matching (rows by runs go straight into
  // it), is held here, element 0 (R's NULL for no row).
  SEXP made;
  // Rows, or only whether each key is found (found[k], R's logical result,
  // made before the matching), or how many rows each element has
  // (per_list is then R's integer result).
  Answer answer;
  int *found;
  // With a list of queries (the counts of match_counts()), the query of
  // each key; per_list is then the matrix of counts, element by query, of
  // Q queries.
  const int *key_col;
  int Q;
  // No element has a label that some key has.
  bool no_label_met;
};

inline Group group_of(const Matching &m, int q) {
  const int *start = m.groups.start;
  return Group{q, m.groups.members + start[q], start[q + 1] - start[q], start[q]};
}

// The rows of element j: hit values as push_hits_of takes them, for the
// keys `members`.
//
// Asked only whether each key is found, or how many rows each element has,
// nothing is recorded but that.
template <class Hit>
void record_rows_of(Matching *m, int j, const Hit &hit, int count, const int *members,
                    const int *places, Way way) {
  if (m->took) m->took[j] = way;
  if (m->answer == kCountsAnswer) {
    if (m->key_col) {
      int *col = m->per_list + j;
      const size_t L = (size_t)m->L;
      for (int i = 0; i < count; ++i)
        if (hit(i) >= 0) ++col[L * m->key_col[members[places ? places[i] : i]]];
      return;
    }
    int c = 0;
    for (int i = 0; i < count; ++i) c += hit(i) >= 0;
    m->per_list[j] = c;
    return;
  }
  if (m->answer == kFoundAnswer) {
    int *found = m->found;
    for (int i = 0; i < count; ++i) found[members[places ? places[i] : i]] |= hit(i) >= 0;
    return;
  }
  m->row_at[j] = m->rows.total;
  push_hits_of(&m->rows, hit, count, members, places);
  m->per_list[j] = (int)(m->rows.total - m->row_at[j]);
}
inline void record_rows_of(Matching *m, int j, const int *hit, int count, const int *members,
                           const int *places, Way way) {
  record_rows_of(m, j, [hit](int i) { return hit[i]; }, count, members, places, way);
}

// The same for element j of group g, whose keys are the group's members.
inline void record_rows(Matching *m, int j, const Group &g, const int *hit, int count,
                        const int *places, Way way) {
  record_rows_of(m, j, hit, count, g.members, places, way);
}

// The keys grouped by label, the group of each element, and the number of
// elements of each group and keys of the largest (match.cpp).
void label_groups(Matching *m, Heap *heap);

// Matches every element through the kept index (match_index.cpp).
void match_indexed(Heap *heap, void *data);

// Whether each key is found, or how many rows each element has, through the
// kept index, key by key (match_answer.cpp), unless another way is asked
// for.
void answer_by_keys(Heap *heap, void *data);
inline bool answered_by_keys(const Matching &m) {
  return m.index && (m.answer == kFoundAnswer || m.answer == kCountsAnswer) &&
         (m.forced == kNone || m.forced == kIndexKeys);
}
// Whether the counts of a list of queries are each written whole, a
// column at a time (answer_by_keys), and need not be zeroed first.
inline bool counts_by_columns(const Matching &m) {
  return answered_by_keys(m) && m.key_col && m.no_labels;
}

// The result: the rows gathered in m->rows, and those of `runs` (null for
// none), each element's rows by ranks or by runs, never both, put in
// element order, as R receives them, into m->made: the matrix of rows
// (element, position, and key when asked for), or the table; R's NULL, or
// a table of no row, when there is none.
void make_result(Matching *m, const RunRows *runs);

// A table of `nrow` rows, its columns yet to be filled.
SEXP table_of(int nrow);

}  // namespace tavrolin

#endif
