/*
 * Keeps the blocks of a piece of work on a doubly linked list, so that one walk frees whatever is
 * still held. with_heap starts the list empty and runs the work under R_UnwindProtect, whose
 * cleanup makes that walk on a return and on a jump alike. Callers get the address just past a
 * block's links, and the other functions step back from it.
 */
#include "scratch.h"

#include <stdlib.h>

namespace tavrolin {

// The links of a block, before its memory; sized so that the memory after
// them keeps the alignment that malloc gives.
struct HeapBlock {
  HeapBlock *prev, *next;
  size_t bytes;
  alignas(alignof(max_align_t)) char memory[1];
};

namespace {

const size_t kLinks = offsetof(HeapBlock, memory);

HeapBlock *block_of(void *p) { return (HeapBlock *)((char *)p - kLinks); }

void unlink(Heap *h, HeapBlock *b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    h->first = b->next;
  if (b->next) b->next->prev = b->prev;
}

void link_first(Heap *h, HeapBlock *b) {
  b->prev = nullptr;
  b->next = h->first;
  if (h->first) h->first->prev = b;
  h->first = b;
}

void give_back(Heap *h) {
  for (HeapBlock *b = h->first; b;) {
    // Read before the free, as the link lies in the block itself.
    HeapBlock *next = b->next;
    free(b);
    b = next;
  }
  h->first = nullptr;
  h->bytes = 0;
}

void count(Heap *h, size_t add, size_t drop) {
  h->bytes += add;
  h->bytes -= drop;
  if (h->bytes > h->peak) h->peak = h->bytes;
}

struct Work {
  Heap *heap;
  void (*work)(Heap *, void *);
  void *data;
};

SEXP run(void *data) {
  Work *w = (Work *)data;
  w->work(w->heap, w->data);
  return R_NilValue;
}

void clean(void *data, Rboolean) { give_back((Heap *)data); }

}  // namespace

void *heap_take(Heap *h, size_t bytes) {
  // Keeps the sum from wrapping: with links of 32 bytes and a 64-bit size_t, a request of 2^64 -
  // 16 would become a malloc of 16 bytes.
  HeapBlock *b = bytes <= (size_t)-1 - kLinks ? (HeapBlock *)malloc(kLinks + bytes) : nullptr;
  if (!b)
    Rf_error("could not take %.1f MB of memory (%.0f bytes) for scratch", (double)bytes / 1048576.0,
             (double)bytes);
  b->bytes = bytes;
  link_first(h, b);
  count(h, bytes, 0);
  return b->memory;
}

void heap_give(Heap *h, void *p) {
  if (!p) return;
  HeapBlock *b = block_of(p);
  unlink(h, b);
  count(h, 0, b->bytes);
  free(b);
}

void *heap_shrink(Heap *h, void *p, size_t bytes) {
  HeapBlock *b = block_of(p);
  // realloc may move the block, which would leave its neighbours pointing at freed memory, so it
  // leaves the list first.
  unlink(h, b);
  // Shrinking in place cannot fail for want of memory; should the allocator
  // still say no, the block stays as it was.
  HeapBlock *q = (HeapBlock *)realloc(b, kLinks + bytes);
  if (q) {
    b = q;
    // `bytes` must not exceed the old size, still in b->bytes here, or the difference wraps.
    count(h, 0, b->bytes - bytes);
    b->bytes = bytes;
  }
  link_first(h, b);
  return b->memory;
}

void *heap_keep(Heap *h, void *p) {
  if (!p) return p;
  HeapBlock *b = block_of(p);
  unlink(h, b);
  count(h, 0, b->bytes);
  b->prev = b->next = nullptr;
  return p;
}

void heap_free_kept(void *p) {
  if (p) free(block_of(p));
}

void with_heap(Heap *h, void (*work)(Heap *, void *), void *data) {
  // Blocks still listed in h would be forgotten here, not freed, so h must hold none on entry.
  h->first = nullptr;
  h->bytes = h->peak = 0;
  Work w{h, work, data};
  SEXP cont = PROTECT(R_MakeUnwindCont());
  R_UnwindProtect(run, &w, clean, h, cont);
  UNPROTECT(1);
}

}  // namespace tavrolin
