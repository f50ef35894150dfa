// The kept index of a list of name vectors: what sort_name_lists(index =
// TRUE) keeps beside the orders, so that a matching through those orders
// costs what its rows cost rather than what the list's names cost.
//
// Made from the ranks of the list's distinct strings (index.cpp): the
// distinct folded names, sorted, are u = 0 .. D - 1, and each element's
// order is the stable order of its names' u. The index holds, in R
// vectors:
//   - the distinct folded names u = 0 .. D - 1 in sorted order: the folded
//     head of each and a string that holds it, for finding a key's u;
//   - a pointer table of the strings of all names, each with its u, where
//     that takes little memory (the strings are shared);
//   - for each u, its pairs (j, hit): an element j that holds the name, and
//     the position that the plain binary search through j's order meets
//     first among the names of j equal to it (which follows from where they
//     lie, hit_in_run); by ascending j;
//   - each element's names as their u, at the positions of its order (its
//     ranks), which never decrease along the order.
//
// When it may be trusted: it keeps references to the name vectors and order
// vectors it was made from, and is used only when every element of
// `orders` passed is that same order object, and every element of
// `name_lists` that same vector or a copy holding the same strings at every
// place (compared as pointers, so an equal copy is what the index knows).
// R never changes in place a vector that two places refer to, so such
// elements still hold what the index describes. Where an element's order is
// the index's own but the element holds other strings, that order was made
// for what the element held before: an error, never rows through a stale
// order. Anything else (an order replaced or changed, the list subset or
// reordered, which drops the index, an object read back from a file, a data
// frame or data.table, whose columns data.table's set() writes in place, or
// orders kept as a data frame) is matched as without an index.
//
// Where it lives: an external pointer, the attribute "tavrolin.index" of the
// orders, whose protected value is an environment that holds a weak
// reference keyed on the pointer, whose value is the index's list: alive as
// long as the pointer is, and
// reached only through the weak reference, which R empties once it finds
// the orders unused (index.cpp). No R function reaches the list; a saved
// copy of the orders keeps neither the index nor the names it refers to, as
// R saves a weak reference as an empty one.
//
// The pointer table holds the addresses of strings; the index keeps every
// one of them alive, so that an address in it is always the string it was
// when the index was made.
#ifndef TAVROLIN_INDEX_H
#define TAVROLIN_INDEX_H

#include <stdint.h>

#include <Rinternals.h>

#include "compare.h"

namespace tavrolin {

// The index, as the matching reads it. A call's elements are the index's
// own, one for one, or, through kept orders subset (orders[i]), a view of
// them: call element j is the index's element at[j] (each of its elements
// may be none, one or several of the call's).
struct Index {
  int L;        // the call's elements
  int made;     // the index's own elements
  int D;        // distinct folded names
  int N;        // names in all, of the index's elements
  int P;        // pairs
  const int *off;     // the index's element e's ranks are rank[off[e] .. off[e + 1] - 1]
  // The ranks of the call's element j: rank[lo[j] .. hi[j] - 1] (lo is off,
  // hi off + 1, where the elements are the index's own).
  const int *lo, *hi;
  // In a view, the index's element of each of the call's (at), and the
  // call's elements that are the index's element e, in ascending order:
  // calls[cstart[e] .. cstart[e + 1] - 1]; null where the elements are the
  // index's own, as are the elements that pairs name.
  const int *at, *cstart, *calls;
  const int *call_of;  // the one call element of index element e, -1 for none, -2 for several
  const int *rank;
  const int *run_at;  // the pairs of u are pairs run_at[u] .. run_at[u + 1] - 1
  // The pairs, in one of two forms: packed, j << pair_shift | hit in 32
  // bits, when every j and hit fit (pair_shift > 0); else two ints, j and
  // hit (pair_shift == 0).
  const uint32_t *pair;
  int pair_shift;
  // The folded head of each u, of its bytes past the `skip` that every u
  // shares (those of skip_ref); where u's name is, element << 32 | index,
  // in the index's own vectors (names).
  const uint64_t *head;
  const uint64_t *rep_at;
  SEXP names;
  // Where the index keeps every string (with its pointer table), each u's
  // string as it was met, which the index's own vector of them keeps alive;
  // else null, and u's name is read through rep_at.
  const SEXP *rep_str;
  int skip;
  const char *skip_ref;
  int skip_ref_len;
  // Every string of the names, with its u, in a pointer table of 2^bits
  // slots (probe_pointer); null when it would take more memory than the
  // index allows it (see kTableBytesPerName in index.cpp).
  const NameSlot *strings;
  int string_bits;
  // The index's own list, where a matching may keep what it made of the
  // list labels for the next call (index_keeps, index_kept).
  SEXP list;
};

// What a matching made of the list labels, kept with the index for the next
// call (match_answer.cpp says what it holds); R_NilValue when nothing is.
SEXP index_kept(const Index &ix);
void index_keeps(const Index &ix, SEXP what);

// The pairs of one u as a way reads them: j(i) and hit(i) of its pair i.
struct PackedRun {
  const uint32_t *p;
  int shift;
  uint32_t mask;
  int j(int i) const { return (int)(p[i] >> shift); }
  int hit(int i) const { return (int)(p[i] & mask); }
  const void *line(int i) const { return p + i; }
};
struct WideRun {
  const uint32_t *p;
  int j(int i) const { return (int)p[2 * i]; }
  int hit(int i) const { return (int)p[2 * i + 1]; }
  const void *line(int i) const { return p + 2 * i; }
};
inline PackedRun packed_run(const Index &ix, int u) {
  return PackedRun{ix.pair + ix.run_at[u], ix.pair_shift, (1u << ix.pair_shift) - 1};
}
inline WideRun wide_run(const Index &ix, int u) {
  return WideRun{ix.pair + 2 * (size_t)ix.run_at[u]};
}
inline int run_length(const Index &ix, int u) { return ix.run_at[u + 1] - ix.run_at[u]; }

// The string of u's name, as the index's vector holds it where u was met
// (a vector that code wrote in place may hold another string there now, read
// as it is; one made shorter, the empty string).
inline SEXP rep_string(const Index &ix, int u) {
  if (ix.rep_str) return ix.rep_str[u];
  const uint64_t at = ix.rep_at[u];
  SEXP x = VECTOR_ELT(ix.names, (R_xlen_t)(at >> 32));
  const R_xlen_t i = (R_xlen_t)(uint32_t)at;
  return i < XLENGTH(x) ? STRING_ELT(x, i) : R_BlankString;
}

// The names of the call's element j.
inline int names_of(const Index &ix, int j) { return ix.hi[j] - ix.lo[j]; }

// The call's elements of a pair's element e, as the ways that read pairs
// see them: e itself, where the call's elements are the index's own
// (OwnCalls); else those of the view, none, one or several (ViewCalls).
// of(j) is the index's element of the call's element j.
struct OwnCalls {
  static constexpr bool kOwn = true;
  int of(int j) const { return j; }
  bool any(int) const { return true; }
  template <class F>
  void each(int e, const F &f) const {
    f(e);
  }
};
struct ViewCalls {
  static constexpr bool kOwn = false;
  const int *at, *cstart, *calls, *call_of;
  int of(int j) const { return at[j]; }
  bool any(int e) const { return call_of[e] != -1; }
  template <class F>
  void each(int e, const F &f) const {
    const int c = call_of[e];
    if (c >= 0) {
      f(c);
    } else if (c == -2) {
      for (int i = cstart[e]; i < cstart[e + 1]; ++i) f(calls[i]);
    }
  }
};
// f(calls) with the calls of ix.
template <class F>
void with_calls(const Index &ix, const F &f) {
  if (ix.calls)
    f(ViewCalls{ix.at, ix.cstart, ix.calls, ix.call_of});
  else
    f(OwnCalls{});
}

// The orders of every element of `name_lists`, a list of L character vectors,
// as sort_name_lists gives them, with their index as the attribute
// "tavrolin.index"; or R_NilValue, with a warning, when as.character() gives
// a classed element other text than it holds: its orders are of that text,
// the matching reads the other, and no index can describe both.
SEXP sort_lists_indexed(SEXP name_lists, int L);

// Whether `orders` carries an index that describes `name_lists` (of L
// elements, at most as many as `orders` has) and those orders (see above);
// if so, *ix is set to it. Orders subset as kept orders are (the R method
// of `[`) carry, as the attribute "tavrolin.at", the index's element of each
// of theirs: *ix is then the view of them. An error, naming the element,
// where an order is the index's own and its element changed after it was
// made.
bool trusted_index(SEXP name_lists, int L, SEXP orders, Index *ix);

// What the print method of the kept orders says of their index: an integer
// vector of the elements, names and distinct folded names it holds, or
// R_NilValue when `orders` carries none that is still reachable.
SEXP describe_index(SEXP orders);

// The attribute that holds an index, and that asks sort_name_lists for one;
// and the one of subset kept orders, their elements' places in the index.
SEXP index_symbol();
SEXP view_symbol();

}  // namespace tavrolin

#endif
