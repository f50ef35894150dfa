// Matching without an order.
//
// The positions asked for are those in the stable sort order of the
// element's names, which is not at hand, and sorting the element would cost
// more than everything else. But the names equal to a key fill positions
// less .. less + equal - 1 of that order, where `less` counts the names that
// sort before the key: counting is enough. Each name is read once and placed
// among the group's distinct keys in sorted order: its bucket b is the number
// of keys that sort before it, and whether it equals key b. Taken as the
// value 2b + equal, names sort before a key u exactly when their value is
// below 2u + 1, and those equal to it have that value; so counting the
// values gives every key's run.
#include <string.h>

#include "match.h"
#include "records.h"

namespace tavrolin {

struct CountScratch {
  Heap *heap;
  // The value of each name, and the values sorted; or a counter for each
  // value.
  int *value, *sorted;
  int value_cap, sorted_cap;
  int *count;
  int count_cap;
  // The position of each key met, -1 for the others.
  int *pos_of, *met;
  int key_cap, met_cap;
  // With indices: the values by index, and hit_indices' runs and scratch
  // (want, of every key -1 between elements).
  bool indices;
  int *by_index, *run_text, *run_lo, *run_pos, *u_index, *want, *slot;
  int by_index_cap, runs_cap, want_cap;
};

CountScratch *count_scratch(Heap *h, bool indices) {
  CountScratch *x = zeroed_scratch<CountScratch>(h);
  x->heap = h;
  x->indices = indices;
  return x;
}

void hit_indices(const int *value, int n, int m, const int *run_text, const int *lo, int *pos,
                 int *want, int *slot) {
  for (int t = 0; t < m; ++t) {
    want[run_text[t]] = pos[t] - lo[t];
    slot[run_text[t]] = t;
  }
  for (int i = 0; i < n; ++i) {
    poll_every(i);
    const int v = value[i];
    if (!(v & 1)) continue;
    const int w = want[v >> 1];
    if (w < 0) continue;
    if (w == 0) pos[slot[v >> 1]] = i;
    want[v >> 1] = w - 1;
  }
  for (int t = 0; t < m; ++t) want[run_text[t]] = -1;
}

namespace {

// Room for the runs of d key texts and their indices.
void need_index_room(CountScratch *x, int d) {
  if (d > x->runs_cap) {
    heap_give(x->heap, x->run_text);
    x->run_text = heap_array<int>(x->heap, 4 * (size_t)d);
    x->run_lo = x->run_text + d;
    x->run_pos = x->run_lo + d;
    x->u_index = x->run_pos + d;
    x->runs_cap = d;
  }
  if (d > x->want_cap) {
    heap_give(x->heap, x->want);
    x->want = heap_array<int>(x->heap, 2 * (size_t)d);
    x->slot = x->want + d;
    for (int u = 0; u < d; ++u) x->want[u] = -1;
    x->want_cap = d;
  }
}

}  // namespace

namespace {

inline bool before(const NameRec &k, uint64_t head, uint32_t tail) {
  return (k.head < head) | ((k.head == head) & (k.tail < tail));
}

}  // namespace

// The keys' places by a table: the bytes that every key shares are compared
// once (a name that does not share them sorts before or after every key),
// and the keys' records past them are found through a table of buckets,
// each a few keys, searched by their prefixes, and by their text where a
// name shares a key's prefix and goes on. A bucket is a number of mixed
// radix made of the first bytes of a head past the start: at each place
// the rank of its byte among the bytes that keys have there, so that the
// buckets follow the keys' order however few byte values the keys use
// (digits, say); a byte that no key has there ranks as the next that one
// has, and the places after it count as none.
struct KeyFinder {
  int skip;
  const char *ref;  // a key, which has the shared start
  int d;
  NameRec *rec;     // each key's record past the start, id u
  int *runs;        // keys u .. runs[u] - 1 share the prefix of u past it
  int places;
  int stride[kHeadBytes];
  uint8_t rank[kHeadBytes][256];
  bool has[kHeadBytes][256];
  int *bucket;      // the first key of each bucket, and one more: d
};

namespace {

inline int byte_at(uint64_t head, int i) { return (int)(head >> (56 - 8 * i)) & 0xff; }

inline int bucket_of(const KeyFinder &f, uint64_t head) {
  int b = 0;
  for (int i = 0; i < f.places; ++i) {
    const int x = byte_at(head, i);
    b += f.rank[i][x] * f.stride[i];
    if (!f.has[i][x]) break;
  }
  return b;
}

}  // namespace

KeyFinder *key_finder(const GroupKeys &k, Heap *h) {
  const int d = k.distinct;
  if (d < kFinderFrom) return nullptr;
  KeyFinder *f = heap_array<KeyFinder>(h, 1);
  memset(f, 0, sizeof *f);
  const SEXP first = k.key[k.members[k.rec[0].id]], last = k.key[k.members[k.rec[d - 1].id]];
  const int most = LENGTH(first) < LENGTH(last) ? LENGTH(first) : LENGTH(last);
  f->skip = shared_from(CHAR(first), most, CHAR(last), most, 0);
  f->ref = CHAR(first);
  f->d = d;
  f->rec = heap_array<NameRec>(h, (size_t)d);
  for (int u = 0; u < d; ++u) {
    if (u + 8 < d) prefetch_text(k.key[k.members[k.rec[u + 8].id]]);
    const SEXP c = k.key[k.members[k.rec[u].id]];
    f->rec[u] = name_rec(CHAR(c) + f->skip, LENGTH(c) - f->skip, u);
    for (int i = 0; i < kHeadBytes; ++i) f->has[i][byte_at(f->rec[u].head, i)] = true;
    poll_every(u);
  }
  f->runs = heap_array<int>(h, (size_t)d);
  for (int u = d - 1; u >= 0; --u)
    f->runs[u] = u + 1 < d && f->rec[u + 1].head == f->rec[u].head && f->rec[u + 1].tail == f->rec[u].tail
                     ? f->runs[u + 1]
                     : u + 1;
  // As many places as make a bucket of a few keys, whose records take a
  // line or two (the table of buckets, a quarter of the keys, is what stays
  // in cache), at most 2^22.
  int count[kHeadBytes];
  long long buckets = 1;
  for (int i = 0; i < kHeadBytes; ++i) {
    int c = 0;
    for (int x = 0; x < 256; ++x) {
      f->rank[i][x] = (uint8_t)(c < 255 ? c : 255);
      c += f->has[i][x];
    }
    count[i] = c;
  }
  for (; f->places < kHeadBytes && buckets * count[f->places] <= (1LL << 22) &&
         4 * buckets < d;
       ++f->places)
    buckets *= count[f->places];
  for (int i = f->places - 1, st = 1; i >= 0; --i) {
    f->stride[i] = st;
    st *= count[i];
  }
  f->bucket = heap_array<int>(h, (size_t)buckets + 1);
  for (long long b = 0, u = 0; b <= buckets; ++b) {
    while (u < d && bucket_of(*f, f->rec[u].head) < b) ++u;
    f->bucket[b] = (int)u;
  }
  return f;
}

void give_key_finder(KeyFinder *f, Heap *h) {
  if (!f) return;
  heap_give(h, f->rec);
  heap_give(h, f->runs);
  heap_give(h, f->bucket);
  heap_give(h, f);
}

namespace {

// The values of m <= kLanes names of text s[b] and length len[b] among the
// keys of f (as values_of gives them), `key` giving each key's text by its
// place u: the names' buckets found first, side by side, and what each reads
// asked for before any waits for it.
template <class KeyText>
void values_by_finder(const KeyFinder &f, const KeyText &key, const char *const *s, const int *len,
                      int m, int *out) {
  const int skip = f.skip;
  Prefix p[kLanes];
  int lo[kLanes], hi[kLanes];
  bool open[kLanes];
  for (int b = 0; b < m; ++b) {
    open[b] = true;
    if (skip > 0) {
      const int k = shared_bytes(f.ref, s[b], len[b] < skip ? len[b] : skip);
      if (k < skip) {
        open[b] = false;
        out[b] = k == len[b] || fold_byte((unsigned char)s[b][k]) < fold_byte((unsigned char)f.ref[k])
                     ? 0
                     : 2 * f.d;
        continue;
      }
    }
    p[b] = fold_prefix(s[b] + skip, len[b] - skip);
    lo[b] = bucket_of(f, p[b].head);
    __builtin_prefetch(&f.bucket[lo[b]]);
  }
  for (int b = 0; b < m; ++b) {
    if (!open[b]) continue;
    const int t = lo[b];
    lo[b] = f.bucket[t];
    hi[b] = f.bucket[t + 1];
    __builtin_prefetch(&f.rec[lo[b]]);
  }
  for (int b = 0; b < m; ++b) {
    if (!open[b]) continue;
    int a = lo[b], z = hi[b];
    while (a < z) {
      const int mid = a + (z - a) / 2;
      if (before(f.rec[mid], p[b].head, p[b].tail))
        a = mid + 1;
      else
        z = mid;
    }
    const int u = a;
    if (u == f.d || f.rec[u].head != p[b].head || f.rec[u].tail != p[b].tail) {
      out[b] = 2 * u;
      continue;
    }
    if ((p[b].tail & 0xff) == 0) {  // both end within the prefix
      out[b] = 2 * u + 1;
      continue;
    }
    const int at = skip + kPrefixBytes;
    const char *rest = s[b] + at;
    int x = u, y = f.runs[u];
    while (x < y) {
      const int mid = x + (y - x) / 2;
      if (name_cmp(key(mid) + at, rest) < 0)
        x = mid + 1;
      else
        y = mid;
    }
    const bool equal = x < f.runs[u] && name_cmp(key(x) + at, rest) == 0;
    out[b] = 2 * x + (int)equal;
  }
}

}  // namespace

// The values of m <= kLanes names. The bucket is found by the prefixes, the
// names side by side: each step of a search waits for the one before, but not
// for the other names'. The text decides only among keys that share a name's
// Prefix and go on past it. Many keys are searched through their finder.
void values_of(const GroupKeys &k, const int *runs, const SEXP *names, int m, int *out) {
  if (k.finder) {
    const char *s[kLanes];
    int len[kLanes];
    for (int b = 0; b < m; ++b) {
      s[b] = CHAR(names[b]);
      len[b] = LENGTH(names[b]);
    }
    values_by_finder(*k.finder, [&](int u) { return key_text(k, u); }, s, len, m, out);
    return;
  }
  const NameRec *rec = k.rec;
  const int d = k.distinct;
  Prefix pre[kLanes];
  const char *text[kLanes];
  int at[kLanes];
  for (int b = 0; b < m; ++b) {
    text[b] = CHAR(names[b]);
    pre[b] = fold_prefix(text[b], LENGTH(names[b]));
    at[b] = 0;
  }
  if (d == 0) {
    for (int b = 0; b < m; ++b) out[b] = 0;
    return;
  }
  for (int len = d; len > 1;) {
    int half = len / 2;
    for (int b = 0; b < m; ++b)
      at[b] += half & -(int)before(rec[at[b] + half], pre[b].head, pre[b].tail);
    len -= half;
  }
  for (int b = 0; b < m; ++b) {
    Prefix p = pre[b];
    int u = at[b] + before(rec[at[b]], p.head, p.tail);
    if (u == d || rec[u].head != p.head || rec[u].tail != p.tail) {
      out[b] = 2 * u;
    } else if ((p.tail & 0xff) == 0) {
      out[b] = 2 * u + 1;  // both end within the Prefix
    } else {
      const char *rest = text[b] + kPrefixBytes;
      int lo = u, hi = runs[u];
      while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (name_cmp(key_text(k, mid) + kPrefixBytes, rest) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      bool equal = lo < runs[u] &&
                   name_cmp(key_text(k, lo) + kPrefixBytes, rest) == 0;
      out[b] = 2 * lo + (int)equal;
    }
  }
}

namespace {

// The values of the names i .. i + m - 1, asking for the memory of those
// after them.
inline void values_at(const GroupKeys &k, const int *runs, const SEXP *p, int n, int i, int m,
                      int *out) {
  for (int b = 0; b < kLanes && i + 2 * kLanes + b < n; ++b) prefetch_text(p[i + 2 * kLanes + b]);
  values_of(k, runs, p + i, m, out);
}

}  // namespace

void count_keys(const SEXP *p, int n, const GroupKeys &k, const int *runs, int group_size,
                CountScratch *x, int *hit, long long *work) {
  const int d = k.distinct;
  for (int b = 0; b < 2 * kLanes && b < n; ++b) prefetch_text(p[b]);
  // Counting takes a counter for each value a name can have, 2d + 2 of them;
  // when there are many more of those than names, the values are sorted
  // instead, and the runs of equal values read off.
  const int values = 2 * d + 2;
  if (values <= 4LL * n + 64) {
    need_array(x->heap, &x->count, &x->count_cap, values);
    int *count = x->count;
    memset(count, 0, sizeof(int) * (size_t)values);
    int lane[kLanes];
    if (x->indices) need_array(x->heap, &x->by_index, &x->by_index_cap, n);
    for (int i = 0; i < n; i += kLanes) {
      poll_every(i, kLanes);
      int m = n - i < kLanes ? n - i : kLanes;
      int *value = x->indices ? x->by_index + i : lane;
      values_at(k, runs, p, n, i, m, value);
      for (int b = 0; b < m; ++b) ++count[value[b]];
    }
    // count[v] becomes the number of names of values below v.
    for (int v = 0, sum = 0; v < values; ++v) {
      int c = count[v];
      count[v] = sum;
      sum += c;
    }
    if (x->indices) {
      // The runs of the keys met, by key text: their hits become indices.
      need_index_room(x, d);
      int m = 0;
      for (int u = 0; u < d; ++u) {
        int less = count[2 * u + 1], equal = count[2 * u + 2] - less;
        if (equal == 0) continue;
        x->run_text[m] = u;
        x->run_lo[m] = less;
        x->run_pos[m++] = hit_in_run(n, less, less + equal - 1);
      }
      hit_indices(x->by_index, n, m, x->run_text, x->run_lo, x->run_pos, x->want, x->slot);
      for (int t = 0; t < m; ++t) x->u_index[x->run_text[t]] = x->run_pos[t];
      for (int r = 0; r < group_size; ++r) {
        int u = k.key_of[r];
        hit[r] = count[2 * u + 2] > count[2 * u + 1] ? x->u_index[u] : -1;
      }
      poll_work(work, 2LL * n + group_size);
      return;
    }
    for (int r = 0; r < group_size; ++r) {
      poll_every(r);
      int u = k.key_of[r];
      int less = count[2 * u + 1], equal = count[2 * u + 2] - less;
      hit[r] = equal > 0 ? hit_in_run(n, less, less + equal - 1) : -1;
    }
  } else {
    need_array(x->heap, &x->value, &x->value_cap, n);
    need_array(x->heap, &x->sorted, &x->sorted_cap, n);
    if (d > x->key_cap) {
      need_array(x->heap, &x->pos_of, &x->key_cap, d);
      for (int u = 0; u < d; ++u) x->pos_of[u] = -1;
    }
    need_array(x->heap, &x->met, &x->met_cap, d);
    int *value = x->value;
    for (int i = 0; i < n; i += kLanes) {
      poll_every(i, kLanes);
      values_at(k, runs, p, n, i, n - i < kLanes ? n - i : kLanes, value + i);
    }
    if (x->indices) {
      need_array(x->heap, &x->by_index, &x->by_index_cap, n);
      memcpy(x->by_index, value, sizeof(int) * (size_t)n);
      need_index_room(x, d);
    }
    merge_sort(IntCmp{}, value, x->sorted, n);
    int nmet = 0;
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && value[j] == value[i]) ++j;
      poll_every(i, j - i);
      if (value[i] & 1) {
        int u = value[i] >> 1;
        x->pos_of[u] = hit_in_run(n, i, j - 1);
        if (x->indices) {
          x->run_text[nmet] = u;
          x->run_lo[nmet] = i;
          x->run_pos[nmet] = x->pos_of[u];
        }
        x->met[nmet++] = u;
      }
      i = j;
    }
    if (x->indices) {
      hit_indices(x->by_index, n, nmet, x->run_text, x->run_lo, x->run_pos, x->want, x->slot);
      for (int t = 0; t < nmet; ++t) x->pos_of[x->met[t]] = x->run_pos[t];
    }
    for (int r = 0; r < group_size; ++r) hit[r] = x->pos_of[k.key_of[r]];
    for (int t = 0; t < nmet; ++t) x->pos_of[x->met[t]] = -1;
  }
  poll_work(work, (long long)n + group_size);
}

}  // namespace tavrolin
