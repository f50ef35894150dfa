// The sort of a short vector, of at most kSmall names (order.h): by the
// folded heads of its names, with their text pointers on the stack.
#include "order.h"
#include "records.h"

namespace tavrolin {

namespace {

// A short vector is sorted by the folded heads of its names, which decide
// nearly every comparison as one integer comparison; the text beyond the head
// is read only when two heads tie. Names that all share a start have their
// heads made past it, and their text compared past it.
struct HeadRec {
  uint64_t head;
  int id;
};

struct HeadCmp {
  const char *const *text;
  int past;  // the bytes that every name shares, and that heads skip
  int operator()(const HeadRec &a, const HeadRec &b) const {
    bool more;
    int c = head_sign(a.head, b.head, &more);
    return more ? name_cmp(text[a.id] + past + kHeadBytes, text[b.id] + past + kHeadBytes) : c;
  }
};

}  // namespace

void order_small(const SEXP *p, int n, int *out) {
  const char *s[kSmall];
  int len[kSmall];
  HeadRec rec[kSmall], tmp[kSmall];
  for (int i = 0; i < n; ++i) {
    s[i] = CHAR(p[i]);
    len[i] = LENGTH(p[i]);
  }
  // What every name shares: nearly always nothing after a name or two, and
  // found at the first byte.
  int shared = n > 1 ? len[0] : 0;
  for (int i = 1; i < n && shared > 0; ++i) shared = shared_from(s[0], shared, s[i], len[i], 0);
  for (int i = 0; i < n; ++i) rec[i] = HeadRec{folded_head(s[i] + shared, len[i] - shared), i};
  merge_sort(HeadCmp{s, shared}, rec, tmp, n);
  for (int i = 0; i < n; ++i) out[i] = rec[i].id;
}

}  // namespace tavrolin
