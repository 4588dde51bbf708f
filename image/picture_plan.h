#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/piece_starts.h"
#include "platform/file_access.h"

namespace morvick {

// How the image conversion spreads its pieces over threads: in which order they start the
// pieces, and how far ahead of the piece being committed they may run.

// Pieces the threads may run ahead of the piece being committed. An outcome waiting for its
// turn holds one record of at most 64 KiB, so this bounds them to 16 MiB, while a costly
// picture may start early or take long without the others waiting for it.
inline constexpr size_t kPiecesAhead = 256;

// What each piece is expected to cost, in arbitrary units: its stored bytes and the pixels its
// header announces (a header that cannot be read counts as the stand-in's pixels). The walk
// notes the headers as it finds the pieces; pieces without them have their headers read from
// the archive, on up to `threads` threads, each with a run of at least kMinCostsPerThread
// pieces: where each read waits long (a browser's read of a chosen file takes a millisecond
// or so), reading them one after the other would hold up the pictures.
inline constexpr size_t kMinCostsPerThread = 64;
std::vector<uint64_t> picture_costs(const InputFile& archive, const PieceStarts& pieces,
                                    int threads = 1);

}  // namespace morvick
