// The radix passes over name records' packed prefixes, which the sort by
// hashing, the sort by runs and the matching's keys share (records.h).
#include "records.h"

#include <string.h>

namespace tavrolin {

namespace {

// A least-significant-digit radix sort of the records by bits Lo .. Hi - 1
// of their packed prefixes (by default all of them), Bits at a time; passes
// in which every record has the same digit are skipped. Returns whichever of
// the two arrays holds the result.
template <int Bits, int Lo = 0, int Hi = 8 * kPrefixBytes>
NameRec *radix_passes(NameRec *from, NameRec *to, int n) {
  const int kDigits = (Hi - Lo + Bits - 1) / Bits, kBuckets = 1 << Bits;
  int count[kDigits][kBuckets];
  memset(count, 0, sizeof count);
  // The digits of a record are counted in one unrolled run, each digit's
  // place known when compiled, which saves 3 to 5% of a sort of gene-like
  // names and 9 to 13% of one of distinct names.
  for (int i = 0; i < n; ++i) {
#pragma GCC unroll 16
    for (int d = 0; d < kDigits; ++d) ++count[d][prefix_digit<Bits>(from[i], Lo + d * Bits)];
  }
  for (int d = 0; d < kDigits; ++d) {
    int *c = count[d];
    if (c[prefix_digit<Bits>(from[0], Lo + d * Bits)] == n) continue;
    int sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      int m = c[b];
      c[b] = sum;
      sum += m;
    }
    for (int i = 0; i < n; ++i) to[c[prefix_digit<Bits>(from[i], Lo + d * Bits)]++] = from[i];
    NameRec *t = from;
    from = to;
    to = t;
    // A pass over millions of records takes a while; let R handle an
    // interrupt between passes (nothing here needs cleaning up).
    if (n >= (1 << 18)) R_CheckUserInterrupt();
  }
  return from;
}

// From kWideLeast to kWideMost records, which stay in cache, a pass
// takes eleven bits, which makes nine passes instead of twelve: the counts of
// a pass no longer fit in the first level of cache, but that costs less than
// the three passes saved. Fewer records take a byte a pass, as the counts
// would outweigh the records; for more, the wider passes gained nothing when
// measured, and their writes go to eight times as many places.
const int kWideLeast = 8192;
const int kWideMost = 1 << 17;

}  // namespace

void sort_by_prefix(NameRec *rec, NameRec *tmp, int n) {
  // The counts live on the stack (12 or 72 kilobytes), as taken from R they
  // would add to the memory of every sort.
  NameRec *from = n >= kWideLeast && n <= kWideMost ? radix_passes<11>(rec, tmp, n)
                                                    : radix_passes<8>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
}

// Only records too few for passes of eleven bits are sorted by their heads
// first: for more, heads first saves nothing that could be measured.
bool sort_by_head_first(NameRec *rec, NameRec *tmp, int n) {
  int i = 1;
  while (i < n && rec[i].head == rec[0].head) ++i;
  if (n >= kWideLeast || i == n) {
    sort_by_prefix(rec, tmp, n);
    return true;
  }
  NameRec *from = radix_passes<8, 32>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
  return false;
}

void sort_by_tail(NameRec *rec, NameRec *tmp, int n) {
  NameRec *from = radix_passes<8, 0, 32>(rec, tmp, n);
  if (from != rec) memcpy(rec, from, sizeof(NameRec) * (size_t)n);
}

}  // namespace tavrolin
