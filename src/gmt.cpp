// Reading a GMT file, the form gene-set collections are shipped in: one set
// a line, its name, a description and its genes, separated by tabs. R reads
// the file's bytes through its own connections (plain or compressed), in
// chunks, and gives them here as raw vectors; what is here makes the list of
// sets from them, in two passes over the lines:
//   1. the sets counted, and each line checked (a line of one field, or one
//      holding a NUL byte, is an error naming it);
//   2. each set's vector made, its genes put in as they come.
// A line ends at LF, a CR before it dropped; a line of nothing but tabs
// and spaces is blank, and skipped. The first field is the set's name, the
// second its description (both kept as written, empty or not), and each
// field after them that is not empty a gene.
//
// A collection's genes repeat, each in about a hundred sets: every gene's
// string is made once, and found again by its bytes in a table of the
// call's own, so that the sets share one CHARSXP a gene (as R's string cache
// would make them, at the cost of its lookup for every name), which the sort
// by ranks then reads once. Names, descriptions and genes are declared
// UTF-8.
#include <limits.h>
#include <string.h>

#include "args.h"
#include "gmt.h"
#include "match.h"
#include "order.h"

namespace tavrolin {

namespace {

// The bytes as R read them: chunk c holds len[c] bytes at at[c].
struct Chunks {
  const char *const *at;
  const R_xlen_t *len;
  int n;
};

// Reads the lines of the chunks in turn. A line that lies within one chunk
// is given where it lies; one that runs on into the next chunk is copied
// into `buf`, from the heap.
struct LineReader {
  Chunks c;
  int chunk;
  R_xlen_t pos;
  char *buf;
  size_t cap;
  Heap *heap;
  long long number;  // of the line last read, from 1
};

void start_lines(LineReader *r, const Chunks &c, Heap *h) {
  memset(r, 0, sizeof *r);
  r->c = c;
  r->heap = h;
  while (r->chunk < c.n && c.len[r->chunk] == 0) ++r->chunk;
}

void buffer_append(LineReader *r, size_t *used, const char *s, size_t n) {
  if (*used + n > r->cap) {
    size_t cap = r->cap ? r->cap : 4096;
    while (cap < *used + n) cap *= 2;
    char *more = heap_array<char>(r->heap, cap);
    if (*used) memcpy(more, r->buf, *used);
    heap_give(r->heap, r->buf);
    r->buf = more;
    r->cap = cap;
  }
  memcpy(r->buf + *used, s, n);
  *used += n;
}

// After pos moved on in the current chunk: to the next chunk with bytes,
// once this one is read.
void next_chunk_if_done(LineReader *r) {
  while (r->chunk < r->c.n && r->pos >= r->c.len[r->chunk]) {
    ++r->chunk;
    r->pos = 0;
  }
}

// The next line, without its LF (and the CR before it); false at the end.
bool next_line(LineReader *r, const char **line, size_t *len) {
  if (r->chunk >= r->c.n) return false;
  ++r->number;
  const char *base = r->c.at[r->chunk];
  const R_xlen_t n = r->c.len[r->chunk];
  const char *nl = (const char *)memchr(base + r->pos, '\n', (size_t)(n - r->pos));
  if (nl) {
    *line = base + r->pos;
    *len = (size_t)(nl - *line);
    r->pos = nl - base + 1;
    next_chunk_if_done(r);
  } else {
    // The line runs on past this chunk.
    size_t used = 0;
    for (;;) {
      const char *from = r->c.at[r->chunk] + r->pos;
      const R_xlen_t left = r->c.len[r->chunk] - r->pos;
      const char *end = (const char *)memchr(from, '\n', (size_t)left);
      if (end) {
        buffer_append(r, &used, from, (size_t)(end - from));
        r->pos += end - from + 1;
        next_chunk_if_done(r);
        break;
      }
      buffer_append(r, &used, from, (size_t)left);
      r->pos = r->c.len[r->chunk];
      next_chunk_if_done(r);
      if (r->chunk >= r->c.n) break;
    }
    *line = r->buf;
    *len = used;
  }
  if (*len > 0 && (*line)[*len - 1] == '\r') --*len;
  return true;
}

bool blank(const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != '\t' && s[i] != ' ') return false;
  return true;
}

// Where the field that starts at s ends (a tab, or the end of the line).
inline const char *field_end(const char *s, const char *end) {
  const char *t = (const char *)memchr(s, '\t', (size_t)(end - s));
  return t ? t : end;
}

[[noreturn]] void line_error(long long number, const char *what, const char *s, size_t n) {
  char msg[400];
  // the line's start, its tabs and NUL bytes shown as spaces
  char start[64];
  size_t m = n < 60 ? n : 60;
  for (size_t i = 0; i < m; ++i) start[i] = s[i] == '\0' || s[i] == '\t' ? ' ' : s[i];
  start[m] = '\0';
  snprintf(msg, sizeof msg, "line %lld (\"%s%s\") %s", number, start, n > 60 ? "..." : "", what);
  arg_error(arg("file"), msg);
}

// The genes' strings made so far, found by their bytes: open addressing
// over a hash of the bytes, at most half full; a slot holds the string with
// its length, the hash's top bits and its first 16 bytes, so that a gene of
// at most 16 bytes (nearly every gene) is found without reading the string,
// and a longer one reads the string only where all of these match.
struct GeneSlot {
  SEXP c;
  uint32_t top;
  uint32_t len;
  uint64_t head[2];  // the first 16 bytes, zero past the end
};
struct Genes {
  GeneSlot *slot;
  int bits, used;
  Heap *heap;
};

// The first 16 bytes of s[0 .. n - 1], zero past its end, as two words.
inline void head_bytes(const char *s, size_t n, uint64_t head[2]) {
  head[0] = first_bytes_high(s, n < 8 ? (int)n : 8);
  head[1] = n > 8 ? first_bytes_high(s + 8, n < 16 ? (int)n - 8 : 8) : 0;
}

// A hash of n bytes whose first 16 are `head`, the rest read eight at a
// time.
inline uint64_t bytes_hash(const char *s, size_t n, const uint64_t head[2]) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  h = (h ^ head[0]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
  h = (h ^ head[1]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 32;
  size_t i = 16;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < n) h = (h ^ first_bytes_high(s + i, (int)(n - i))) * 0xC4CEB9FE1A85EC53ull;
  return (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull;
}

void make_genes(Genes *g, int bits, Heap *h) {
  g->slot = heap_array<GeneSlot>(h, (size_t)1 << bits);
  memset(g->slot, 0, sizeof(GeneSlot) << bits);
  g->bits = bits;
  g->used = 0;
  g->heap = h;
}

inline unsigned gene_slot(uint32_t top, int bits) { return top >> (32 - bits); }

void grow_genes(Genes *g) {
  GeneSlot *old = g->slot;
  const int old_bits = g->bits, used = g->used;
  make_genes(g, old_bits + 1, g->heap);
  const unsigned mask = (1u << g->bits) - 1;
  for (size_t s = 0; s < ((size_t)1 << old_bits); ++s) {
    if (!old[s].c) continue;
    unsigned at = gene_slot(old[s].top, g->bits);
    while (g->slot[at].c) at = (at + 1) & mask;
    g->slot[at] = old[s];
  }
  g->used = used;
  heap_give(g->heap, old);
}

inline SEXP text_of(const char *s, size_t n, long long line) {
  if (n > (size_t)INT_MAX) line_error(line, "has a field longer than 2147483647 bytes", s, 60);
  return Rf_mkCharLenCE(s, (int)n, CE_UTF8);
}

// The gene of bytes s[0 .. n - 1], of first 16 bytes `head` and hash top
// bits `top`: the string made before, or a new one, which `made` says; a
// new string must be put at once into a vector that keeps it alive.
inline SEXP gene_of(Genes *g, const char *s, size_t n, const uint64_t head[2], uint32_t top,
                    long long line, bool *made) {
  const unsigned mask = (1u << g->bits) - 1;
  unsigned at = gene_slot(top, g->bits);
  for (; g->slot[at].c; at = (at + 1) & mask) {
    const GeneSlot &x = g->slot[at];
    if (x.top == top && x.len == n && x.head[0] == head[0] && x.head[1] == head[1] &&
        (n <= 16 || memcmp(CHAR(x.c) + 16, s + 16, n - 16) == 0)) {
      *made = false;
      return x.c;
    }
  }
  SEXP c = text_of(s, n, line);
  g->slot[at] = GeneSlot{c, top, (uint32_t)n, {head[0], head[1]}};
  if (2 * ++g->used > (1 << g->bits)) grow_genes(g);
  *made = true;
  return c;
}

// A gene's field of a line: its bytes, its first 16 of them, their hash's
// top bits and its string.
struct Field {
  const char *s;
  uint32_t n, top;
  uint64_t head[2];
  SEXP c;
};

struct GmtWork {
  Chunks chunks;
  SEXP res;  // element 0: the list of sets, 1: the names, 2: the descriptions
};

void read_sets(Heap *h, void *data) {
  GmtWork *w = (GmtWork *)data;
  LineReader r;
  // Pass 1: the sets counted, each line checked.
  start_lines(&r, w->chunks, h);
  const char *line;
  size_t len;
  long long sets = 0, bytes = 0;
  while (next_line(&r, &line, &len)) {
    if (memchr(line, '\0', len)) line_error(r.number, "holds a NUL byte", line, len);
    poll_span(bytes, (long long)len + 1);
    bytes += (long long)len + 1;
    if (blank(line, len)) continue;
    if (!memchr(line, '\t', len))
      line_error(r.number,
                 "holds one field: each line of a GMT file holds a set's name, a description "
                 "and the set's genes, separated by tabs",
                 line, len);
    ++sets;
  }
  if (sets > INT_MAX) arg_error(arg("file"), "holds more sets than an R list can hold");
  SET_VECTOR_ELT(w->res, 0, Rf_allocVector(VECSXP, (R_xlen_t)sets));
  SET_VECTOR_ELT(w->res, 1, Rf_allocVector(STRSXP, (R_xlen_t)sets));
  SET_VECTOR_ELT(w->res, 2, Rf_allocVector(STRSXP, (R_xlen_t)sets));
  SEXP list = VECTOR_ELT(w->res, 0), names = VECTOR_ELT(w->res, 1), about = VECTOR_ELT(w->res, 2);
  // Pass 2: each set's vector.
  Genes genes;
  make_genes(&genes, 12, h);
  int field_cap = 1024;
  Field *field = heap_array<Field>(h, (size_t)field_cap);
  start_lines(&r, w->chunks, h);
  R_xlen_t i = 0;
  bytes = 0;
  while (next_line(&r, &line, &len)) {
    poll_span(bytes, (long long)len + 1);
    bytes += (long long)len + 1;
    if (blank(line, len)) continue;
    const char *end = line + len;
    const char *name_end = field_end(line, end);
    SET_STRING_ELT(names, i, text_of(line, (size_t)(name_end - line), r.number));
    const char *desc = name_end + 1;
    const char *desc_end = field_end(desc, end);
    SET_STRING_ELT(about, i, text_of(desc, (size_t)(desc_end - desc), r.number));
    // The genes' fields, gathered with their hashes.
    int n = 0;
    for (const char *f = desc_end; f < end;) {
      const char *e = field_end(f + 1, end);
      if (e > f + 1) {
        if (n == field_cap) {
          Field *more = heap_array<Field>(h, 2 * (size_t)field_cap);
          memcpy(more, field, sizeof(Field) * (size_t)field_cap);
          heap_give(h, field);
          field = more;
          field_cap *= 2;
        }
        const size_t fn = (size_t)(e - (f + 1));
        if (fn > (size_t)INT_MAX) line_error(r.number, "has a field longer than 2147483647 bytes", f + 1, 60);
        field[n].s = f + 1;
        field[n].n = (uint32_t)fn;
        head_bytes(f + 1, fn, field[n].head);
        field[n].top = (uint32_t)(bytes_hash(f + 1, fn, field[n].head) >> 32);
        ++n;
      }
      f = e;
    }
    // Each field's string, the table's slot of a field a few on asked for
    // ahead; a new string put into the set's vector at once, which keeps it
    // alive. Then every string put in, the header of one a few on (which
    // the vector's write reads) asked for ahead.
    SEXP set = Rf_allocVector(STRSXP, n);
    SET_VECTOR_ELT(list, i, set);
    for (int k = 0; k < n; ++k) {
      if (k + 4 < n) __builtin_prefetch(&genes.slot[gene_slot(field[k + 4].top, genes.bits)]);
      bool made;
      field[k].c = gene_of(&genes, field[k].s, field[k].n, field[k].head, field[k].top, r.number, &made);
      if (made) SET_STRING_ELT(set, k, field[k].c);
    }
    for (int k = 0; k < n; ++k) {
      if (k + 8 < n) __builtin_prefetch(field[k + 8].c);
      SET_STRING_ELT(set, k, field[k].c);
    }
    ++i;
  }
}

}  // namespace

SEXP read_gmt_chunks(SEXP chunks) {
  if (TYPEOF(chunks) != VECSXP) arg_error(arg("file"), "was not read as raw chunks");
  const int n = short_length(chunks, arg("file"));
  const char **at = (const char **)R_alloc(n > 0 ? n : 1, sizeof(char *));
  R_xlen_t *len = (R_xlen_t *)R_alloc(n > 0 ? n : 1, sizeof(R_xlen_t));
  for (int c = 0; c < n; ++c) {
    SEXP x = VECTOR_ELT(chunks, c);
    if (TYPEOF(x) != RAWSXP) arg_error(arg("file"), "was not read as raw chunks");
    at[c] = (const char *)RAW(x);
    len[c] = XLENGTH(x);
  }
  GmtWork w{Chunks{at, len, n}, PROTECT(Rf_allocVector(VECSXP, 3))};
  Heap heap;
  with_heap(&heap, read_sets, &w);
  SEXP sets = PROTECT(VECTOR_ELT(w.res, 0));
  SET_VECTOR_ELT(w.res, 0, R_NilValue);  // so that the result is referred to once
  Rf_setAttrib(sets, R_NamesSymbol, VECTOR_ELT(w.res, 1));
  Rf_setAttrib(sets, Rf_install("descriptions"), VECTOR_ELT(w.res, 2));
  UNPROTECT(2);
  return sets;
}

}  // namespace tavrolin
