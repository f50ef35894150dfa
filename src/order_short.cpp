// The sort of a short vector, of at most kSmall names (order.h): by the
// folded heads of its names, with their text pointers on the stack.
#include "order.h"

namespace tavrolin {

namespace {

// A short vector is sorted by the folded heads of its names, which decide
// nearly every comparison as one integer comparison; the text beyond the head
// is read only when two heads tie.
struct HeadRec {
  uint64_t head;
  int id;
};

struct HeadCmp {
  const char *const *text;
  int operator()(const HeadRec &a, const HeadRec &b) const {
    bool more;
    int c = head_sign(a.head, b.head, &more);
    return more ? name_cmp(text[a.id] + kHeadBytes, text[b.id] + kHeadBytes) : c;
  }
};

}  // namespace

void order_small(const SEXP *p, int n, int *out) {
  const char *s[kSmall];
  HeadRec rec[kSmall], tmp[kSmall];
  for (int i = 0; i < n; ++i) {
    s[i] = CHAR(p[i]);
    rec[i] = HeadRec{folded_head(s[i], LENGTH(p[i])), i};
  }
  merge_sort(HeadCmp{s}, rec, tmp, n);
  for (int i = 0; i < n; ++i) out[i] = rec[i].id;
}

}  // namespace tavrolin
