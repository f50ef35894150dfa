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

// The folded bytes from `from` on that two names of lengths la and lb
// share: where they first differ, or the shorter one ends. Eight bytes at a
// time where both have them.
inline int shared_from(const char *a, int la, const char *b, int lb, int from) {
  const int most = la < lb ? la : lb;
  int m = from;
  // Names that share a start nearly always spell it alike: the bytes are
  // compared as they are, 32 at a time, and folded only where they differ.
  for (; m + 32 <= most; m += 32) {
    uint64_t x[4], y[4];
    memcpy(x, a + m, 32);
    memcpy(y, b + m, 32);
    if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0) break;
  }
  for (; m + 8 <= most; m += 8) {
    uint64_t x, y;
    memcpy(&x, a + m, 8);
    memcpy(&y, b + m, 8);
    if (x != y && fold_word(x) != fold_word(y)) break;
  }
  while (m < most && fold_byte((unsigned char)a[m]) == fold_byte((unsigned char)b[m])) ++m;
  return m;
}

// A run of records this long or longer whose prefixes tie and go on is
// sorted past what its names share (sort_tie_run); a shorter one is merge
// sorted by cmp, which reads the text where prefixes tie.
const int kRekeyFrom = 8;

template <class Cmp>
void sort_name_records(const Cmp &cmp, NameRec *rec, NameRec *tmp, int n, bool every_tie = false);

// The m records of a run whose prefixes (at cmp.off) are equal and go on,
// made again of the bytes after all that their names share; returns where
// those bytes start. What they share is that of a sample of them, checked
// as each record is made, and the records made again past what all share
// should one share less.
template <class Cmp>
int rekey_past(const Cmp &cmp, NameRec *rec, int m) {
  const int from = cmp.off + kPrefixBytes;
  const SEXP s0 = cmp.str(rec[0]);
  const char *t0 = CHAR(s0);
  int shared = LENGTH(s0);
  const int step = m > 16 ? m / 16 : 1;
  for (int r = step; r < m && shared > from; r += step) {
    const SEXP c = cmp.str(rec[r]);
    shared = shared_from(t0, shared, CHAR(c), LENGTH(c), from);
  }
  const int lines = 2 + (shared + 12) / 64;
  for (int pass = 0;; ++pass) {
    int least = shared;
    for (int r = 0; r < m; ++r) {
      if (r + 8 < m) {
        const char *c = (const char *)cmp.str(rec[r + 8]);
        for (int l = 0; l < lines; ++l) __builtin_prefetch(c + 64 * l);
      }
      const SEXP c = cmp.str(rec[r]);
      const char *t = CHAR(c);
      const int len = LENGTH(c);
      if (pass == 0) {
        const int k = shared_from(t0, shared, t, len, from);
        least = k < least ? k : least;
      }
      rec[r] = name_rec(t + shared, len - shared, rec[r].id);
      if ((r & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
    }
    if (least == shared) return shared;
    shared = least;
  }
}

// A run of m records whose prefixes (at cmp.off) are equal and go on, as
// when names share a start longer than the prefix, as file paths under a
// directory do: the bytes that all of its names share past the prefix are
// found once, and the run is sorted by records made of the bytes after
// them, so that no comparison reads those bytes again; then each record
// gets the run's prefix back, which the caller's comparisons read.
template <class Cmp>
void sort_tie_run(const Cmp &cmp, NameRec *rec, NameRec *tmp, int m, bool every_tie) {
  if (m < kRekeyFrom) {
    merge_sort(cmp, rec, tmp, m);
    return;
  }
  const uint64_t head = rec[0].head;
  const uint32_t tail = rec[0].tail;
  const int shared = rekey_past(cmp, rec, m);
  sort_name_records(cmp.at(shared), rec, tmp, m, every_tie);
  for (int r = 0; r < m; ++r) {
    rec[r].head = head;
    rec[r].tail = tail;
  }
}

// Puts in order by cmp each run of records, sorted by their prefixes, whose
// prefixes are equal and go on (with every_tie, each run of equal prefixes).
template <class Cmp>
__attribute__((noinline)) void sort_tie(const Cmp &cmp, NameRec *rec, NameRec *tmp, int m,
                                        bool every_tie) {
  if ((rec[0].tail & 0xff) != 0)
    sort_tie_run(cmp, rec, tmp, m, every_tie);
  else if (every_tie)
    merge_sort(cmp, rec, tmp, m);
}

// Most records tie with none: the loop looks for the next that ties with
// the one before it, and leaves each run to sort_tie.
template <class Cmp>
void order_prefix_ties(const Cmp &cmp, NameRec *rec, NameRec *tmp, int n, bool every_tie) {
  int i = 0;
  while (i + 1 < n) {
    if (rec[i + 1].head != rec[i].head || rec[i + 1].tail != rec[i].tail) {
      ++i;
      continue;
    }
    int j = i + 2;
    while (j < n && rec[j].head == rec[i].head && rec[j].tail == rec[i].tail) ++j;
    sort_tie(cmp, rec + i, tmp, j - i, every_tie);
    i = j;
  }
}

// Sorts n records by the names they stand for, `cmp` comparing two records
// as names, with scratch for n records; records of equal names keep their
// order. Most names are told apart by their packed prefixes alone: a radix
// sort of the twelve prefix bytes orders them without comparing. Records
// whose prefixes are equal and go on are then put in order, run by run, past
// the start that their names share (sort_tie_run). Few records are merge
// sorted instead. Records whose equal names must end up in an order other
// than the one they came in (see sort_records_in) set every_tie: every run
// of equal prefixes is then put in order by cmp, which tells such names
// apart.
//
// Fewer records than take passes of eleven bits (records.cpp) are radix
// sorted by their heads alone, in eight passes of a byte rather than twelve,
// unless they all share one head: each run of equal heads whose names go on
// is then sorted by its tails, by a radix sort from 256 records and by cmp
// below. That saves a tenth to a fifth of a whole sort of 5e3 to 3e4 names.
//
// A Cmp gives, besides the comparison, the string of a record (str), the
// bytes its records skip (off), and itself past more of them (at).
template <class Cmp>
void sort_name_records(const Cmp &cmp, NameRec *rec, NameRec *tmp, int n, bool every_tie) {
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
  SEXP str(const NameRec &r) const { return p[r.id]; }
  LoneCmp at(int past) const { return LoneCmp{p, past}; }
};

// The folded bytes that every name of a sort shares from its start, where
// there are at least kSkipFrom of them: the sort's records are then made of
// the bytes after them, so that names that share a long start, as ids such
// as "ENST00000..." do, are told apart by their prefixes and not by their
// text, one comparison at a time. The start is that of a sample of the
// names spread over the vector, however long, and each name is checked to
// share it as its record is made; a few names that share less (an empty
// name, a shorter one, another prefix) may be set apart (make_records),
// else the start is cut to what every name shares, and the records are
// made again (see the sorts' loops).
const int kSkipFrom = 4, kSkipSample = 16, kSkipFolded = 16;
struct Skip {
  int off;
  const char *ref;  // a name that has the start
  // its first bytes folded, for the common short start, checked a byte at a
  // time against one side only (a longer one is checked a word at a time)
  unsigned char folded[kSkipFolded];
};

// How many of the first `most` folded bytes of the names a and b share.
inline int shared_bytes(const char *a, const char *b, int most) {
  return shared_from(a, most, b, most, 0);
}

// The folded start that the names string(0 .. count - 1) share, as far as a
// sample of them tells.
template <class StringOf>
Skip skip_of(const StringOf &string, int count) {
  Skip k;
  k.off = 0;
  k.ref = nullptr;
  if (count < 2) return k;
  const SEXP c0 = string(0);
  const char *s0 = CHAR(c0);
  int off = LENGTH(c0);
  const int step = count > kSkipSample ? count / kSkipSample : 1;
  for (int i = step; i < count && off >= kSkipFrom; i += step) {
    const SEXP c = string(i);
    off = shared_bytes(s0, CHAR(c), off < LENGTH(c) ? off : LENGTH(c));
  }
  k.off = off >= kSkipFrom ? off : 0;
  k.ref = s0;
  for (int i = 0; i < kSkipFolded && i < k.off; ++i) k.folded[i] = (unsigned char)fold_byte((unsigned char)s0[i]);
  return k;
}

// How many of the skipped bytes the name of `len` bytes at s shares: all of
// them (k.off) nearly always.
inline int shared_start(const Skip &k, const char *s, int len) {
  const int most = len < k.off ? len : k.off;
  if (k.off > kSkipFolded) return shared_bytes(k.ref, s, most);
  int m = 0;
  while (m < most && fold_byte((unsigned char)s[m]) == k.folded[m]) ++m;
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

// Names that share less of the start than the others, set apart from the
// sort when there are this few of them: at most kApartMost, and at most one
// in kApartShare of the names.
const int kApartMost = 1024, kApartShare = 256;
inline int apart_room(int count) {
  const int share = count / kApartShare;
  return share < kApartMost ? share : kApartMost;
}

// What make_records made: records past `off` bytes, but for the last `odd`,
// made of the whole text of names that share less of the start, set apart.
struct Made {
  int off, odd;
  const char *ref;  // a name that has the start
};

// The records of `count` strings, rec[d] of the string at *at(d), its id
// id(d), past the start that they share as far as a sample of them tells
// (checked as each is made, and made again past what all share should one
// share less): returns how many bytes the records skip. Each string's
// pointer is asked for 2 * kAhead records ahead and its text kAhead ahead
// (kAhead of order.h: passed, as records.h is shared).
//
// With `apart`, a few names that share less of the start (apart_room) are
// set apart rather than cut the start short for all: their records, of
// their whole text, come last, in the order the names came, after the others
// in theirs; place_apart then puts them in place.
template <int Ahead, class AtOf, class IdOf>
Made make_records(NameRec *rec, int count, const AtOf &at, const IdOf &id, bool apart = false) {
  Skip skip = skip_of([&](int d) { return *at(d); }, count);
  const int room = apart ? apart_room(count) : 0;
  int odd = 0;
  bool too_many = false;
  // The text asked for ahead: the lines the start and the record take.
  const int lines = 2 + (skip.off + 12) / 64;
  auto make = [&](auto checked) {
    int least = skip.off, kept = 0;
    for (int d = 0; d < count; ++d) {
      if (d + 2 * Ahead < count) __builtin_prefetch(at(d + 2 * Ahead));
      if (d + Ahead < count) {
        const char *c = (const char *)*at(d + Ahead);
        __builtin_prefetch(c);
        __builtin_prefetch(c + 64);
        for (int l = 2; l < lines; ++l) __builtin_prefetch(c + 64 * l);
      }
      const SEXP c = *at(d);
      const char *s = CHAR(c);
      const int len = LENGTH(c);
      if constexpr (decltype(checked)::value) {
        const int m = shared_start(skip, s, len);
        if (__builtin_expect(m == skip.off, 1)) {
          rec[kept++] = name_rec(s + m, len - m, id(d));
        } else {
          least = m < least ? m : least;
          if (odd < room) {
            // from the end back, which the other records never reach
            rec[count - 1 - odd++] = name_rec(s, len, id(d));
          } else {
            too_many = true;
            rec[kept++] = name_rec_past(skip, s, len, id(d));
          }
        }
      } else {
        rec[d] = name_rec(s + skip.off, len - skip.off, id(d));
      }
      if ((d & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
    }
    return least;
  };
  if (skip.off) {
    const int least = make(std::true_type{});
    if (!too_many) {
      // Every name shares the start but those set apart, made from the end
      // back: turned to the order they came.
      for (int a = count - odd, b = count - 1; a < b; ++a, --b) {
        const NameRec t = rec[a];
        rec[a] = rec[b];
        rec[b] = t;
      }
      return Made{skip.off, odd, skip.ref};
    }
    remake_past(&skip, least);
  }
  make(std::false_type{});
  return Made{skip.off, 0, skip.ref};
}

// Whether a name set apart (of `len` bytes at s) sorts before every name
// that has the start made.ref[0 .. made.off - 1]: where it differs from
// the start, or ends, before it does.
inline bool apart_before(const Made &made, const char *s, int len) {
  const int m = shared_bytes(made.ref, s, len < made.off ? len : made.off);
  return m == len || fold_byte((unsigned char)s[m]) < fold_byte((unsigned char)made.ref[m]);
}

// After the first count - made.odd records are sorted, sorts the ones set
// apart (by whole0, their Cmp at no offset; at most apart_room of them, so
// that tmp's half is room enough) and puts them in place: those that sort
// before the start first, then the others, then the rest. Returns how many
// come first.
template <class Cmp>
int place_apart(const Cmp &whole0, const Made &made, NameRec *rec, int count, NameRec *tmp) {
  const int odd = made.odd, normal = count - odd;
  if (odd == 0) return 0;
  NameRec *o = rec + normal;
  merge_sort(whole0, o, tmp, odd);
  int before = 0;
  while (before < odd) {
    const SEXP c = whole0.str(o[before]);
    if (!apart_before(made, CHAR(c), LENGTH(c))) break;
    ++before;
  }
  if (before == 0) return 0;
  memcpy(tmp, o, sizeof(NameRec) * (size_t)before);
  memmove(rec + before, rec, sizeof(NameRec) * (size_t)normal);
  memcpy(rec, tmp, sizeof(NameRec) * (size_t)before);
  return before;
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
    // Records too many for the scratch that share all twelve bytes: past
    // what their names share where they go on, else (equal names) by cmp.
    if ((rec[0].tail & 0xff) == 0) {
      merge_sort_half(cmp, rec, tmp, n);
      return;
    }
    const uint64_t head = rec[0].head;
    const uint32_t tail = rec[0].tail;
    const int past = rekey_past(cmp, rec, n);
    sort_records_in(cmp.at(past), rec, n, tmp, room, 0, split);
    for (int r = 0; r < n; ++r) {
      rec[r].head = head;
      rec[r].tail = tail;
    }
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
