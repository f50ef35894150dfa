// Matching by classes, for lists whose names share their strings.
//
// R keeps one CHARSXP per distinct string, and the elements of a gene-set
// collection draw their names from the same few thousand symbols: millions
// of names are tens of thousands of pointers. Each pointer is looked up by
// its address in the pointer table, and the first time it is met its text
// is read once and given its value among the call's distinct key texts,
// sorted (values_of): 2u + 1 when it equals key text u, else 2u, where u key
// texts sort before it. A key of text u then sorts before, with or after a
// name as 2u + 1 is below, equal to or above the name's value, so every
// comparison that a search through an element would make is one of integers.
//
// An element is given to this way with an order or without:
//   - with an order, the values of its names are read along it. When they
//     never decrease there (and every value of the order lies in range), a
//     binary search for key text u goes as one through sorted values does:
//     it can only meet the names of value 2u + 1, which fill a run of
//     positions lo .. hi, and the position it meets first follows from lo and
//     hi alone (hit_in_run). That is the plain search's answer for any such
//     order, sorted or not; nothing else of the order needs checking. An
//     order whose values decrease somewhere, or that holds a value out of
//     range, cannot sort the names: the caller reports it.
//   - without an order, the values are sorted, which puts the names in the
//     positions of the stable sort order as far as any key can tell.
//
// The runs met give the rows of the element for the keys of its label, in
// ascending key order, one of two ways, whichever costs less there: each key
// of the group looks up whether its text was met (for a group of few keys),
// or each run met finds the keys of its text in the group (for a group of
// many more keys than the element has names, as when a few thousand query
// genes are matched against sets of a handful of names).
#include <string.h>

#include "match.h"
#include "records.h"

namespace tavrolin {

namespace {

// How far ahead the loop over an element's names asks for table slots.
const int kAhead = 16;


// The table starts at 2^10 slots (16 KB) and doubles at half full.
const int kFirstBits = 10;

// Up to this many slots (1 MB) the table grows freely; past it, only while
// its size stays within kTableBytesPerName bytes for every name of the call
// that this way is given (see may_grow).
const int kFreeBits = 16;
const double kTableBytesPerName = 8.0;

}  // namespace

struct ClassScratch {
  Heap *heap;
  // The keys of every group that some element has, and their distinct
  // texts sorted: `all` as values_of reads it, with the runs of texts that
  // share a Prefix.
  GroupKeys all;
  const int *runs;
  int *cls;  // per key: the rank of its text, for the keys of those groups
  // The same for KeyGroups::members[i], in the order of the groups.
  int *member_text;
  // The keys of each text u, by group and then key: the group and the
  // key's place among the group's members, at pair_group/pair_place[start[u]
  // .. start[u + 1] - 1]; made when first needed (start null before).
  int *start, *pair_group, *pair_place;
  const KeyGroups *groups;
  const int *per_group;
  // For each text: the last element that met it, and the position there, as
  // element << 32 | position (all ones before any).
  uint64_t *met;
  // The names' strings met, and their values.
  Strings names;
  // Whether the table may still grow, and the names of the call that it
  // is measured against: counted by count_names(names_data) when first
  // needed, -1 before.
  bool off;
  long long names_budget;
  long long (*count_names)(void *);
  void *names_data;
  // Per element: values by index, values sorted (and radix scratch), and
  // the runs met (text, position); room for `cap` names.
  int *value, *sorted, *spare, *run_text, *run_pos;
  int cap;
  // Rows of the group's keys: dense (hit[r] for every member r) or sparse
  // (pairs key << 32 | position, then their positions), room for the
  // largest group's keys.
  int *hit, *place;
  uint64_t *pairs, *pairs_spare;
  // Without an order, the hits given as indices (hit_indices), and its
  // scratch, an entry for each text.
  bool indices;
  int *want, *slot;
};

namespace {

// Whether the table, half full, may double: freely while small; past that,
// only while it stays within kTableBytesPerName bytes for each name of the
// call. When most strings are distinct, a table of them would cost more
// memory than the names themselves take to match the other ways, and save
// nothing.
bool may_grow(ClassScratch *w) {
  if (w->names.bits < kFreeBits) return true;
  if (w->names_budget < 0) w->names_budget = w->count_names(w->names_data);
  return (double)(sizeof(NameSlot) << (w->names.bits + 1)) <= kTableBytesPerName * w->names_budget;
}

void need_room(ClassScratch *w, int n) {
  if (n <= w->cap) return;
  if (w->value) heap_give(w->heap, w->value);
  int cap = n > 2 * w->cap ? n : 2 * w->cap;
  // The runs take one entry more than there are names (see runs_met).
  int *block = (int *)heap_take(w->heap, sizeof(int) * (5 * (size_t)cap + 1));
  w->value = block;
  w->sorted = block + cap;
  w->spare = block + 2 * (size_t)cap;
  w->run_text = block + 3 * (size_t)cap;
  w->run_pos = block + 4 * (size_t)cap;
  w->cap = cap;
}

// Strings met for the first time wait in a batch for their values: reading
// a new string's text waits on memory, and values_of finds the values of
// kLanes strings side by side.
struct Pending {
  SEXP c[kLanes];
  int at[kLanes];
  bool in_table[kLanes];
  int count;
};

// Gives the strings of the batch their values, in value[] and in their
// slots, those that have one.
void settle(ClassScratch *w, Pending *b, int *value) {
  if (b->count == 0) return;
  int v[kLanes];
  values_of(w->all, w->runs, b->c, b->count, v);
  for (int i = 0; i < b->count; ++i) {
    if (b->in_table[i]) w->names.slot[slot_of(w->names, b->c[i])].value = v[i];
    value[b->at[i]] = v[i];
  }
  b->count = 0;
}

// A string not in its first slot: found further on, or put in the table to
// wait for its value (the table grown first when half full). Returns its
// value, or -1 while it waits. Once the table may not grow (the strings are
// mostly distinct), a new string waits for its value without a slot, and
// each time it is met has its value found again.
__attribute__((noinline)) int slow_value(ClassScratch *w, SEXP c, int i, Pending *b, int *value) {
  Strings &t = w->names;
  unsigned s = slot_of(t, c);
  if (!t.slot[s].ptr) {
    bool slot = !w->off;
    if (slot && full(t)) {
      if (!may_grow(w)) {
        w->off = true;
        slot = false;
      } else {
        settle(w, b, value);
        grow_strings(&t);
        s = slot_of(t, c);
      }
    }
    if (slot) {
      t.slot[s] = NameSlot{c, -1, 0};
      ++t.used;
    }
    b->c[b->count] = c;
    b->in_table[b->count] = slot;
    b->at[b->count++] = i;
    if (b->count == kLanes) {
      value[i] = -1;
      settle(w, b, value);
      return value[i];
    }
    return -1;
  }
  return t.slot[s].value;
}

// The values of the names p[0 .. n - 1], by index. Nearly every string has
// been met before and sits in its first slot: that is the path without a
// call. A string met again while it waits for its value gets it once the
// batch is settled.
void values_by_index(ClassScratch *w, const SEXP *p, int n, int *value) {
  Pending b;
  b.count = 0;
  const NameSlot *t = w->names.slot;
  int bits = w->names.bits, waiting = 0;
  for (int i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(&t[pointer_slot(p[i], bits)]);
  for (int i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&t[pointer_slot(p[i + kAhead], bits)]);
    SEXP c = p[i];
    const NameSlot &first = t[pointer_slot(c, bits)];
    int v;
    if (__builtin_expect(first.ptr == c, 1)) {
      v = first.value;
    } else {
      v = slow_value(w, c, i, &b, value);
      t = w->names.slot;
      bits = w->names.bits;
    }
    value[i] = v;
    waiting |= v;
    if ((i & 0x3FFFF) == 0x3FFFF) R_CheckUserInterrupt();
  }
  settle(w, &b, value);
  if (waiting < 0)
    for (int i = 0; i < n; ++i)
      if (value[i] < 0) value[i] = w->names.slot[slot_of(w->names, p[i])].value;
}

// The runs of odd values along the sequence value[at(0)], ..., value[at(n -
// 1)]: their texts into run_text and the positions that the search meets
// first into run_pos (and where they start into run_lo, when not null);
// returns how many, or -1 when the values decrease or
// `at` leaves 0 .. n - 1. The sequence is read without a branch on what it
// holds: where the value changes to an odd one a run starts, noted by moving
// on a count, not by a jump that would be guessed wrong as often as names
// are keys. Each run's end is found after, from its start.
template <class At>
int runs_met(const int *value, int n, const At &at, int *run_text, int *run_pos, int *run_lo) {
  int prev = -2, m = 0;
  unsigned bad = 0;
  for (int k = 0; k < n; ++k) {
    if ((k & 15) == 0) at.ahead(k + 128);
    unsigned v = (unsigned)at(k);
    bool out = v >= (unsigned)n;
    bad |= out;
    int x = value[out ? 0 : v];
    bad |= x < prev;
    run_pos[m] = k;
    m += (x != prev) & x;
    prev = x;
    if ((k & 0x3FFFF) == 0x3FFFF) R_CheckUserInterrupt();
  }
  if (bad) return -1;
  for (int t = 0; t < m; ++t) {
    poll_every(t);
    int lo = run_pos[t], hi = lo, x = value[at(lo)];
    while (hi + 1 < n && value[at(hi + 1)] == x) ++hi;
    run_text[t] = x >> 1;
    run_pos[t] = hit_in_run(n, lo, hi);
    if (run_lo) run_lo[t] = lo;
  }
  return m;
}

// The positions of the sequence that runs_met reads: along an order, or of
// values already sorted.
struct Along {
  const int *ord;
  int operator()(int k) const { return ord[k]; }
  void ahead(int k) const { __builtin_prefetch(&ord[k]); }
};
struct Sorted_ {
  int operator()(int k) const { return k; }
  void ahead(int) const {}
};

// value[0 .. n - 1] sorted into `sorted`, by a radix sort of as many
// digits as the largest value takes, or by the merge sort (straight
// insertion up to a dozen) where that costs less. From kRadixValues values
// on, the digits are 11 bits, whose 2,048 counts cost about as much to clear
// as a merge sort of 500 values. Below that, values under 2^16 (as an
// element's are where the call has fewer than 32,768 distinct key texts)
// take two passes of 8 bits from kSmallRadix values on: the merge sort's
// comparisons of such values are guessed wrong about half the time. On a
// collection's sets without orders, 16 there took 0.71 to 0.81 of the time
// of the merge sort, and 2 to 4% less than 32 or 64.
const int kRadixValues = 512, kSmallRadix = 16;

template <int Bits>
void radix_values(int *sorted, int *spare, int n, int top) {
  int *from = sorted, *to = spare;
  for (int shift = 0; (top >> shift) > 0; shift += Bits) {
    int count[1 << Bits];
    memset(count, 0, sizeof count);
    for (int i = 0; i < n; ++i) ++count[(from[i] >> shift) & ((1 << Bits) - 1)];
    for (int b = 0, sum = 0; b < (1 << Bits); ++b) {
      int c = count[b];
      count[b] = sum;
      sum += c;
    }
    for (int i = 0; i < n; ++i) to[count[(from[i] >> shift) & ((1 << Bits) - 1)]++] = from[i];
    if (n > (1 << 18)) R_CheckUserInterrupt();
    int *t = from;
    from = to;
    to = t;
  }
  if (from != sorted) memcpy(sorted, from, sizeof(int) * (size_t)n);
}

void sort_values(const int *value, int n, int top, int *sorted, int *spare) {
  memcpy(sorted, value, sizeof(int) * (size_t)n);
  if (n >= kRadixValues)
    radix_values<11>(sorted, spare, n, top);
  else if (n >= kSmallRadix && top < (1 << 16))
    radix_values<8>(sorted, spare, n, top);
  else
    merge_sort(IntCmp{}, sorted, spare, n);
}

// Pairs place << 32 | position, by place (below `places`): by straight
// insertion when few, else by a radix sort of the place, 11 bits a pass.
void sort_pairs(uint64_t *pairs, uint64_t *spare, int count, int places) {
  if (count <= 32) {
    for (int i = 1; i < count; ++i) {
      uint64_t v = pairs[i];
      int j = i;
      for (; j > 0 && pairs[j - 1] > v; --j) pairs[j] = pairs[j - 1];
      pairs[j] = v;
    }
    return;
  }
  uint64_t *from = pairs, *to = spare;
  for (int shift = 32; ((uint64_t)(places - 1) << 32 >> shift) > 0; shift += 11) {
    int bucket[1 << 11];
    memset(bucket, 0, sizeof bucket);
    for (int i = 0; i < count; ++i) ++bucket[(from[i] >> shift) & 0x7FF];
    for (int d = 0, sum = 0; d < (1 << 11); ++d) {
      int c = bucket[d];
      bucket[d] = sum;
      sum += c;
    }
    for (int i = 0; i < count; ++i) to[bucket[(from[i] >> shift) & 0x7FF]++] = from[i];
    uint64_t *t = from;
    from = to;
    to = t;
  }
  if (from != pairs) memcpy(pairs, from, sizeof(uint64_t) * (size_t)count);
}

// The first pair of text u whose group is at least q.
inline int first_of_group(const ClassScratch *w, int u, int q) {
  int lo = w->start[u], hi = w->start[u + 1];
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (w->pair_group[mid] < q)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The distinct texts of the keys of the groups that have elements, sorted,
// as values_of reads them: each distinct key string is found once by its
// pointer and its text read once, and only those strings are sorted.
struct KeyTexts {
  GroupKeys all;  // rec[u].id: a string, members[id]: a key that holds it
  const int *runs;
};

struct StringCmp {
  const SEXP *key;
  const int *first;  // a key of each string
  int off = 0;       // as RecCmp's
  int operator()(const NameRec &a, const NameRec &b) const {
    return rec_cmp(a, b, [this](const NameRec &r) { return CHAR(key[first[r.id]]); }, off);
  }
  SEXP str(const NameRec &r) const { return key[first[r.id]]; }
  StringCmp at(int past) const { return StringCmp{key, first, past}; }
};

KeyTexts sort_key_texts(const SEXP *key, int K, const KeyGroups &groups, const int *per_group,
                        int *cls, Heap *heap) {
  // The key strings by pointer: string d is held first by key first[d];
  // cls[k] is first the string of key k.
  Strings t;
  make_strings(&t, kFirstBits, heap);
  int *first = heap_array<int>(heap, K);
  int d = 0;
  for (int k = 0; k < K; ++k) {
    if (k + kAhead < K) __builtin_prefetch(&t.slot[pointer_slot(key[k + kAhead], t.bits)]);
    if (per_group[groups.of[k]] == 0) continue;
    SEXP c = key[k];
    unsigned s = slot_of(t, c);
    if (!t.slot[s].ptr) {
      add_string(&t, s, c, d);
      first[d] = k;
      cls[k] = d++;
    } else {
      cls[k] = t.slot[s].value;
    }
    poll_every(k);
  }
  heap_give(heap, t.slot);
  // Their records, sorted by name.
  NameRec *rec = heap_array<NameRec>(heap, d);
  for (int e = 0; e < d; ++e) {
    poll_every(e);
    if (e + kAhead < d) prefetch_text(key[first[e + kAhead]]);
    SEXP c = key[first[e]];
    rec[e] = name_rec(CHAR(c), LENGTH(c), e);
  }
  NameRec *tmp = heap_array<NameRec>(heap, d);
  StringCmp cmp{key, first};
  sort_name_records(cmp, rec, tmp, d);
  // Equal texts (case variants) share a rank; rank_of[e] for string e.
  int *rank_of = heap_array<int>(heap, d);
  int u = -1;
  for (int i = 0; i < d; ++i) {
    poll_every(i);
    NameRec now = rec[i];
    if (i == 0 || cmp(rec[u], now) != 0) rec[++u] = now;
    rank_of[now.id] = u;
  }
  const int distinct = u + 1;
  for (int k = 0; k < K; ++k)
    if (per_group[groups.of[k]] > 0) cls[k] = rank_of[cls[k]];
  heap_give(heap, rank_of);
  heap_give(heap, tmp);
  // Where the texts that share a Prefix end, for values_of.
  int *runs = heap_array<int>(heap, distinct);
  for (int v = distinct - 1; v >= 0; --v)
    runs[v] = v + 1 < distinct && rec[v + 1].head == rec[v].head && rec[v + 1].tail == rec[v].tail
                  ? runs[v + 1]
                  : v + 1;
  GroupKeys all{distinct, rec, nullptr, key, first, nullptr};
  all.finder = key_finder(all, heap);
  return KeyTexts{all, runs};
}

}  // namespace

ClassScratch *class_scratch(const SEXP *key, int K, const KeyGroups &groups,
                            const int *per_group, int most, Heap *heap,
                            long long (*count_names)(void *), void *names_data, bool indices,
                            bool distinct) {
  ClassScratch *w = zeroed_scratch<ClassScratch>(heap);
  w->heap = heap;
  w->names_budget = -1;
  w->count_names = count_names;
  w->names_data = names_data;
  w->cls = heap_array<int>(heap, K);
  KeyTexts texts = sort_key_texts(key, K, groups, per_group, w->cls, heap);
  const int u_count = texts.all.distinct;
  w->all = texts.all;
  w->runs = texts.runs;
  // The text of each member of a group.
  w->member_text = heap_array<int>(heap, K);
  for (int q = 0; q < groups.count; ++q) {
    if (per_group[q] == 0) continue;
    for (int i = groups.start[q]; i < groups.start[q + 1]; ++i)
      w->member_text[i] = w->cls[groups.members[i]];
  }
  w->groups = &groups;
  w->per_group = per_group;
  w->met = heap_array<uint64_t>(heap, u_count);
  memset(w->met, 0xff, sizeof(uint64_t) * (size_t)u_count);
  w->hit = heap_array<int>(heap, most);
  w->place = heap_array<int>(heap, most);
  w->pairs = heap_array<uint64_t>(heap, 2 * (size_t)(most > 0 ? most : 1));
  w->pairs_spare = w->pairs + (most > 0 ? most : 1);
  make_strings(&w->names, kFirstBits, heap);
  w->off = distinct;
  w->indices = indices;
  if (indices) {
    w->want = heap_array<int>(heap, u_count > 0 ? 2 * (size_t)u_count : 1);
    w->slot = w->want + u_count;
    for (int u = 0; u < u_count; ++u) w->want[u] = -1;
  }
  return w;
}


// Fitted with the cost estimates of match.cpp: a string met again costs
// about 7 ns (its slot, and the order's value), or 16 ns without an order
// (its share of the sort of values), and 15 ns more once the table of
// strings no longer fits the second level of cache (32 bytes a string, 1 MB);
// a new one about 2 ns a step of the binary search among the key texts, and
// 10 ns once those no longer fit (16 bytes a text, 256 KB).
double class_name_cost(const ClassScratch *w, int K, const Sharing &sharing, bool with_order) {
  const int texts = w ? w->all.distinct : K;
  const double again = (with_order ? 6.8 : 16.2) + (sharing.strings * 32 > 1048576 ? 15.0 : 0.0);
  const double step = texts * 16.0 > 262144 ? 9.8 : 2.2;
  return again + sharing.fresh * step * search_depth(texts + 1);
}

// The keys of each text by group and place (ClassScratch::start), made when
// the first element takes its rows by run: counted by text, group after
// group.
void make_pairs(ClassScratch *w) {
  const KeyGroups &groups = *w->groups;
  const int u_count = w->all.distinct;
  Heap *heap = w->heap;
  w->start = heap_array<int>(heap, (size_t)u_count + 1);
  memset(w->start, 0, sizeof(int) * ((size_t)u_count + 1));
  int kp = 0;
  for (int q = 0; q < groups.count; ++q) {
    if (w->per_group[q] == 0) continue;
    for (int i = groups.start[q]; i < groups.start[q + 1]; ++i) ++w->start[w->member_text[i] + 1];
    kp += groups.start[q + 1] - groups.start[q];
  }
  for (int u = 0; u < u_count; ++u) w->start[u + 1] += w->start[u];
  w->pair_group = heap_array<int>(heap, kp);
  w->pair_place = heap_array<int>(heap, kp);
  int *next = heap_array<int>(heap, u_count);
  memcpy(next, w->start, sizeof(int) * (size_t)u_count);
  for (int q = 0; q < groups.count; ++q) {
    if (w->per_group[q] == 0) continue;
    for (int i = groups.start[q]; i < groups.start[q + 1]; ++i) {
      int at = next[w->member_text[i]]++;
      w->pair_group[at] = q;
      w->pair_place[at] = i - groups.start[q];
    }
  }
  heap_give(heap, next);
}

void class_prefetch(const ClassScratch *w, const Group &g) {
  const char *at = (const char *)(w->member_text + g.at);
  const int lines = g.size < 64 ? (4 * g.size + 63) / 64 : 4;
  for (int l = 0; l < lines; ++l) __builtin_prefetch(at + 64 * l);
}

int class_rows(ClassScratch *w, const Sorted &s, const Group &g, int element, const int **rows,
               const int **places, long long *work) {
  const int n = s.n;
  need_room(w, n);
  values_by_index(w, s.p, n, w->value);
  int m;
  int *text = w->run_text, *pos = w->run_pos;
  if (s.ord) {
    const int *ord = s.ord;
    m = runs_met(w->value, n, Along{ord}, text, pos, nullptr);
  } else {
    sort_values(w->value, n, 2 * w->all.distinct + 1, w->sorted, w->spare);
    // Without an order, the hits' indices where asked for, from where
    // each run starts among the sorted values.
    int *lo = w->indices ? w->spare : nullptr;
    m = runs_met(w->sorted, n, Sorted_{}, text, pos, lo);
    if (lo && m > 0) hit_indices(w->value, n, m, text, lo, pos, w->want, w->slot);
  }
  poll_work(work, 2LL * n);
  if (m < 0) return kOrderWrong;
  int *hit = w->hit;
  *rows = hit;
  *places = nullptr;
  // By key when the group has few keys for the runs met: each key reads
  // whether its text was met here.
  if (g.size <= 4 * m + 16) {
    const uint64_t tag = (uint64_t)element << 32;
    for (int t = 0; t < m; ++t) w->met[text[t]] = tag | (uint32_t)pos[t];
    const int *text_of = w->member_text + g.at;
    for (int r = 0; r < g.size; ++r) {
      uint64_t x = w->met[text_of[r]];
      hit[r] = (x >> 32) == (uint64_t)element ? (int)(uint32_t)x : -1;
    }
    return g.size;
  }
  // Else by run: each run finds the group's keys of its text, by their
  // places in the group, which are in key order; many rows are put in those
  // places, few are sorted by them.
  if (!w->start) make_pairs(w);
  uint64_t *pairs = w->pairs;
  int count = 0;
  for (int t = 0; t < m; ++t) {
    const int u = text[t];
    for (int e = first_of_group(w, u, g.id); e < w->start[u + 1] && w->pair_group[e] == g.id; ++e)
      pairs[count++] = (uint64_t)w->pair_place[e] << 32 | (uint32_t)pos[t];
  }
  if (16LL * count >= g.size) {
    for (int r = 0; r < g.size; ++r) hit[r] = -1;
    for (int t = 0; t < count; ++t) hit[pairs[t] >> 32] = (int)(uint32_t)pairs[t];
    return g.size;
  }
  sort_pairs(pairs, w->pairs_spare, count, g.size);
  int *place = w->place;
  for (int t = 0; t < count; ++t) {
    hit[t] = (int)(uint32_t)pairs[t];
    place[t] = (int)(pairs[t] >> 32);
  }
  *places = place;
  return count;
}

}  // namespace tavrolin
