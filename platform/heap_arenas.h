#pragma once

namespace morvick {

// Keeps the C library from giving every thread a heap of its own. The GNU C library reserves
// 64 MiB of address space for each such heap, so sixteen picture threads would reserve a
// gigabyte that the conversion never touches, and a process limited in address space would
// run out of it while using a tenth. The picture threads allocate little once they have their
// buffers, so sharing two heaps costs them nothing measurable. The heaps also grow in steps of
// 16 MiB of address space rather than a page or two at a time, and the shared heap, made when
// a second thread first allocates, starts with that much: each step changes the address
// space, which holds up for a moment every thread of the process that touches a new page,
// and a thread that waits there may lose its processor for milliseconds. Only the pages
// touched take memory. A setting of the whole process, for the rest of its life, best made at
// start-up: the library fixes its number of heaps for good once it has made more than eight.
// Where it has no such heaps, nothing happens.
void share_heap_arenas();

// While one is alive, the heaps keep the memory freed to them instead of giving memory back
// and taking it again as pictures come and go; each such change of the address space holds
// up the other threads as above. The memory kept is given back when the hold ends. One at a
// time; where the C library has no such settings, nothing happens.
class HeapGrowthHold {
  public:
    HeapGrowthHold();
    ~HeapGrowthHold();
    HeapGrowthHold(const HeapGrowthHold&) = delete;
    HeapGrowthHold& operator=(const HeapGrowthHold&) = delete;
};

}  // namespace morvick
