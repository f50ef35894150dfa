// Sorting name records, as the sorts and the matching do: a record is a
// name's packed prefix and an index (NameRec, compare.h). Most names are told
// apart by their prefixes alone, so records are radix sorted by the prefix
// bytes (records.cpp), and only the records whose prefixes tie and go on are
// put in order by their text. A sort that may hold only half of its records
// in scratch splits them first (sort_records_in).
#ifndef TAVROLIN_RECORDS_H
#define TAVROLIN_RECORDS_H

#include <type_traits>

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
  int off = 0;  // as RecCmp's
  int operator()(const NameRec &a, const NameRec &b) const {
    int c = RecCmp{p, off}(a, b);
    return c ? c : (a.id > b.id) - (a.id < b.id);
  }
};

// The folded bytes that every name of a sort shares from its start, where
// there are at least kSkipFrom of them: the sort's records are then made of
// the bytes after them, so that names that share a long start, as ids such
// as "ENST00000..." do, are told apart by their prefixes and not by their
// text, one comparison at a time. The start is that of a sample of the
// names spread over the vector, and each name is checked to share it as its
// record is made; a name that shares less makes it shorter, and the records
// are made again (see the sorts' loops).
const int kSkipFrom = 4, kSkipMost = 64, kSkipSample = 16;
struct Skip {
  int off;
  unsigned char ref[kSkipMost];
};

// The folded start that the names string(0 .. count - 1) share, as far as a
// sample of them tells.
template <class StringOf>
Skip skip_of(const StringOf &string, int count) {
  Skip k;
  k.off = 0;
  if (count < 2) return k;
  const SEXP c0 = string(0);
  const char *s0 = CHAR(c0);
  int off = LENGTH(c0) < kSkipMost ? LENGTH(c0) : kSkipMost;
  for (int i = 0; i < off; ++i) k.ref[i] = (unsigned char)fold_byte((unsigned char)s0[i]);
  const int step = count > kSkipSample ? count / kSkipSample : 1;
  for (int i = step; i < count && off >= kSkipFrom; i += step) {
    const SEXP c = string(i);
    const char *s = CHAR(c);
    const int len = LENGTH(c);
    int m = 0;
    while (m < off && m < len && fold_byte((unsigned char)s[m]) == k.ref[m]) ++m;
    off = m;
  }
  k.off = off >= kSkipFrom ? off : 0;
  return k;
}

// How many of the skipped bytes the name of `len` bytes at s shares: all of
// them (k.off) nearly always.
inline int shared_start(const Skip &k, const char *s, int len) {
  const int most = len < k.off ? len : k.off;
  int m = 0;
  while (m < most && fold_byte((unsigned char)s[m]) == k.ref[m]) ++m;
  return m;
}

// After records were made past the start with each name checked, `least`
// the most that every name shares of it: true if they stand; else the
// start is cut to `least` (or none, below kSkipFrom), and the records must
// be made again, every name sharing it.
inline bool remake_past(Skip *k, int least) {
  if (least == k->off) return true;
  k->off = least >= kSkipFrom ? least : 0;
  return false;
}

// A name's record past the skipped start (for a name shorter than it,
// whose record is made again, of its whole text).
inline NameRec name_rec_past(const Skip &k, const char *s, int len, int id) {
  return len >= k.off ? name_rec(s + k.off, len - k.off, id) : name_rec(s, len, id);
}

// The records of `count` strings, rec[d] of the string at *at(d), its id
// id(d), past the start that they share as far as a sample of them tells
// (checked as each is made, and made again past what all share should one
// share less): returns how many bytes the records skip. Each string's
// pointer is asked for 2 * kAhead records ahead and its text kAhead ahead
// (kAhead of order.h: passed, as records.h is shared).
template <int Ahead, class AtOf, class IdOf>
int make_records(NameRec *rec, int count, const AtOf &at, const IdOf &id) {
  Skip skip = skip_of([&](int d) { return *at(d); }, count);
  auto make = [&](auto checked) {
    int least = skip.off;
    for (int d = 0; d < count; ++d) {
      if (d + 2 * Ahead < count) __builtin_prefetch(at(d + 2 * Ahead));
      if (d + Ahead < count) {
        const char *c = (const char *)*at(d + Ahead);
        __builtin_prefetch(c);
        __builtin_prefetch(c + 64);
      }
      const SEXP c = *at(d);
      const char *s = CHAR(c);
      const int len = LENGTH(c);
      if constexpr (decltype(checked)::value) {
        const int m = shared_start(skip, s, len);
        least = m < least ? m : least;
        rec[d] = name_rec_past(skip, s, len, id(d));
      } else {
        rec[d] = name_rec(s + skip.off, len - skip.off, id(d));
      }
      if ((d & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
    }
    return least;
  };
  if (!skip.off || !remake_past(&skip, make(std::true_type{}))) make(std::false_type{});
  return skip.off;
}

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
