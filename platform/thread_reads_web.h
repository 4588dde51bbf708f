#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morvick {

// Reads of the web build's archives on the threads that ask for them. A file of the module's
// file system lives on the module's main thread, and every read that another thread makes of
// it waits there, one after the other, for that thread's turn: the picture threads would
// spend more time waiting than converting. The page hands each of the module's threads the
// chosen files themselves, by path, and a thread reads those on its own. Anything else (a
// file the thread was not given, a read on the main thread) goes through the file system.
//
// Each read of a chosen file costs the browser a round trip of a millisecond or more, whatever
// its size, and the browser serves few of them at a time; the job reads many short pieces
// (chunk headers, the block after a jump) and the picture threads read neighbouring pieces
// one after the other. So the threads share a few large blocks of each open file: a block is
// read once, by the first thread that needs it, and every thread takes its bytes from there.
// The blocks are a small part of an archive, never the whole.
struct SharedBlocks;

// The shared blocks of the file opened from path, held by its InputFile while it is open.
std::shared_ptr<SharedBlocks> shared_blocks_for(const std::string& path);

// Reads up to length bytes from offset of the file from the chosen file, when this thread has
// it: the count read (short only at the end of the file). -1 when this thread has no such file
// or the browser failed to read it; the caller then reads through the file system.
long read_on_this_thread(SharedBlocks& file, uint64_t offset, size_t length, uint8_t* buffer);

}  // namespace morvick
