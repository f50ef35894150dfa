// What the ways of matching make of the keys of each label group: their
// Prefixes, and the distinct keys in sorted order. Each is made the first
// time a way of matching asks for it, and kept for the rest of the call.
#include <string.h>

#include "match.h"

namespace tavrolin {

struct KeyIndex {
  const SEXP *key;
  int K, groups;
  // Per member, at the group's offset: its Prefix; made[g] once made.
  Prefix *pre;
  char *made;
  // The sorted keys, taken when first needed. Per group: its distinct keys,
  // -1 until sorted.
  int *distinct;
  // Per member, at the group's offset: the rank of its distinct key; per
  // rank u, at the group's offset + u: the record of that key, and where the
  // keys that share its Prefix end.
  int *key_of;
  KeyRec *rec;
  int *same_end;
  // Scratch for sorting one group.
  NameRec *recs, *tmp;
  SEXP *text;
  int cap;
};

namespace {

const int kAhead = 8;

// The keys lie anywhere in `keys`: the slot of a key is asked for twice as
// far ahead as its text.
void make_prefixes(KeyIndex *x, const Group &g) {
  Prefix *pre = x->pre + g.at;
  for (int r = 0; r < g.size; ++r) {
    if (r + 2 * kAhead < g.size) __builtin_prefetch(&x->key[g.members[r + 2 * kAhead]]);
    if (r + kAhead < g.size) prefetch_text(x->key[g.members[r + kAhead]]);
    SEXP k = x->key[g.members[r]];
    pre[r] = fold_prefix(CHAR(k), LENGTH(k));
  }
  x->made[g.id] = 1;
}

// The group's keys sorted as records whose index is the member's place in
// the group, with the text of member r at text[r]; equal keys side by side
// then get one rank.
void sort_group(KeyIndex *x, const Group &g) {
  if (g.size > x->cap) {
    x->recs = (NameRec *)R_alloc(g.size, sizeof(NameRec));
    x->tmp = (NameRec *)R_alloc(g.size, sizeof(NameRec));
    x->text = (SEXP *)R_alloc(g.size, sizeof(SEXP));
    x->cap = g.size;
  }
  if (!x->made[g.id]) make_prefixes(x, g);
  const Prefix *pre = x->pre + g.at;
  NameRec *recs = x->recs;
  for (int r = 0; r < g.size; ++r) {
    x->text[r] = x->key[g.members[r]];
    recs[r] = NameRec{pre[r].head, pre[r].tail, r};
  }
  RecCmp cmp{x->text};
  sort_name_records(cmp, recs, x->tmp, g.size);
  KeyRec *rec = x->rec + g.at;
  int d = -1;
  for (int i = 0; i < g.size; ++i) {
    int r = recs[i].id;
    if (i == 0 || cmp(recs[i - 1], recs[i]) != 0) {
      ++d;
      rec[d] = KeyRec{recs[i].head, recs[i].tail, g.members[r]};
    }
    x->key_of[g.at + r] = d;
  }
  ++d;
  // Runs of keys that share a Prefix; when they go on past it, their text
  // orders them.
  int *same_end = x->same_end + g.at;
  for (int u = d - 1; u >= 0; --u)
    same_end[u] = u + 1 < d && rec[u + 1].head == rec[u].head && rec[u + 1].tail == rec[u].tail
                      ? same_end[u + 1]
                      : u + 1;
  x->distinct[g.id] = d;
}

}  // namespace

KeyIndex *key_index(const SEXP *key, int K, const KeyGroups &groups) {
  KeyIndex *x = (KeyIndex *)R_alloc(1, sizeof(KeyIndex));
  memset(x, 0, sizeof *x);
  x->key = key;
  x->K = K;
  x->groups = groups.count;
  x->pre = (Prefix *)R_alloc(K, sizeof(Prefix));
  x->made = (char *)R_alloc(groups.count, 1);
  memset(x->made, 0, (size_t)groups.count);
  return x;
}

const Prefix *group_prefixes(KeyIndex *x, const Group &g) {
  if (!x->made[g.id]) make_prefixes(x, g);
  return x->pre + g.at;
}

GroupKeys group_keys(KeyIndex *x, const Group &g) {
  if (!x->distinct) {
    x->distinct = (int *)R_alloc(x->groups, sizeof(int));
    memset(x->distinct, 0xff, sizeof(int) * (size_t)x->groups);
    x->key_of = (int *)R_alloc(x->K, sizeof(int));
    x->rec = (KeyRec *)R_alloc(x->K, sizeof(KeyRec));
    x->same_end = (int *)R_alloc(x->K, sizeof(int));
  }
  if (x->distinct[g.id] < 0) sort_group(x, g);
  return GroupKeys{x->distinct[g.id], x->rec + g.at, x->same_end + g.at, x->key_of + g.at};
}

}  // namespace tavrolin
