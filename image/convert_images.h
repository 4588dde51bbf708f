#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image/ordered_pieces.h"
#include "image/piece_starts.h"
#include "job/conversion_context.h"
#include "job/conversion_outcome.h"
#include "job/output_mode.h"
#include "platform/file_access.h"

namespace morvick {

// The database the image conversion writes into the output folder.
inline constexpr std::string_view kImagesDatabaseFile = "qrv_res.pdb";

// What went wrong with one picture, if anything. At most one fault can happen: a stand-in's
// record is far below the limit, and memory that runs out leaves no record at all.
enum class PictureFault {
    none,
    damaged,        // the piece could not be decoded; a stand-in was coded
    over_limit,     // the coder cut the record at its limit
    out_of_memory,  // memory ran out while converting; record holds nothing
};

// What converting one piece produced, held until the conversion commits it.
struct PieceOutcome {
    std::vector<uint8_t> record;  // the image record's bytes
    PictureFault fault = PictureFault::none;
};

// The pieces of an archive converted in order, on the job's thread or ahead of it on threads.
using PieceRunner = OrderedPieces<PieceOutcome>;

// Converts pieces of the archive into outcomes, with buffers of its own for each thread.
PieceRunner::WorkFactory piece_work_factory(const InputFile& archive, const PieceStarts& pieces,
                                            OutputMode output_mode);

// The runner of the conversion's pieces on `threads` threads (no more than there are pieces),
// which start the costly pieces early (picture_start_order) within kPiecesAhead.
PieceRunner piece_runner(const InputFile& archive, const PieceStarts& pieces, int threads,
                         const PieceRunner::WorkFactory& make_work);

// The stop poll before each piece. On threads the job's thread sleeps whenever it waits for a
// picture, which leaves the processor to the others already; yielding as well would put it
// behind every busy thread of the machine, a time slice each piece, while the pictures wait to
// be committed.
bool stop_before_piece(const ConversionContext& context, const PieceRunner& runner);

// Shows the message of a picture's fault, if it has one; false when it ran out of memory,
// which ends the conversion.
bool tell_picture_fault(JobReporter& reporter, size_t index, PictureFault fault);

// Converts the game's "res.mip" into "qrv_res.pdb" in the output folder, reporting progress
// from base to base + share.
ConversionOutcome convert_images(const ConversionContext& context, int32_t share, int32_t base);

}  // namespace morvick
