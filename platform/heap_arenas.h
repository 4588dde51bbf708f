#pragma once

namespace morvick {

// Keeps the C library from giving every thread a heap of its own. The GNU C library reserves
// 64 MiB of address space for each such heap, so sixteen picture threads would reserve a
// gigabyte that the conversion never touches, and a process limited in address space would
// run out of it while using a tenth. The picture threads allocate little once they have their
// buffers, so sharing two heaps costs them nothing measurable. A setting of the whole
// process, for the rest of its life, best made at start-up: the library fixes its number of
// heaps for good once it has made more than eight. Where it has no such heaps, nothing
// happens.
void share_heap_arenas();

}  // namespace morvick
