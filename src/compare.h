// The one name comparison of the library, and the merge sort built on it.
//
// Names compare byte by byte after folding 'A'..'Z' to 'a'..'z' (and nothing
// else), as unsigned bytes, a proper prefix first. The rule is written out here
// rather than taken from strcasecmp, whose folding follows the C locale of the
// process; sorting, searching and label matching must all agree on one order,
// whatever locale R runs in.
#ifndef TAVROLIN_COMPARE_H
#define TAVROLIN_COMPARE_H

#include <stdint.h>
#include <string.h>
#include <Rconfig.h>  // WORDS_BIGENDIAN
#include <Rinternals.h>

namespace tavrolin {

inline unsigned fold_byte(unsigned char c) {
  return (unsigned)(c - 'A') < 26u ? c + ('a' - 'A') : c;
}

// Negative, zero or positive as `a` sorts before, equal to or after `b`.
inline int name_cmp(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)a;
  const unsigned char *y = (const unsigned char *)b;
  for (;; ++x, ++y) {
    unsigned cx = fold_byte(*x), cy = fold_byte(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

// A name's first twelve folded bytes, packed so that comparing the packed
// values as integers orders names as name_cmp orders those bytes. Padding is
// zero, which sorts below every byte a name can hold, so a shorter name still
// sorts first. When the packed values of two names are equal and the last
// packed byte is zero, both names ended inside the twelve bytes and are equal;
// otherwise both go on and the rest of their text decides.
struct Prefix {
  uint64_t head;  // bytes 0 .. 7
  uint32_t tail;  // bytes 8 .. 11
};

const int kHeadBytes = 8;     // Prefix::head
const int kPrefixBytes = 12;  // head and tail

// 'A'..'Z' folded in all eight bytes of a word at once. Each byte is taken
// without its top bit, so adding to it never carries into the next byte; a
// byte is upper case when it is at least 'A', not above 'Z' and had no top
// bit, and then gains 0x20.
inline uint64_t fold_word(uint64_t w) {
  const uint64_t low7 = 0x7f7f7f7f7f7f7f7full, top = 0x8080808080808080ull;
  uint64_t h = w & low7;
  uint64_t from_a = h + 0x3f3f3f3f3f3f3f3full;  // top bit set when h >= 'A'
  uint64_t past_z = h + 0x2525252525252525ull;  // top bit set when h > 'Z'
  return w | (((from_a & ~past_z & ~w) & top) >> 2);
}

// Words are read from memory and compared as integers, so the byte order
// must be known for certain: a wrong guess would not fail to build, it would
// sort wrongly. R's configure defines WORDS_BIGENDIAN on big-endian machines;
// the compiler's own macro must agree with it.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(WORDS_BIGENDIAN)
#define TAVROLIN_LITTLE_ENDIAN 1
#elif defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ && defined(WORDS_BIGENDIAN)
#define TAVROLIN_LITTLE_ENDIAN 0
#else
#error "tavrolin needs to know the byte order: __BYTE_ORDER__ is missing, or disagrees with R's WORDS_BIGENDIAN"
#endif

// Four bytes read from memory, the first one most significant, so that the
// values compare as their bytes do.
inline uint64_t first_byte_high32(const char *s) {
  uint32_t w;
  memcpy(&w, s, 4);
#if TAVROLIN_LITTLE_ENDIAN
  w = __builtin_bswap32(w);
#endif
  return w;
}

// The bytes s[0 .. m - 1], m <= 8, as one word, the first most significant,
// zero past them. Nothing past them is read: four bytes or more are read as
// two four-byte pieces, the second ending at s + m, which overlap when m is
// less than eight; names differ in length at random, and one path for all
// of those lengths spares a branch that would be mispredicted. Fewer bytes
// are read one by one.
inline uint64_t first_bytes_high(const char *s, int m) {
  if (m >= 4) return (first_byte_high32(s) << 32) | (first_byte_high32(s + m - 4) << (8 * (8 - m)));
  uint64_t w = 0;
  for (int i = 0; i < m; ++i) w |= (uint64_t)(unsigned char)s[i] << (56 - 8 * i);
  return w;
}

// Prefix::head of a name of `len` bytes: its first eight bytes, folded.
inline uint64_t folded_head(const char *s, int len) {
  return fold_word(first_bytes_high(s, len < kHeadBytes ? len : kHeadBytes));
}

// Prefix::tail of a name of `len` bytes.
inline uint32_t folded_tail(const char *s, int len) {
  uint32_t t = 0;
  if (len >= kPrefixBytes) {
    t = (uint32_t)fold_word(first_byte_high32(s + kHeadBytes));
  } else if (len > kHeadBytes) {
    for (int i = kHeadBytes; i < len; ++i) t = (t << 8) | fold_byte((unsigned char)s[i]);
    t <<= 8 * (kPrefixBytes - len);
  }
  return t;
}

// The Prefix of a name of `len` bytes.
inline Prefix fold_prefix(const char *s, int len) {
  return Prefix{folded_head(s, len), folded_tail(s, len)};
}

// A hash of a name's folded text, from the Prefix of the name (head, tail)
// and its text and length: names that compare equal have the same length and
// the same folded bytes, so they hash alike. The rest beyond the prefix is
// folded a word at a time, the last word ending where the name ends (it may
// overlap the word before), so nothing past the name is read and no byte is
// taken alone. The top bits are the best mixed: take a table slot from them.
inline uint64_t folded_hash(uint64_t head, uint32_t tail, const char *s, int len) {
  // The head is mixed before the tail and length join it, so that bytes of
  // the two cannot cancel out.
  uint64_t h = head * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 31) ^ ((uint64_t)tail << 32 | (uint32_t)len)) * 0xFF51AFD7ED558CCDull;
  if (len > kPrefixBytes) {
    uint64_t w;
    for (int i = kPrefixBytes; i + kHeadBytes < len; i += kHeadBytes) {
      memcpy(&w, s + i, kHeadBytes);
      h = (h ^ (h >> 29) ^ fold_word(w)) * 0xC4CEB9FE1A85EC53ull;
    }
    memcpy(&w, s + len - kHeadBytes, kHeadBytes);
    h = (h ^ (h >> 29) ^ fold_word(w)) * 0xC4CEB9FE1A85EC53ull;
  }
  return (h ^ (h >> 32)) * 0x9E3779B97F4A7C15ull;
}

// Whether a name of `len` bytes and text `s`, whose Prefix is `p`, and the
// name `b` (Prefix `pb`, length `lb`) are equal names: the same length and
// the same folded bytes.
inline bool same_name(Prefix p, const char *s, int len, Prefix pb, SEXP b, int lb) {
  if (p.head != pb.head || p.tail != pb.tail || len != lb) return false;
  return len <= kPrefixBytes || name_cmp(s + kPrefixBytes, CHAR(b) + kPrefixBytes) == 0;
}

// A hash of a CHARSXP's address. R keeps one CHARSXP per distinct string,
// so equal strings can be found by pointer before their text is read.
inline uint64_t pointer_hash(SEXP c) {
  return ((uint64_t)(uintptr_t)c >> 4) * 0x9E3779B97F4A7C15ull;
}

// The pointer table of the library: open addressing over CHARSXP addresses
// in 2^bits slots, used by the sort (a slot holds the first index of a
// string), the label groups and the matching by classes (a slot holds an
// entry of theirs). A string's first slot comes from the top bits of its
// hash; from there the slots are tried in turn.
inline unsigned pointer_slot(SEXP c, int bits) {
  return (unsigned)(pointer_hash(c) >> (64 - bits));
}

// The first slot from c's on that is free or holds c, as free(s) and
// holds(s) say; free(s) is asked first, so holds(s) may read what the slot
// names. Every table keeps at least half of its slots free, so the walk is
// short.
template <class Free, class Holds>
inline unsigned probe_pointer(SEXP c, int bits, const Free &free, const Holds &holds) {
  const unsigned mask = (unsigned)((1ull << bits) - 1);
  unsigned s = pointer_slot(c, bits);
  while (!free(s) && !holds(s)) s = (s + 1) & mask;
  return s;
}

// A slot of a pointer table that holds, for each string, a number.
struct NameSlot {
  SEXP ptr;
  int value;
  int unused;
};

// Asks for the memory of a CHARSXP: its header and the line after it, where
// the text of a name may start or go on.
inline void prefetch_text(SEXP c) {
  __builtin_prefetch((const char *)c);
  __builtin_prefetch((const char *)c + 64);
}

// A CHARSXP holds no NUL, and its length is its number of bytes.
inline uint64_t head_of(SEXP c) { return folded_head(CHAR(c), LENGTH(c)); }

// The sign that two heads decide; *more is set when they are equal and both
// names go on past them, so that the rest of their text decides (equal heads
// whose last byte is zero belong to names that both ended within the head).
inline int head_sign(uint64_t ha, uint64_t hb, bool *more) {
  *more = false;
  if (ha != hb) return ha < hb ? -1 : 1;
  *more = (ha & 0xff) != 0;
  return 0;
}

// name_cmp of the name `a`, whose head is `ha`, against the text `b`, whose
// head is `hb`. The heads decide nearly always; the text of `a` is looked up
// only when they tie.
inline int head_cmp(uint64_t ha, SEXP a, uint64_t hb, const char *b) {
  bool more;
  int c = head_sign(ha, hb, &more);
  return more ? name_cmp(CHAR(a) + kHeadBytes, b + kHeadBytes) : c;
}

// The sign that two packed prefixes decide; *more is set when they are equal
// and both names go on, so that the rest of their text decides. Differences
// in the prefix decide nearly every comparison, and the sign is computed
// without a branch, which would be unpredictable.
inline int prefix_sign(uint64_t ha, uint32_t ta, uint64_t hb, uint32_t tb, bool *more) {
  *more = false;
  if (ha != hb) return (ha > hb) - (ha < hb);
  if (ta != tb) return (ta > tb) - (ta < tb);
  *more = (ta & 0xff) != 0;
  return 0;
}

// A name as the sort moves it: its packed prefix and its index in the
// vector, which leads to its full text when the prefixes tie.
struct NameRec {
  uint64_t head;
  uint32_t tail;
  int id;
};

inline NameRec name_rec(const char *s, int len, int id) {
  Prefix p = fold_prefix(s, len);
  return NameRec{p.head, p.tail, id};
}

// Two records as names, text(r) giving the whole text of the name of record
// r: the packed prefixes decide nearly always, and the text past them is
// read only when they tie. Where the names share their first `off` folded
// bytes, records may hold the prefixes of the bytes after them (see Skip
// in records.h), and their text is compared from there.
template <class TextOf>
inline int rec_cmp(const NameRec &a, const NameRec &b, const TextOf &text, int off = 0) {
  bool more;
  int c = prefix_sign(a.head, a.tail, b.head, b.tail, &more);
  return more ? name_cmp(text(a) + off + kPrefixBytes, text(b) + off + kPrefixBytes) : c;
}

struct RecCmp {
  const SEXP *p;  // the strings of the vector
  int off = 0;    // the bytes that every name shares, past which records are made
  int operator()(const NameRec &a, const NameRec &b) const {
    return rec_cmp(a, b, [this](const NameRec &r) { return CHAR(p[r.id]); }, off);
  }
  SEXP str(const NameRec &r) const { return p[r.id]; }
  RecCmp at(int past) const { return RecCmp{p, past}; }
};

// Two integers, for the merge sort.
struct IntCmp {
  int operator()(int a, int b) const { return (a > b) - (a < b); }
};

// Element a of a character vector against element b, for the exported
// building blocks.
struct TextCmp {
  const SEXP *p;
  int operator()(int a, int b) const { return name_cmp(CHAR(p[a]), CHAR(p[b])); }
};

// Stable merge of two ordered runs into `out`: on a tie the left entry goes
// first, which is what makes the sort stable. The choice is made by selecting
// a pointer rather than by branching, as the branch would be unpredictable.
template <class T, class Cmp>
void merge_runs(const Cmp &cmp, T *out, const T *left, int n_left, const T *right,
                int n_right) {
  int i = 0, j = 0, o = 0;
  while (i < n_left && j < n_right) {
    bool take_right = cmp(left[i], right[j]) > 0;
    out[o++] = *(take_right ? &right[j] : &left[i]);
    j += take_right;
    i += !take_right;
  }
  while (i < n_left) out[o++] = left[i++];
  while (j < n_right) out[o++] = right[j++];
}

namespace detail {

// Stretches this short are sorted by straight insertion, which is stable.
const int kInsertion = 12;

template <class T, class Cmp>
void insertion_sort(const Cmp &cmp, T *a, int n) {
  for (int i = 1; i < n; ++i) {
    T v = a[i];
    int j = i;
    for (; j > 0 && cmp(a[j - 1], v) > 0; --j) a[j] = a[j - 1];
    a[j] = v;
  }
}

// On entry a[0 .. n-1] and b[0 .. n-1] hold the same entries; on return a
// holds them sorted and b is scratch. The halves are sorted into b and merged
// back into a, so nothing is copied back after a merge.
template <class T, class Cmp>
void sort_with(const Cmp &cmp, T *a, T *b, int n) {
  if (n <= kInsertion) {
    insertion_sort(cmp, a, n);
    return;
  }
  int n_left = (n - 1) / 2 + 1;
  sort_with(cmp, b, a, n_left);
  sort_with(cmp, b + n_left, a + n_left, n - n_left);
  // Runs that are already in order need no merge: common in sorted input.
  if (cmp(b[n_left - 1], b[n_left]) <= 0)
    memcpy(a, b, sizeof(T) * (size_t)n);
  else
    merge_runs(cmp, a, b, n_left, b + n_left, n - n_left);
  // A large stretch takes a while; let R handle an interrupt (nothing here
  // needs cleaning up if R jumps out).
  if (n >= (1 << 16)) R_CheckUserInterrupt();
}

// Sorts a[0 .. n-1] in place with scratch for its left half only: each
// merge copies the left run out and merges it with the right run back into
// a, writing only where entries have already been taken.
template <class T, class Cmp>
void sort_in_place(const Cmp &cmp, T *a, T *half, int n) {
  if (n <= kInsertion) {
    insertion_sort(cmp, a, n);
    return;
  }
  int n_left = (n - 1) / 2 + 1;
  sort_in_place(cmp, a, half, n_left);
  sort_in_place(cmp, a + n_left, half, n - n_left);
  if (cmp(a[n_left - 1], a[n_left]) > 0) {
    memcpy(half, a, sizeof(T) * (size_t)n_left);
    merge_runs(cmp, a, half, n_left, a + n_left, n - n_left);
  }
  if (n >= (1 << 16)) R_CheckUserInterrupt();
}

}  // namespace detail

// Stable top-down merge sort of a[0 .. n-1]; `tmp` is one scratch buffer of
// n entries for the whole sort. The left half is the larger by one when n is
// odd.
template <class T, class Cmp>
void merge_sort(const Cmp &cmp, T *a, T *tmp, int n) {
  if (n < 2) return;
  memcpy(tmp, a, sizeof(T) * (size_t)n);
  detail::sort_with(cmp, a, tmp, n);
}

// The same sort with scratch of only (n + 1) / 2 entries, for when memory
// counts more than the copying of each left run.
template <class T, class Cmp>
void merge_sort_half(const Cmp &cmp, T *a, T *half, int n) {
  if (n < 2) return;
  detail::sort_in_place(cmp, a, half, n);
}

}  // namespace tavrolin

#endif
