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
  for (int i = 0; i < n; ++i) rec[i] = HeadRec{folded_head(s[i], len[i]), i};
  // Names whose heads are all one, and go on past it, share a start of
  // eight bytes or more: their heads are made again past all that they
  // share. (Nearly always the second name's head differs.)
  int shared = 0;
  int same = 1;
  while (same < n && rec[same].head == rec[0].head) ++same;
  if (n > 1 && same == n && (rec[0].head & 0xff) != 0) {
    shared = len[0];
    for (int i = 1; i < n && shared > kHeadBytes; ++i)
      shared = shared_from(s[0], shared, s[i], len[i], kHeadBytes);
    for (int i = 0; i < n; ++i) rec[i].head = folded_head(s[i] + shared, len[i] - shared);
  }
  merge_sort(HeadCmp{s, shared}, rec, tmp, n);
  for (int i = 0; i < n; ++i) out[i] = rec[i].id;
}

}  // namespace tavrolin
