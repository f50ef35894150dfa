// What the ways of matching make of the keys of a label group: their
// Prefixes, and the distinct keys in sorted order. The elements are matched
// group by group, so what is made for a group serves all of its elements and
// is then made over for the next group, in scratch as large as the largest
// group.
#include <string.h>

#include "match.h"
#include "records.h"

namespace tavrolin {

struct KeyIndex {
  const SEXP *key;
  Heap *heap;
  int cap;  // members the scratch has room for
  // The group whose Prefixes, and whose sorted keys, the scratch holds; -1
  // for none.
  int pre_of, sorted_of;
  // Per member r of that group: its Prefix, and the rank of its distinct
  // key.
  Prefix *pre;
  int *key_of;
  // Per rank u: the record of that distinct key (made in place of the sorted
  // records of all keys), and, for the counting only, where the keys that
  // share its Prefix end.
  NameRec *recs;
  int *same_end;
  int same_cap;
  int same_of;
  int distinct;
  // For many keys, their finder (of group finder_of, -1 for none).
  KeyFinder *finder;
  int finder_of;
};

namespace {

const int kAhead = 8;

// Two records of a group's keys, whose ids are members, as names.
struct MemberCmp {
  const SEXP *key;
  const int *members;
  int off = 0;  // as RecCmp's
  int operator()(const NameRec &a, const NameRec &b) const {
    return rec_cmp(a, b, [this](const NameRec &r) { return CHAR(key[members[r.id]]); }, off);
  }
  SEXP str(const NameRec &r) const { return key[members[r.id]]; }
  MemberCmp at(int past) const { return MemberCmp{key, members, past}; }
};

void need_room(KeyIndex *x, int g) {
  if (g <= x->cap) return;
  Heap *h = x->heap;
  heap_give(h, x->pre);
  heap_give(h, x->key_of);
  heap_give(h, x->recs);
  x->pre = heap_array<Prefix>(h, g);
  x->key_of = heap_array<int>(h, g);
  x->recs = heap_array<NameRec>(h, g);
  x->cap = g;
  x->pre_of = x->sorted_of = x->same_of = -1;
}

// The keys lie anywhere in `keys`: the slot of a key is asked for twice as
// far ahead as its text.
void make_prefixes(KeyIndex *x, const Group &g) {
  need_room(x, g.size);
  for (int r = 0; r < g.size; ++r) {
    poll_every(r);
    if (r + 2 * kAhead < g.size) __builtin_prefetch(&x->key[g.members[r + 2 * kAhead]]);
    if (r + kAhead < g.size) prefetch_text(x->key[g.members[r + kAhead]]);
    SEXP k = x->key[g.members[r]];
    x->pre[r] = fold_prefix(CHAR(k), LENGTH(k));
  }
  x->pre_of = g.id;
}

// The group's keys sorted as records whose index is the member's place in
// the group; equal keys, side by side, then get one rank. The Prefixes are
// used up: their memory is the scratch of the sort.
void sort_group(KeyIndex *x, const Group &g) {
  if (x->pre_of != g.id) make_prefixes(x, g);
  NameRec *recs = x->recs;
  for (int r = 0; r < g.size; ++r) recs[r] = NameRec{x->pre[r].head, x->pre[r].tail, r};
  static_assert(sizeof(Prefix) >= sizeof(NameRec), "the Prefixes make room for the sort");
  MemberCmp cmp{x->key, g.members};
  sort_name_records(cmp, recs, (NameRec *)x->pre, g.size);
  x->pre_of = -1;
  x->same_of = -1;
  // Record i of the sorted keys is read before rank d <= i is written.
  int d = -1;
  for (int i = 0; i < g.size; ++i) {
    poll_every(i);
    NameRec now = recs[i];
    if (i == 0 || cmp(recs[d], now) != 0) {
      ++d;
      recs[d] = now;
    }
    x->key_of[now.id] = d;
  }
  ++d;
  x->distinct = d;
  x->sorted_of = g.id;
}

}  // namespace

KeyIndex *key_index(const SEXP *key, Heap *h) {
  KeyIndex *x = zeroed_scratch<KeyIndex>(h);
  x->key = key;
  x->heap = h;
  x->pre_of = x->sorted_of = x->same_of = x->finder_of = -1;
  return x;
}

const Prefix *group_prefixes(KeyIndex *x, const Group &g) {
  if (x->pre_of != g.id) make_prefixes(x, g);
  return x->pre;
}

GroupKeys group_keys(KeyIndex *x, const Group &g) {
  if (x->sorted_of != g.id) sort_group(x, g);
  GroupKeys k{x->distinct, x->recs, x->key_of, x->key, g.members, nullptr};
  // A finder of many keys' places, made once for the group.
  if (x->finder_of != g.id) {
    give_key_finder(x->finder, x->heap);
    x->finder = key_finder(k, x->heap);
    x->finder_of = g.id;
  }
  k.finder = x->finder;
  return k;
}

// Runs of keys that share a Prefix; when they go on past it, their text
// orders them.
const int *prefix_runs(KeyIndex *x, const GroupKeys &k, int group) {
  if (x->same_of == group) return x->same_end;
  const int d = k.distinct;
  const NameRec *recs = k.rec;
  need_array(x->heap, &x->same_end, &x->same_cap, d);
  for (int u = d - 1; u >= 0; --u)
    x->same_end[u] = u + 1 < d && recs[u + 1].head == recs[u].head && recs[u + 1].tail == recs[u].tail
                         ? x->same_end[u + 1]
                         : u + 1;
  x->same_of = group;
  return x->same_end;
}

}  // namespace tavrolin
