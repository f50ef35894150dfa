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

// The first eight folded bytes of a name, packed so that comparing two packed
// values as integers orders them as name_cmp orders those bytes. Padding is
// zero, which sorts below every byte a name can hold, so a shorter name still
// sorts first. When two packed values are equal and the last byte is zero,
// both names ended inside the eight bytes and are equal; otherwise both are at
// least eight bytes long and the rest decides.
inline uint64_t fold_prefix(const char *s) {
  uint64_t k = 0;
  int i = 0;
  for (; i < 8 && s[i]; ++i) k = (k << 8) | fold_byte((unsigned char)s[i]);
  return k << (8 * (8 - i));
}

inline int prefixed_cmp(uint64_t ka, const char *a, uint64_t kb, const char *b) {
  if (ka != kb) return ka < kb ? -1 : 1;
  if ((ka & 0xff) == 0) return 0;
  return name_cmp(a + 8, b + 8);
}

// Comparators over indices, for the merge sort below.
struct TextCmp {  // element a of a character vector against element b
  const SEXP *p;
  int operator()(int a, int b) const { return name_cmp(CHAR(p[a]), CHAR(p[b])); }
};

struct StrCmp {  // text pointers read once beforehand
  const char *const *s;
  int operator()(int a, int b) const { return name_cmp(s[a], s[b]); }
};

struct PrefixCmp {  // packed prefixes first, the text only on a tie
  const uint64_t *key;
  const char *const *s;
  int operator()(int a, int b) const { return prefixed_cmp(key[a], s[a], key[b], s[b]); }
};

// Stable merge of two ordered runs into `out`: on a tie the left entry goes
// first, which is what makes the sort stable.
template <class Cmp>
void merge_runs(const Cmp &cmp, int *out, const int *left, int n_left,
                const int *right, int n_right) {
  int i = 0, j = 0, o = 0;
  while (i < n_left && j < n_right) {
    if (cmp(left[i], right[j]) > 0)
      out[o++] = right[j++];
    else
      out[o++] = left[i++];
  }
  while (i < n_left) out[o++] = left[i++];
  while (j < n_right) out[o++] = right[j++];
}

// Top-down merge sort of a[0 .. n-1] with one scratch buffer `tmp` of n
// entries for the whole sort. The left half is the larger by one when n is
// odd. Sorting a large stretch takes seconds, so big merges give R a chance to
// handle an interrupt (nothing here needs cleaning up if R jumps out).
template <class Cmp>
void merge_sort(const Cmp &cmp, int *a, int *tmp, int n) {
  if (n < 2) return;
  int n_left = (n - 1) / 2 + 1;
  merge_sort(cmp, a, tmp, n_left);
  merge_sort(cmp, a + n_left, tmp, n - n_left);
  // Runs that are already in order need no merge: common in sorted input.
  if (cmp(a[n_left - 1], a[n_left]) <= 0) return;
  merge_runs(cmp, tmp, a, n_left, a + n_left, n - n_left);
  memcpy(a, tmp, sizeof(int) * (size_t)n);
  if (n >= (1 << 16)) R_CheckUserInterrupt();
}

// Writes the stable order of the first n elements of the character vector x
// into out[0 .. n-1]. All scratch comes from R_alloc.
void order_strings(SEXP x, int n, int *out);

}  // namespace tavrolin

#endif
