// Runs the module's sorts and searches on generated names and compares every
// result with a reference written here from the comparison's rule alone:
// fold 'A'..'Z' to 'a'..'z', compare unsigned bytes, a proper prefix first;
// std::stable_sort for the order, the plain binary search for the hits.
// Prints "N passed, N failed" and exits non-zero when anything failed.
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../src/tavrolin.h"
#include "mini_r.h"

namespace {

uint64_t rng_state = 88172645463325252ull;
uint32_t rnd(uint32_t n) {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return (uint32_t)(rng_state % n);
}

int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int ref_cmp(const std::string &a, const std::string &b) {
  for (size_t i = 0;; ++i) {
    int x = i < a.size() ? fold((unsigned char)a[i]) : -1;
    int y = i < b.size() ? fold((unsigned char)b[i]) : -1;
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

std::vector<int> ref_order(const std::vector<std::string> &x) {
  std::vector<int> o(x.size());
  for (size_t i = 0; i < o.size(); ++i) o[i] = (int)i;
  std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return ref_cmp(x[a], x[b]) < 0; });
  return o;
}

int ref_search(const std::vector<std::string> &x, const std::vector<int> &o, const std::string &key) {
  int lo = 0, hi = (int)x.size() - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = ref_cmp(key, x[o[mid]]);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1; else lo = mid + 1;
  }
  return -1;
}

const char *const kPrefixes[] = {"ABC", "Tp", "MIR", "LINC", "gene_", "Hist1h", "Slc", "Cd", "abcdefghijkl"};
const char kBytes[] = {'a', 'A', 'z', 'Z', 'm', 'M', '[', '_', '`', '{', '~', '0', '9', ' ', '-',
                       '\x7f', '\x80', '\xc3', '\xa9', '\xe9', '\xff', 'q', 'Q'};

std::string flip_case(std::string s) {
  for (char &c : s)
    if (rnd(3) == 0) {
      if (c >= 'a' && c <= 'z') c -= 32;
      else if (c >= 'A' && c <= 'Z') c += 32;
    }
  return s;
}

std::string make_name(int style) {
  std::string s;
  if (style == 0) {
    s = kPrefixes[rnd(9)] + std::to_string(rnd(300)) + (rnd(4) == 0 ? "-AS1" : "");
  } else if (style == 1) {
    int len = (int)rnd(18);
    for (int i = 0; i < len; ++i) s += kBytes[rnd(sizeof kBytes)];
  } else {
    s = "abcdefghijkl";
    s.resize(8 + rnd(5));  // at most its 12 bytes: R strings hold no NUL
    int tail = (int)rnd(4);
    for (int i = 0; i < tail; ++i) s += kBytes[rnd(sizeof kBytes)];
  }
  return flip_case(s);
}

// n names of one style; `repeats` draws them from n / 5 distinct ones.
std::vector<std::string> make_names(int n, int style, bool repeats) {
  std::vector<std::string> pool, x;
  int d = repeats ? std::max(1, n / 5) : n;
  for (int i = 0; i < d; ++i) pool.push_back(make_name(style));
  for (int i = 0; i < n; ++i) x.push_back(repeats ? flip_case(pool[rnd(d)]) : pool[i]);
  return x;
}

SEXP strings(const std::vector<std::string> &x) {
  std::vector<const char *> p;
  for (auto &s : x) p.push_back(s.c_str());
  return mini_r_strings(p.data(), (int)p.size());
}

std::vector<int> ints(SEXP v) {
  if (TYPEOF(v) == NILSXP) return {};
  return std::vector<int>(INTEGER(v), INTEGER(v) + LENGTH(v));
}

int passed, failed;
void expect(bool ok, const char *what, int n) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    if (failed <= 20) printf("FAILED: %s (n = %d)\n", what, n);
  }
}

// Runs one call of the module, turning an R error into a failure.
template <class F>
bool call(F f, SEXP *out) {
  jmp_buf here;
  mini_r_on_error = &here;
  if (setjmp(here)) {
    printf("R error: %s\n", mini_r_error());
    return false;
  }
  *out = f();
  return mini_r_protected() == 0;
}

void sorts_and_lookups(int n, int style, bool repeats) {
  std::vector<std::string> x = make_names(n, style, repeats);
  SEXP sx = strings(x);
  std::vector<int> ref = ref_order(x);
  SEXP res;
  bool ok = call([&] { return sort_newname_list(sx); }, &res);
  expect(ok && ints(res) == ref, "sort_newname_list", n);
  SEXP so = mini_r_ints(ref.data(), n);
  for (int t = 0; t < 6 && n > 0; ++t) {
    std::string key = t % 2 ? flip_case(x[rnd(n)]) : make_name(style);
    SEXP sk = strings({key});
    std::vector<int> want_idx;
    int first = -1, last = -1;
    for (int p = 0; p < n; ++p)
      if (ref_cmp(key, x[ref[p]]) == 0) {
        if (first < 0) first = p;
        last = p;
        want_idx.push_back(ref[p]);
      }
    ok = call([&] { return find_old_names2(sx, so, sk); }, &res);
    expect(ok && ints(res) == want_idx, "find_old_names2", n);
    ok = call([&] { return metan_binary_search_not_unique(sx, so, sk); }, &res);
    std::vector<int> want_run;
    if (first >= 0) want_run = {first, last};
    expect(ok && ints(res) == want_run, "metan_binary_search_not_unique", n);
  }
}

// List elements under labels "S", "s" and "T", `copies` times over; keys
// under "S" and "T". Few keys are searched one by one (or, in an element of a
// few names, in a table of what was read), many walk along the order when
// enough elements share the work on the keys.
void matching(int n, int keys_per_label, int style, int copies) {
  const int L = 3 * copies;
  std::vector<std::vector<std::string>> lists;
  std::vector<std::vector<int>> orders;
  std::vector<SEXP> sl, so;
  for (int j = 0; j < L; ++j) {
    lists.push_back(make_names(n + (int)rnd(5), style, true));
    orders.push_back(ref_order(lists[j]));
    sl.push_back(strings(lists[j]));
    so.push_back(mini_r_ints(orders[j].data(), (int)orders[j].size()));
  }
  std::vector<std::string> keys, key_labels;
  for (int k = 0; k < 2 * keys_per_label; ++k) {
    const auto &from = lists[k % 2 ? 2 : rnd(2)];  // an element of label T, or of S
    keys.push_back(rnd(4) ? flip_case(from[rnd((uint32_t)from.size())]) : make_name(style));
    key_labels.push_back(k % 2 ? "T" : "S");
  }
  std::vector<std::string> list_labels;
  for (int j = 0; j < L; ++j) list_labels.push_back(j % 3 == 0 ? "S" : j % 3 == 1 ? "s" : "T");
  std::vector<int> col_j, col_pos, col_k;
  for (int j = 0; j < L; ++j)
    for (size_t k = 0; k < keys.size(); ++k) {
      if (ref_cmp(list_labels[j], key_labels[k]) != 0) continue;
      int h = ref_search(lists[j], orders[j], keys[k]);
      if (h >= 0) {
        col_j.push_back(j);
        col_pos.push_back(h);
        col_k.push_back((int)k);
      }
    }
  // The table that match_table() asks for: the element's label (the list
  // has no names), the name as the element spells it and the key, then
  // the element, the name's index in it and the key's index.
  // What the R functions ask for beside the rows: the keys in a list of
  // one, whose attribute tavrolin.ask says what.
  SEXP key_strings = strings(keys);
  auto asking = [&](const char *what) {
    SEXP l = mini_r_list(&key_strings, 1);
    Rf_setAttrib(l, Rf_install("tavrolin.ask"), Rf_mkString(what));
    return l;
  };
  SEXP table_keys = asking("table"), found_keys = asking("found"), count_keys = asking("counts");
  // Whether each key has a row, and how many rows each element has.
  std::vector<int> found(keys.size(), 0), counts(L, 0);
  for (size_t r = 0; r < col_j.size(); ++r) {
    found[col_k[r]] = 1;
    ++counts[col_j[r]];
  }
  std::vector<int> index;
  for (size_t r = 0; r < col_j.size(); ++r) index.push_back(orders[col_j[r]][col_pos[r]]);
  auto is_table = [&](SEXP t) {
    if (TYPEOF(t) != VECSXP || LENGTH(t) != 6) return false;
    if (ints(VECTOR_ELT(t, 3)) != col_j || ints(VECTOR_ELT(t, 4)) != index ||
        ints(VECTOR_ELT(t, 5)) != col_k)
      return false;
    for (size_t r = 0; r < col_j.size(); ++r)
      if (list_labels[col_j[r]] != CHAR(STRING_ELT(VECTOR_ELT(t, 0), (R_xlen_t)r)) ||
          lists[col_j[r]][index[r]] != CHAR(STRING_ELT(VECTOR_ELT(t, 1), (R_xlen_t)r)) ||
          keys[col_k[r]] != CHAR(STRING_ELT(VECTOR_ELT(t, 2), (R_xlen_t)r)))
        return false;
    return true;
  };
  std::vector<int> want = col_j;
  want.insert(want.end(), col_pos.begin(), col_pos.end());
  SEXP args[4] = {mini_r_list(sl.data(), L), strings(keys), strings(key_labels), strings(list_labels)};
  SEXP orders_list = mini_r_list(so.data(), L);
  auto answers_right = [&](SEXP ord) {
    SEXP f, c;
    return call([&] { return get_row_indices2(args[0], found_keys, args[2], args[3], ord); }, &f) &&
           TYPEOF(f) == LGLSXP && ints(f) == found &&
           call([&] { return get_row_indices2(args[0], count_keys, args[2], args[3], ord); }, &c) &&
           TYPEOF(c) == INTSXP && ints(c) == counts;
  };
  SEXP res;
  // Each element matched as its cost says, and every way in turn.
  for (const char *way : {(const char *)nullptr, "search", "walk", "classes", "count"}) {
    mini_r_set_way(way);
    bool ok = call([&] { return get_row_indices2(args[0], args[1], args[2], args[3], orders_list); }, &res);
    expect(ok && ints(res) == want, "get_row_indices2", n);
    ok = call([&] { return get_row_indices2(args[0], args[1], args[2], args[3], R_NilValue); }, &res);
    expect(ok && ints(res) == want, "get_row_indices2 without orders", n);
    ok = call([&] { return get_row_indices2(args[0], table_keys, args[2], args[3], orders_list); }, &res);
    expect(ok && is_table(res), "the table", n);
    ok = call([&] { return get_row_indices2(args[0], table_keys, args[2], args[3], R_NilValue); }, &res);
    expect(ok && is_table(res), "the table without orders", n);
    expect(answers_right(orders_list), "whether keys are found, and the counts", n);
    expect(answers_right(R_NilValue), "whether keys are found, and the counts, without orders", n);
  }
  // The orders with a kept index, made as sort_name_lists(index = TRUE)
  // asks, and the matching through it, by cost and each of its ways.
  Rf_setAttrib(args[0], Rf_install("tavrolin.index"), Rf_ScalarLogical(1));
  SEXP indexed;
  mini_r_set_way(nullptr);
  bool ok = call([&] { return sort_name_lists(args[0]); }, &indexed);
  for (int j = 0; ok && j < L; ++j) ok = ints(VECTOR_ELT(indexed, j)) == orders[j];
  expect(ok, "sort_name_lists with an index", n);
  for (const char *way : {(const char *)nullptr, "index", "index ranks", "index keys"}) {
    mini_r_set_way(way);
    ok = call([&] { return get_row_indices2(args[0], args[1], args[2], args[3], indexed); }, &res);
    expect(ok && ints(res) == want, "get_row_indices2 through a kept index", n);
    SEXP table;
    expect(call([&] { return get_row_indices2(args[0], table_keys, args[2], args[3], indexed); }, &table) &&
               is_table(table),
           "the table through a kept index", n);
    expect(answers_right(indexed), "whether keys are found, and the counts, through a kept index", n);
    // ("index keys" is a way of the answers alone: the rows go as they cost)
    if (ok && way && strcmp(way, "index keys") != 0 && res != R_NilValue) {
      // The way each element took: the index's, where any took one.
      SEXP took = Rf_getAttrib(res, Rf_install("ways"));
      bool through = false;
      for (int j = 0; j < L; ++j)
        through |= STRING_ELT(took, j) != R_NaString && strcmp(CHAR(STRING_ELT(took, j)), way) == 0;
      expect(through, "the kept index used", n);
    }
  }
  mini_r_set_way(nullptr);
}

void name_lists() {
  std::vector<SEXP> elts;
  std::vector<std::vector<int>> want;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> x = make_names((int)rnd(12), (int)rnd(3), rnd(2));
    elts.push_back(strings(x));
    want.push_back(ref_order(x));
  }
  SEXP list = mini_r_list(elts.data(), (int)elts.size()), res;
  bool ok = call([&] { return sort_name_lists(list); }, &res);
  for (size_t i = 0; i < elts.size(); ++i)
    expect(ok && ints(VECTOR_ELT(res, (R_xlen_t)i)) == want[i], "sort_name_lists", (int)i);
}

}  // namespace

int main() {
  // 5000 names and more take their scratch from the process heap.
  const int sizes[] = {0, 1, 2, 3, 7, 12, 13, 40, 63, 64, 65, 100, 257, 1000, 4000, 5000};
  for (int n : sizes)
    for (int style = 0; style < 3; ++style)
      for (int repeats = 0; repeats < 2; ++repeats) sorts_and_lookups(n, style, repeats);
  for (int n : {5, 40, 300, 2000})
    for (int keys : {3, 40, 400})
      for (int style = 0; style < 3; ++style)
        for (int copies : {1, 6}) matching(n, keys, style, copies);
  name_lists();
  // Long vectors are sorted by the runs of their strings, found by address,
  // unless the strings lie too far apart for the keys of that sort.
  sorts_and_lookups(1 << 20, 0, true);
  sorts_and_lookups(1 << 20, 1, false);
  if (mini_r_far_apart())
    sorts_and_lookups(1 << 20, 1, true);
  else
    printf("could not map memory 64 GiB apart: long vectors of strings far apart not run\n");
  printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
