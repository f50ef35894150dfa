#include "scratch.h"

#include <stdlib.h>

namespace tavrolin {

namespace {

void give_back(Heap *h) {
  for (int i = 0; i < h->count; ++i) free(h->block[i]);
  h->count = 0;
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
  if (h->count == kHeapBlocks) Rf_error("the work asked for more blocks of scratch than it may hold");
  void *p = bytes > 0 ? malloc(bytes) : nullptr;
  if (bytes > 0 && !p)
    Rf_error("could not take %.1f MB of memory (%.0f bytes) for scratch", (double)bytes / 1048576.0,
             (double)bytes);
  h->block[h->count++] = p;
  return p;
}

void heap_give(Heap *h, void *p) {
  for (int i = 0; i < h->count; ++i)
    if (h->block[i] == p) {
      free(p);
      h->block[i] = h->block[--h->count];
      return;
    }
}

void *heap_shrink(Heap *h, void *p, size_t bytes) {
  for (int i = 0; i < h->count; ++i)
    if (h->block[i] == p && bytes > 0) {
      // Shrinking in place cannot fail for want of memory; should the
      // allocator still say no, the block stays as it was.
      void *q = realloc(p, bytes);
      if (q) h->block[i] = q;
      return h->block[i];
    }
  return p;
}

void with_heap(Heap *h, void (*work)(Heap *, void *), void *data) {
  h->count = 0;
  Work w{h, work, data};
  SEXP cont = PROTECT(R_MakeUnwindCont());
  R_UnwindProtect(run, &w, clean, h, cont);
  UNPROTECT(1);
}

}  // namespace tavrolin
