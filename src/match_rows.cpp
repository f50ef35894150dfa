// The rows of a matching made into what R receives: the matrix of
// get_row_indices2() (element, position, and the key when asked for), or
// the table of match_table(), a data frame of one row per match:
//   set        the element's name in `name_lists` (its label where the list
//              has no names)
//   name       the name matched, as the element spells it
//   key        the key, as taken as character
//   element, index, key_index
//              zero-based: the element, the place of the name in it (its
//              index, not its position in the order), the key
// Rows come in element order, and within an element in the order in which
// they were found (key order). Each element's rows were gathered by the way
// that matched it, in chunks (match_rows.h), or found through a kept
// index's runs, across elements; here they are put in place by counting.
#include <limits.h>
#include <string.h>

#include "match_rows.h"

namespace tavrolin {

namespace {

// Rows from .. from + n - 1 of those gathered, copied to `to`; start[c] is
// the first row of chunk c. All chunks but the last are full.
void copy_rows(const Rows &r, int *const *chunk, const long long *start, long long from, int n,
               int *to) {
  int lo = 0, hi = r.chunks - 1;  // the chunk of row `from`
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (start[mid] <= from)
      lo = mid;
    else
      hi = mid - 1;
  }
  for (int c = lo; n > 0; ++c) {
    int at = (int)(from - start[c]);
    int take = r.size[c] - at < n ? r.size[c] - at : n;
    const int *from_chunk = chunk[c] + at;
    if (take < 16) {
      // An element's few rows: a call of memcpy costs more than they do.
      for (int i = 0; i < take; ++i) to[i] = from_chunk[i];
    } else {
      memcpy(to, from_chunk, sizeof(int) * (size_t)take);
    }
    to += take;
    from += take;
    n -= take;
  }
}

// Where each chunk's rows start among all rows gathered.
void chunk_starts(const Rows &r, long long *start) {
  long long sum = 0;
  for (int c = 0; c < r.chunks; ++c) {
    start[c] = sum;
    sum += r.size[c];
  }
}
const char *const kTableColumns[] = {"set", "name", "key", "element", "index", "key_index"};
enum Column { kSet, kName, kKey, kElement, kIndex, kKeyIndex, kColumns };

}  // namespace

// The table's columns, of `nrow` rows, as a data frame; its integer columns
// are where the rows go, as the matrix's columns are.
SEXP table_of(int nrow) {
  SEXP res = PROTECT(Rf_allocVector(VECSXP, kColumns));
  for (int c = 0; c < kColumns; ++c)
    SET_VECTOR_ELT(res, c, Rf_allocVector(c < kElement ? STRSXP : INTSXP, nrow));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, kColumns));
  for (int c = 0; c < kColumns; ++c) SET_STRING_ELT(names, c, Rf_mkChar(kTableColumns[c]));
  Rf_setAttrib(res, R_NamesSymbol, names);
  // Row names as R keeps them compactly, c(NA, -nrow): 1 .. nrow.
  SEXP row_names = PROTECT(Rf_allocVector(INTSXP, 2));
  INTEGER(row_names)[0] = NA_INTEGER;
  INTEGER(row_names)[1] = -nrow;
  Rf_setAttrib(res, R_RowNamesSymbol, row_names);
  Rf_setAttrib(res, R_ClassSymbol, PROTECT(Rf_mkString("data.frame")));
  UNPROTECT(4);
  return res;
}

namespace {

// The table's columns of text and indices, from the element, position (or,
// without orders, index) and key of each row, in place: a position becomes
// the index that the element's order holds there. The rows' places in their
// elements' orders and names, and the strings there, lie all over R's heap;
// each pass asks for them kAhead rows ahead, and for the string that a row
// puts in a column (whose header SET_STRING_ELT writes) half as far, so that
// the waits overlap.
void fill_table(const Matching &m, SEXP res, int nrow) {
  const int kAhead = 128;
  const int L = m.L;
  const int *elem = INTEGER(VECTOR_ELT(res, kElement));
  int *index = INTEGER(VECTOR_ELT(res, kIndex));
  const int *key = INTEGER(VECTOR_ELT(res, kKeyIndex));
  const SEXP **names = heap_array<const SEXP *>(m.heap, L);
  for (int j = 0; j < L; ++j) names[j] = STRING_PTR_RO(VECTOR_ELT(m.name_lists, j));
  if (!m.no_orders) {
    const int **ord = heap_array<const int *>(m.heap, L);
    for (int j = 0; j < L; ++j) ord[j] = INTEGER(VECTOR_ELT(m.orders, j));
    for (int o = 0; o < nrow; ++o) {
      if (o + kAhead < nrow) __builtin_prefetch(&ord[elem[o + kAhead]][index[o + kAhead]]);
      index[o] = ord[elem[o]][index[o]];
      poll_every(o);
    }
    heap_give(m.heap, ord);
  }
  SEXP name = VECTOR_ELT(res, kName);
  for (int o = 0; o < nrow; ++o) {
    if (o + kAhead < nrow) __builtin_prefetch(&names[elem[o + kAhead]][index[o + kAhead]]);
    if (o + kAhead / 2 < nrow) __builtin_prefetch(names[elem[o + kAhead / 2]][index[o + kAhead / 2]], 1);
    SET_STRING_ELT(name, o, names[elem[o]][index[o]]);
    poll_every(o);
  }
  heap_give(m.heap, names);
  SEXP set = VECTOR_ELT(res, kSet);
  if (TYPEOF(m.set_names) != STRSXP) {
    for (int o = 0; o < nrow; ++o) SET_STRING_ELT(set, o, NA_STRING);
  } else {
    const SEXP *set_name = STRING_PTR_RO(m.set_names);
    for (int o = 0; o < nrow; ++o) {
      const int j = m.set_one ? 0 : elem[o];
      if (o + kAhead < nrow && !m.set_one) __builtin_prefetch(set_name[elem[o + kAhead]], 1);
      SET_STRING_ELT(set, o, set_name[j]);
      poll_every(o);
    }
  }
  SEXP key_text = VECTOR_ELT(res, kKey);
  for (int o = 0; o < nrow; ++o) {
    if (o + kAhead < nrow) __builtin_prefetch(m.key[key[o + kAhead]], 1);
    SET_STRING_ELT(key_text, o, m.key[key[o]]);
    poll_every(o);
  }
}

}  // namespace

void make_result(Matching *m, const RunRows *runs) {
  // whether each key is found, or each element's count, is the result
  // already
  if (m->answer == kFoundAnswer || m->answer == kCountsAnswer) return;
  const int L = m->L;
  const long long by_runs = runs ? runs->count : 0;
  const long long total = m->rows.total + by_runs;
  if (total >= INT_MAX / 2)
    Rf_error("the matching has more rows than an R matrix of two columns can hold");
  if (total == 0 && !m->table) return;
  const int nrow = (int)total;
  // Where each element's rows start: its rows by ranks or by way of the
  // chunks, and its rows by runs.
  int *at = heap_array<int>(m->heap, (size_t)L + 1);
  memset(at, 0, sizeof(int) * ((size_t)L + 1));
  for (long long t = 0; t < by_runs; ++t) ++at[(runs->row[t] >> 32) + 1];
  for (int j = 0; j < L; ++j) at[j + 1] += at[j] + m->per_list[j];
  int *col, *pos, *key;
  SEXP res;
  if (m->table) {
    res = table_of(nrow);
    SET_VECTOR_ELT(m->made, 0, res);
    col = INTEGER(VECTOR_ELT(res, kElement));
    pos = INTEGER(VECTOR_ELT(res, kIndex));
    key = INTEGER(VECTOR_ELT(res, kKeyIndex));
  } else {
    res = Rf_allocMatrix(INTSXP, nrow, m->rows.keyed ? 3 : 2);
    SET_VECTOR_ELT(m->made, 0, res);
    col = INTEGER(res);
    pos = col + nrow;
    key = m->rows.keyed ? col + 2 * (size_t)nrow : nullptr;
  }
  for (int j = 0; j < L; ++j)
    for (int o = at[j]; o < at[j + 1]; ++o) col[o] = j;
  long long start[64];
  chunk_starts(m->rows, start);
  for (int j = 0; j < L; ++j) {
    if (m->per_list[j] == 0) continue;
    copy_rows(m->rows, m->rows.chunk, start, m->row_at[j], m->per_list[j], pos + at[j]);
    if (key) copy_rows(m->rows, m->rows.key_chunk, start, m->row_at[j], m->per_list[j], key + at[j]);
  }
  // An element's rows are from the chunks or by runs, never both.
  if (by_runs > 0) {
    int *next = heap_array<int>(m->heap, (size_t)L);
    memcpy(next, at, sizeof(int) * (size_t)L);
    for (long long t = 0; t < by_runs; ++t) {
      const int to = next[runs->row[t] >> 32]++;
      pos[to] = (int)(uint32_t)runs->row[t];
      if (key) key[to] = runs->key[t];
      poll_every(t);
    }
    heap_give(m->heap, next);
  }
  if (m->table) fill_table(*m, res, nrow);
}

}  // namespace tavrolin
