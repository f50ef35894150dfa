// Case-insensitive stable sort orders of name vectors.
#include <string.h>

#include "args.h"
#include "compare.h"
#include "tavrolin.h"

namespace tavrolin {

namespace {

// Below this length a vector is sorted directly, with its text pointers on the
// stack.
const int kSmall = 64;
// How far ahead the loops over a vector ask for memory they will touch: the
// strings of a long vector lie all over R's heap, and waiting for each one in
// turn is most of the cost of a sort.
const int kAhead = 16;

inline void poll_interrupt(int i) {
  if ((i & 0xFFFFF) == 0xFFFFF) R_CheckUserInterrupt();
}

inline void prefetch_text(SEXP c) {
  __builtin_prefetch((const char *)c);
  __builtin_prefetch((const char *)c + 64);
}

// Slot of a CHARSXP pointer in a table of 2^(64 - shift) slots.
inline unsigned pointer_slot(SEXP c, int shift) {
  uint64_t h = (uint64_t)(uintptr_t)c;
  return (unsigned)(((h >> 4) * 0x9E3779B97F4A7C15ull) >> shift);
}

int table_bits(long long want) {
  int bits = 6;
  while ((1LL << bits) < want) ++bits;
  return bits;
}

int *empty_table(int bits) {
  size_t size = (size_t)1 << bits;
  int *table = (int *)R_alloc(size, sizeof(int));
  memset(table, 0xff, sizeof(int) * size);
  return table;
}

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

// Equal strings share one CHARSXP in R's string cache, so the distinct
// strings can be found by pointer, and gene-like data repeats each name
// several times. Only the distinct strings go through the merge sort; those
// that compare equal (case variants, or the same bytes in another declared
// encoding) then form one class, and a counting pass over the vector in index
// order places every index in its class. The counting pass visits indices in
// ascending order, so equal names keep ascending index order.
void order_distinct(const SEXP *p, int n, int *out) {
  // Number the distinct pointers in order of first appearance: a slot holds
  // the number of a distinct pointer, and ptr[] the pointer of each number.
  // ptr[] is much smaller than the vector, so checking a slot touches little
  // memory; it grows by doubling, as the number of distinct strings is not
  // known beforehand. Until the last pass writes the order, `out` holds the
  // count of each distinct string.
  const int bits = table_bits((long long)n + n / 2);
  const unsigned mask = (unsigned)((1ull << bits) - 1);
  const int shift = 64 - bits;
  int *table = empty_table(bits);
  int *id = (int *)R_alloc(n, sizeof(int));
  int cap = n / 2 > kSmall ? n / 2 : kSmall;
  SEXP *ptr = (SEXP *)R_alloc(cap, sizeof(SEXP));
  int nd = 0;
  for (int i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&table[pointer_slot(p[i + kAhead], shift)]);
    SEXP c = p[i];
    for (unsigned s = pointer_slot(c, shift);; s = (s + 1) & mask) {
      int d = table[s];
      if (d < 0) {
        if (nd == cap) {
          cap = cap > n / 2 ? n : 2 * cap;
          SEXP *grown = (SEXP *)R_alloc(cap, sizeof(SEXP));
          memcpy(grown, ptr, sizeof(SEXP) * (size_t)nd);
          ptr = grown;
        }
        table[s] = nd;
        ptr[nd] = c;
        out[nd] = 1;
        id[i] = nd++;
        break;
      }
      if (ptr[d] == c) {
        id[i] = d;
        ++out[d];
        break;
      }
    }
    poll_interrupt(i);
  }

  // Text and packed prefix of each distinct string; the text pointers take
  // the place of the CHARSXP pointers.
  const char **text = (const char **)ptr;
  NameRec *rec = (NameRec *)R_alloc(nd, sizeof(NameRec));
  for (int d = 0; d < nd; ++d) {
    if (d + kAhead < nd) prefetch_text(ptr[d + kAhead]);
    SEXP c = ptr[d];  // text[d] takes its place
    text[d] = CHAR(c);
    rec[d] = name_rec(text[d], LENGTH(c), d);
  }

  // The table is no longer needed; its memory serves as the merge scratch
  // when it is large enough.
  NameRec *scratch = ((size_t)sizeof(int) << bits) >= sizeof(NameRec) * (size_t)nd
                         ? (NameRec *)table
                         : (NameRec *)R_alloc(nd, sizeof(NameRec));
  RecCmp cmp{text};
  merge_sort(cmp, rec, scratch, nd);

  // Classes of equal strings in sorted order, each with the place where its
  // next index goes; both live in the merge scratch, free again now.
  int *cls = (int *)scratch;
  int *next = cls + nd;
  int nc = -1, total = 0;
  for (int r = 0; r < nd; ++r) {
    if (r == 0 || cmp(rec[r - 1], rec[r]) != 0) next[++nc] = total;
    cls[rec[r].id] = nc;
    total += out[rec[r].id];
  }
  for (int i = 0; i < n; ++i) {
    out[next[cls[id[i]]]++] = i;
    poll_interrupt(i);
  }
}

}  // namespace

void order_strings(SEXP x, int n, int *out) {
  if (n == 0) return;
  const SEXP *p = STRING_PTR_RO(x);
  if (n <= kSmall)
    order_small(p, n, out);
  else
    order_distinct(p, n, out);
}

// Lists of many short vectors spend most of their time waiting for the
// strings of each vector; asking for the next vector's strings while this one
// is sorted hides most of that wait. ALTREP vectors are left alone, as getting
// at their strings may allocate.
void prefetch_short(SEXP x) {
  if (TYPEOF(x) != STRSXP || ALTREP(x) || XLENGTH(x) > kSmall) return;
  const SEXP *p = STRING_PTR_RO(x);
  for (R_xlen_t i = 0, n = XLENGTH(x); i < n; ++i) prefetch_text(p[i]);
}

}  // namespace tavrolin

using namespace tavrolin;

void metan_merge(SEXP names, int *out, int *left, int n_left, int *right, int n_right) {
  merge_runs(TextCmp{STRING_PTR_RO(names)}, out, left, n_left, right, n_right);
}

void metan_mergesort(SEXP names, int *index, int lo, int hi) {
  if (hi <= lo) return;
  int n = hi - lo + 1;
  int *tmp = (int *)R_alloc(n, sizeof(int));
  merge_sort(TextCmp{STRING_PTR_RO(names)}, index + lo, tmp, n);
}

SEXP sort_newname_list(SEXP names) {
  SEXP x = PROTECT(as_names(names, arg("names")));
  int n = LENGTH(x);
  SEXP res = PROTECT(Rf_allocVector(INTSXP, n));
  order_strings(x, n, INTEGER(res));
  UNPROTECT(2);
  return res;
}

// Each order goes into the result list as soon as it is allocated, so the
// list protects it: the protection stack does not grow with the number of
// elements. Scratch of one element is given back before the next one.
SEXP sort_name_lists(SEXP name_lists) {
  int L = need_list(name_lists, arg("name_lists"));
  SEXP res = PROTECT(Rf_allocVector(VECSXP, L));
  for (int i = 0; i < L; ++i) {
    // Two vectors ahead, the vector itself; one ahead, its strings.
    if (i + 2 < L) {
      const char *v = (const char *)VECTOR_ELT(name_lists, i + 2);
      for (int line = 0; line < 3; ++line) __builtin_prefetch(v + 64 * line);
    }
    if (i + 1 < L) prefetch_short(VECTOR_ELT(name_lists, i + 1));
    SEXP x = PROTECT(as_names(VECTOR_ELT(name_lists, i), arg_elt("name_lists", i)));
    int m = LENGTH(x);
    SEXP o = Rf_allocVector(INTSXP, m);
    SET_VECTOR_ELT(res, i, o);
    void *mark = vmaxget();
    order_strings(x, m, INTEGER(o));
    vmaxset(mark);
    UNPROTECT(1);
  }
  UNPROTECT(1);
  return res;
}
