#pragma once

#include <cstddef>
#include <cstdint>

namespace morvick {

// Walks the raw deflate stream in data[0, size) as zlib's inflate reads it, decoding every
// symbol without writing the output, and tells whether zlib takes a stream that libdeflate has
// inflated: true, with end set to the offset of the byte after the final block, when every
// block is sound; false at the first fault zlib refuses (a block of type 3; a stored block
// whose length and its complement disagree; more than 286 literal/length or 30 distance codes;
// a code-length code that is incomplete or over-subscribed; a repeat with no length before it
// or running past the lengths; no code for the end of the block; a literal/length code that is
// over-subscribed, or incomplete other than a single code of one bit; a distance code that is
// over-subscribed, or incomplete other than a single code of one bit or none at all; a
// codeword no symbol has; the literal/length symbols 286 and 287 or the distances 30 and 31)
// or where the data ends inside the stream. A distance past the bytes written so far is left
// to libdeflate, which refuses it as zlib does: up to the first fault the two read the same
// symbols. The walk needs no memory beyond a few kilobytes of tables on the stack.
bool check_deflate(const uint8_t* data, size_t size, size_t& end);

}  // namespace morvick
