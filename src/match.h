// Labelled matching: what get_row_indices2 (match.cpp) and its ways of
// matching one list element share.
//
// The keys are grouped by label once per call (match_labels.cpp). Each
// element is matched in one of four ways, chosen by what each would cost
// there (match.cpp), and every way gives, for each key of the group in
// ascending key order, the position that the plain binary search through the
// element's order meets first, or -1:
//   - search (match_search.cpp): binary searches, probe for probe, for an
//     element asked for few keys; reads about log2(n) names per key and
//     trusts the rest of the order (an element of at most 32 names asked for
//     more probes than it has names is read whole first, and searched in
//     what was read);
//   - walk (match_walk.cpp): for an element asked for many keys, reads every
//     name once in index order, checks that the whole order is the sort
//     order, and walks it beside the group's distinct keys in sorted order;
//   - count (match_count.cpp): without an order, reads every name once and
//     counts the names below each key, which gives the positions of the sort
//     order without sorting;
//   - classes (match_class.cpp): for elements asked for many keys whose
//     strings are shared with the other elements, reads every name as an
//     integer, the place of its string among the call's key texts, found
//     once per string; along the order, or sorted without one. Its order is
//     read whole, every value checked to lie in range, and it must give every
//     search the answer it gives through the sort order, as far as the keys
//     can tell (else the element is searched).
// The classes match elements in list order, as they are checked, while
// their memory is at hand; the other ways take the rest afterwards, label by
// label, so that what is made of a label's keys (match_keys.cpp) serves all
// of its elements.
#ifndef TAVROLIN_MATCH_H
#define TAVROLIN_MATCH_H

#include <string.h>

#include "index.h"
#include "lookup.h"
#include "scratch.h"
#include "strings.h"

namespace tavrolin {

// The matching takes its scratch from the process heap (scratch.h), given
// back however the call ends. A struct of scratch, zeroed:
template <class T>
T *zeroed_scratch(Heap *h) {
  T *p = heap_array<T>(h, 1);
  memset(p, 0, sizeof(T));
  return p;
}

// An array of scratch that holds `cap` values, made to hold at least `want`:
// the old one is given back (its values are not kept).
template <class T>
void need_array(Heap *h, T **a, int *cap, long long want) {
  if (want <= *cap) return;
  heap_give(h, *a);
  *a = heap_array<T>(h, (size_t)want);
  *cap = (int)want;
}

// Calls R_CheckUserInterrupt about every 2^18 units of work (names read or
// probes made); the scratch that a matching takes from the process heap is
// given back if R jumps out (scratch.h), the rest is R's.
inline void poll_work(long long *work, long long amount) {
  long long before = *work;
  *work += amount;
  if ((before >> 18) != (*work >> 18)) R_CheckUserInterrupt();
}

// The same within one long loop, whose step i covers i .. i + span - 1.
inline void poll_every(long long i, int span = 1) {
  if (((i + span) >> 18) != (i >> 18)) R_CheckUserInterrupt();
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

// The number of probes a binary search in n >= 1 names makes at most.
inline int search_depth(int n) { return 32 - __builtin_clz((unsigned)n); }

// The keys grouped by label: labels that compare equal as names form one
// group, and group g holds keys members[start[g] .. start[g + 1] - 1], in
// ascending key order. Per-key data of a group is kept at the same offsets
// in arrays of K entries. The groups are those of the list labels
// (LabelTable), and one more, the last, of the keys whose label no list
// label has.
struct KeyGroups {
  int *members;
  int *start;
  int count;
  int *of;  // the group of each key
};

// The list labels grouped (match_labels.cpp): the tables that find the
// group of a label, by pointer and then by folded text, which the matching
// of rows and the answers key by key share, and a kept index keeps for the
// next call with the same labels.
struct LabelSlot {
  SEXP ptr;
  int group;
  int code;  // through an index: what a key of the label does (code_of_group)
};
struct LabelTable {
  const SEXP *labels;  // of the elements (one for all when L is 1)
  int L;
  int *group;  // of each element
  LabelSlot *ptr;
  int ptr_bits, ptr_used;
  uint64_t *text;
  int text_bits;
  SEXP *rep;  // each group's first label
  int G, rep_cap;
  Strings missed;  // key labels that no list label's string is: group, code
  Heap *heap;
};

// The elements that have names, group by group: those of group g are
// elems[start[g] .. start[g + 1] - 1], ascending.
struct GroupElements {
  int *start, *elems;
};
GroupElements group_elements(const Index &ix, const int *group, int L, int G, Heap *h);

// What a key whose label is in group g does through an index, as the
// answers key by key read it: the element j >= 0 that is the group's only
// one with names, or -2 - g for a group of none or several; -1 for a label
// that no list label has.
inline int code_of_group(const GroupElements &e, int g) {
  if (g < 0) return -1;
  const int n = e.start[g + 1] - e.start[g];
  return n == 1 ? e.elems[e.start[g]] : -2 - g;
}

// The groups of n labels, for L elements (n is 1 for one label for all).
void make_label_table(LabelTable *t, const SEXP *labels, int n, int L, Heap *h);
// Tables of no label yet, sized for about n, which label_add fills; it
// gives the group of c, a new one for a name not met before.
void empty_label_table(LabelTable *t, int n, Heap *h);
int label_add(LabelTable *t, SEXP c);
// The group of a key's label, or -1 where no list label has it; its code
// (code_of_group, through the index whose groups' elements are e).
int label_group(LabelTable *t, SEXP c);
int label_code(LabelTable *t, const GroupElements &e, SEXP c);
// The same for the labels of K keys into out: each label's code where e
// is given, else its group.
void labels_of_keys(LabelTable *t, const SEXP *labels, int K, const GroupElements *e, int *out,
                    Heap *h);

// Through an index, the tables are kept with it for lists of this many
// elements or more.
const int kKeepLabelsFrom = 256;

struct Matching;
// The call's list labels grouped: kept with its index, or made (and, through
// an index, kept); through an index, e is set to the groups' elements, else
// to nulls.
void list_label_table(const Matching &m, LabelTable *t, GroupElements *e, Heap *h);

// Groups the K keys by their labels (one for all when one_key_label) among
// the groups of t, and finds the group of each of the L elements
// (list_group[j], -1 when no key has its label).
void group_by_label(LabelTable *t, const SEXP *key_labels, int K, bool one_key_label, int L,
                    KeyGroups *groups, int *list_group, Heap *h);

// One group as a way of matching sees it.
struct Group {
  int id;
  const int *members;  // indices into the keys
  int size;
  int at;              // offset of the group's members in KeyGroups::members
};

// What is made of the keys of a group (match_keys.cpp), for the elements of
// that group: the Prefix of each key, in member order, and the distinct keys
// in sorted order, each known by its Prefix and a member that holds it.
struct KeyFinder;
struct GroupKeys {
  int distinct;
  const NameRec *rec;     // rec[u], u = 0 .. distinct - 1, ascending; id: a member
  const int *key_of;      // key_of[r]: the rank u of member r
  const SEXP *key;        // the keys, and the group's members among them
  const int *members;
  const KeyFinder *finder;  // for many keys, what finds a name's place among them, or null
};

// For many distinct keys, a table that finds a name's place among them in
// a few reads, not a binary search of all (match_count.cpp): made from the
// keys' sorted records; null for fewer than kFinderFrom keys.
const int kFinderFrom = 2048;
KeyFinder *key_finder(const GroupKeys &k, Heap *h);
// Gives a finder's memory back (none: nothing).
void give_key_finder(KeyFinder *f, Heap *h);

// The text of distinct key u.
inline const char *key_text(const GroupKeys &k, int u) {
  return CHAR(k.key[k.members[k.rec[u].id]]);
}

struct KeyIndex;
KeyIndex *key_index(const SEXP *key, Heap *h);
const Prefix *group_prefixes(KeyIndex *keys, const Group &g);
GroupKeys group_keys(KeyIndex *keys, const Group &g);
// Of the group that `k` was made for: keys u .. runs[u] - 1 share the Prefix
// of u.
const int *prefix_runs(KeyIndex *keys, const GroupKeys &k, int group);

// Binary searches (match_search.cpp). Scratch kept from one element to the
// next; zero it before the first use.
struct SearchScratch {
  int levels, cap;
  uint64_t *head;
  const char **text;
  int *pos, *idx, *lo, *hi;
};

// hit[r] for each key of the group, whose Prefixes are kp[r]: the position
// that first_hit meets.
void search_keys(const Sorted &s, const SEXP *key, const Group &g, const Prefix *kp, int *hit,
                 SearchScratch *scratch, long long *work);


// Matching by walking the whole order (match_walk.cpp), and scratch kept
// from one element to the next.
struct WalkScratch;
WalkScratch *walk_scratch(Heap *h);
void walk_keys(const Sorted &s, const GroupKeys &k, int group_size, WalkScratch *scratch, int *hit,
               long long *work);

// The value of a name among the distinct keys k, sorted: 2b + 1 when it
// equals key b, else 2b, where b keys sort before it. Names sort before a
// key u exactly when their value is below 2u + 1. Written for m <= kLanes
// names at once (match_count.cpp); `runs` is prefix_runs of k.
const int kLanes = 8;
void values_of(const GroupKeys &k, const int *runs, const SEXP *names, int m, int *out);

// Matching by classes (match_class.cpp), for an element given with its
// order or without one (s.ord null). Made once per call, for the keys of
// every group that has elements; most is the size of the largest group.
// count_names(names_data) gives the number of names of all elements that
// this way may be given, which bounds the memory of its pointer table.
// With `indices`, each hit of an element without an order is the index of
// the name met, not its position (see hit_indices). With `distinct` (the
// names' strings nearly all met once), no table of strings is kept: each
// is given its value by its text as it comes.
const double kFreshMost = 0.9;
struct ClassScratch;
ClassScratch *class_scratch(const SEXP *key, int K, const KeyGroups &groups,
                            const int *per_group, int most, Heap *heap,
                            long long (*count_names)(void *), void *names_data, bool indices,
                            bool distinct);
// The rows of element `element` of group g: *rows gets hit values (-1 for
// none) in ascending key order, and the count is returned; or kOrderWrong,
// when the element's order does not give its values in sorted sequence (it
// cannot sort the names). Hit value i is for member i of the group, or,
// when *places is not null, for member (*places)[i]. Strings are found by
// pointer in a table that grows while it takes little memory for the
// call's names, and by their text once it may grow no more.
const int kOrderWrong = -2;
int class_rows(ClassScratch *w, const Sorted &s, const Group &g, int element, const int **rows,
               const int **places, long long *work);
// Asks for the memory of what the rows of an element of group g read.
void class_prefetch(const ClassScratch *w, const Group &g);
// How the elements of a call share their strings: the share of their names
// whose strings the matching by classes meets for the first time, and the
// number of strings it would hold.
struct Sharing {
  double fresh;
  double strings;
  int matched;  // elements whose label some key has
};

// What a name costs this way, in the nanoseconds of the cost estimates in
// match.cpp; K keys (w null: the way has not started), and an order to read
// or not.
double class_name_cost(const ClassScratch *w, int K, const Sharing &sharing, bool with_order);

// For an element read without an order, when the rows are to give the
// index of each hit in place of its position: the names equal to a key stand
// in the stable sort order in ascending index order, so the name at
// position pos of a run that starts at lo is the one of index-order rank
// pos - lo among the names of the run's value. value[i] is the value of name
// i (odd where it equals a key text, value >> 1 the text). Run t is of text
// run_text[t], with first position lo[t] and hit pos[t], which becomes the
// index. want[] and slot[] have an entry for each text; want[] must be -1
// throughout, as it is left.
void hit_indices(const int *value, int n, int m, const int *run_text, const int *lo, int *pos,
                 int *want, int *slot);

// Matching without an order (match_count.cpp), and its scratch; with
// `indices`, each hit given is the index of the name met, not its position
// (see hit_indices).
struct CountScratch;
CountScratch *count_scratch(Heap *h, bool indices);
void count_keys(const SEXP *p, int n, const GroupKeys &k, const int *runs, int group_size,
                CountScratch *scratch, int *hit, long long *work);

// Matching through a kept index (match_index.cpp).
//
// u_of[k], the index's distinct name that key k equals (-1 for none), for
// each key k that is wanted (-1 for the others): as `wanted` says, or
// without it, where u_of[k] is 0 or more on entry.
void index_keys(const Index &ix, const SEXP *key, int K, const bool *wanted, int *u_of, Heap *h,
                long long *work);

// A group's keys as the matching by ranks reads them: its distinct u,
// su[0 .. d - 1], and of[r], the place x of member r's u among them (d, a
// place that no u has, for a key that no name equals); the place of a u
// found through `dense`, D entries stamped with the group they hold a
// place for (group << 32 | x), where the call is large enough for them, or
// else through a table of 2^bits slots. Scratch kept from one group to the
// next (zero it, and give it the index's D, before the first use).
// found[x] is the element that last met the u at place x and the position
// there, as j << 32 | position; found[d + 1] takes what no place wants.
struct RankKeys {
  int D;
  uint64_t *dense;
  int *slot_u, *slot_x;
  int *su, *of;
  uint64_t *found;
  int slots_cap, keys_cap;
  int bits, d, group;
};
void rank_keys(const Group &g, const int *u_of, RankKeys *rk, Heap *h);
// Whether a call of `work` units (keys and the names of the elements that
// the ranks may read) pays for the dense places of D names.
inline bool dense_places(int D, long long work) { return (long long)D <= 8 * (work + 1024); }
// Where element j meets each u of the group that rank_keys took in: after
// it, member r's hit there is the position in found[of[r]] when that holds
// j, else none.
void ranks_found(const Index &ix, RankKeys *rk, int j);

// Rows found through the runs, in the order found: element and position as
// j << 32 | position, and the key when the rows are to have it (keyed);
// growing in `heap`.
//
// Asked only whether each key is found, found[k] is set for a key found
// (R's logical); asked how many rows each element has, counts[j] counts
// them; no row is kept then.
struct RunRows {
  Heap *heap;
  bool keyed;
  int *found, *counts;
  // With a list of queries, the counts are in the column of each key's
  // query, col[k], of L rows.
  const int *col;
  int L;
  int *counts_of(int k) const { return col ? counts + (size_t)L * col[k] : counts; }
  uint64_t *row;
  int *key;
  long long count, cap;
};
// The rows of group g's keys, whose u are u_of[0 .. g.size - 1] (member by
// member; rank_keys reads them so too), in the group's e elements
// elems[0 .. e - 1] (ascending; list_group[j] is the group of element j).
void runs_rows(const Index &ix, const Group &g, const int *u_of, const int *list_group,
               const int *elems, int e, RunRows *out, long long *work);

}  // namespace tavrolin

#endif
