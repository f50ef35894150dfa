// Scratch from the process heap for one long piece of work, given back on
// every way out of it: when it returns, and when R jumps out of it on an
// error or on an interrupt that R_CheckUserInterrupt raises.
//
// R's transient allocator (R_alloc) needs no such care, as R reclaims its
// blocks when the call returns, but it counts them towards R's garbage
// collections: with millions of strings alive, a collection costs more than a
// large sort or matching itself, and R cannot be interrupted while it
// collects. So the large sorts and the matching take their scratch here.
#ifndef TAVROLIN_SCRATCH_H
#define TAVROLIN_SCRATCH_H

#include <stddef.h>

#include <Rinternals.h>

namespace tavrolin {

// The blocks that a piece of work holds, each preceded by its links in a
// list, so that a block is given back at once and any number can be held.
struct HeapBlock;

struct Heap {
  HeapBlock *first;
  // What the blocks held take now, and the most they took at once.
  size_t bytes, peak;
};

// A block of `bytes` from the process heap, held by h until h is given back,
// aligned as malloc aligns. When the heap has no such block, it is an R
// error that says how much was asked for (and the blocks held are given back
// as R leaves the work).
void *heap_take(Heap *h, size_t bytes);

// The same for `count` values of type T (at least one).
template <class T>
T *heap_array(Heap *h, size_t count) {
  return (T *)heap_take(h, sizeof(T) * (count > 0 ? count : 1));
}

// Gives a block that h holds back before the work ends.
void heap_give(Heap *h, void *p);

// Keeps only the first `bytes` of a block that h holds, giving the rest of
// its memory back; returns where the block now is (its contents up to
// `bytes` unchanged).
void *heap_shrink(Heap *h, void *p, size_t bytes);

// Takes a block out of h, which then no longer gives it back: the block
// outlives the work, and is given back by heap_free_kept, once whatever
// keeps it (an external pointer's finalizer) is done with it.
void *heap_keep(Heap *h, void *p);
void heap_free_kept(void *p);

// Runs work(data), which may take blocks with heap_take, and gives back every
// block it took however it ends. `work` must leave no C++ object with a
// destructor alive across a call that can leave by an R error.
void with_heap(Heap *h, void (*work)(Heap *h, void *data), void *data);

}  // namespace tavrolin

#endif
