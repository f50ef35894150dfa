// Sorting name records, as the sorts and the matching do: a record is a
// name's packed prefix and an index (NameRec, compare.h). Most names are told
// apart by their prefixes alone, so records are radix sorted by the prefix
// bytes (records.cpp), and only the records whose prefixes tie and go on are
// put in order by their text. A sort that may hold only half of its records
// in scratch splits them first (sort_records_in).
#ifndef TAVROLIN_RECORDS_H
#define TAVROLIN_RECORDS_H

#include "compare.h"

namespace tavrolin {

// Bits lo .. lo + Bits - 1 of a record's packed prefix, taken as one 96-bit
// number with the head above the tail.
template <int Bits>
inline unsigned prefix_digit(const NameRec &r, int lo) {
  uint64_t v = lo >= 32 ? r.head >> (lo - 32) : ((uint64_t)r.tail >> lo) | (r.head << (32 - lo));
  return (unsigned)v & ((1u << Bits) - 1);
}

// A stable radix sort of n records by their packed prefixes, with scratch
// for n records (records.cpp).
void sort_by_prefix(NameRec *rec, NameRec *tmp, int n);

// Sorts n records by their heads alone and returns false, or by their whole
// prefixes, as sort_by_prefix, and returns true; records of equal keys keep
// their order (records.cpp).
bool sort_by_head_first(NameRec *rec, NameRec *tmp, int n);

// Sorts n records by their tails alone; records of equal tails keep their
// order (records.cpp).
void sort_by_tail(NameRec *rec, NameRec *tmp, int n);

// Puts in order by cmp each run of records, sorted by their prefixes, whose
// prefixes are equal and go on (with every_tie, each run of equal prefixes).
template <class Cmp>
void order_prefix_ties(const Cmp &cmp, NameRec *rec, NameRec *tmp, int n, bool every_tie) {
  for (int i = 0; i < n;) {
    int j = i + 1;
    if (every_tie || (rec[i].tail & 0xff) != 0)
      while (j < n && rec[j].head == rec[i].head && rec[j].tail == rec[i].tail) ++j;
    if (j - i > 1) merge_sort(cmp, rec + i, tmp, j - i);
    i = j;
  }
}

// Sorts n records by the names they stand for, `cmp` comparing two records
// as names, with scratch for n records; records of equal names keep their
// order. Most names are told apart by their packed prefixes alone: a radix
// sort of the twelve prefix bytes orders them without comparing. Records
// whose prefixes are equal and go on are then put in order by their full
// text, run by run. Few records are merge sorted instead. Records whose
// equal names must end up in an order other than the one they came in (see
// sort_records_in) set every_tie: every run of equal prefixes is then put in
// order by cmp, which tells such names apart.
//
// Fewer records than take passes of eleven bits (records.cpp) are radix
// sorted by their heads alone, in eight passes of a byte rather than twelve,
// unless they all share one head: each run of equal heads whose names go on
// is then sorted by its tails, by a radix sort from 256 records and by cmp
// below. That saves a tenth to a fifth of a whole sort of 5e3 to 3e4 names.
template <class Cmp>
void sort_name_records(const Cmp &cmp, NameRec *rec, NameRec *tmp, int n, bool every_tie = false) {
  if (n < 256) {
    merge_sort(cmp, rec, tmp, n);
    return;
  }
  if (sort_by_head_first(rec, tmp, n)) {
    order_prefix_ties(cmp, rec, tmp, n, every_tie);
    return;
  }
  for (int i = 0; i < n;) {
    int j = i + 1;
    if (every_tie || (rec[i].head & 0xff) != 0)
      while (j < n && rec[j].head == rec[i].head) ++j;
    int m = j - i;
    if (m >= 256) {
      sort_by_tail(rec + i, tmp, m);
      order_prefix_ties(cmp, rec + i, tmp, m, every_tie);
    } else if (m > 1) {
      merge_sort(cmp, rec + i, tmp, m);
    }
    i = j;
  }
}

// Records of lone elements as names, and equal names by index.
struct LoneCmp {
  const SEXP *p;
  int operator()(const NameRec &a, const NameRec &b) const {
    int c = RecCmp{p}(a, b);
    return c ? c : (a.id > b.id) - (a.id < b.id);
  }
};

// Sorts n records by name, like sort_name_records, with scratch for only
// `room` records, at least (n + 1) / 2. The radix passes need scratch for all
// the records they sort, so records too many for it are first split in place
// by a byte of their prefixes, from the first on (an American flag sort),
// until each part fits; a part whose records share all twelve bytes is merge
// sorted with half scratch. The split does not keep the order in which
// records came, so cmp must tell apart the names whose order counts (the
// sort by hashing and the sort by runs pass LoneCmp where records stand for
// single elements). On distinct names this takes about half the time of a
// merge sort in the same scratch.
template <class Cmp>
void sort_records_in(const Cmp &cmp, NameRec *rec, int n, NameRec *tmp, int room, int k = 0,
                     bool split = false) {
  if (n <= room) {
    sort_name_records(cmp, rec, tmp, n, split);
    return;
  }
  if (k == kPrefixBytes) {
    merge_sort_half(cmp, rec, tmp, n);
    return;
  }
  // Byte k of the prefix, counted from the first.
  const int lo = 8 * (kPrefixBytes - 1 - k);
  int count[256] = {0};
  for (int i = 0; i < n; ++i) ++count[prefix_digit<8>(rec[i], lo)];
  if (count[prefix_digit<8>(rec[0], lo)] == n) {
    sort_records_in(cmp, rec, n, tmp, room, k + 1, split);
    return;
  }
  int next[256], end[256];
  for (int b = 0, sum = 0; b < 256; ++b) {
    next[b] = sum;
    sum += count[b];
    end[b] = sum;
  }
  // Each record is moved once, straight to its part: the one it displaces
  // goes on to its own.
  for (int b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      NameRec v = rec[next[b]];
      for (unsigned d = prefix_digit<8>(v, lo); d != (unsigned)b; d = prefix_digit<8>(v, lo)) {
        NameRec w = rec[next[d]];
        rec[next[d]++] = v;
        v = w;
      }
      rec[next[b]++] = v;
    }
  }
  if (n >= (1 << 16)) R_CheckUserInterrupt();
  for (int b = 0, from = 0; b < 256; from = end[b++])
    if (end[b] - from > 1) sort_records_in(cmp, rec + from, end[b] - from, tmp, room, k + 1, true);
}

}  // namespace tavrolin

#endif
