#include "image/convert_images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/decode_png.h"
#include "image/image_messages.h"
#include "image/picture_plan.h"
#include "image/piece_starts.h"
#include "image/process_picture.h"
#include "job/job_messages.h"
#include "job/open_archive.h"
#include "pdb/pdb_layout.h"
#include "pdb/pdb_stream.h"
#include "platform/cpu_count.h"
#include "platform/file_access.h"
#include "platform/heap_arenas.h"

namespace morvick {

namespace {

constexpr std::string_view kArchiveName = "res.mip";

constexpr std::string_view kDatabaseName = "PalmQRV png File";
constexpr std::string_view kDatabaseType = "aC18";
constexpr std::string_view kDatabaseCreator = "pQRV";
constexpr uint32_t kFirstUniqueId = 0x34F300;

constexpr uint8_t kSignature[kPngSignatureSize] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Converts pieces of the archive into records, one at a time, with buffers of its own.
class PieceConverter {
  public:
    // Every picture is coded with compression type 3, whatever the type field of output_mode.
    PieceConverter(const InputFile& archive, const PieceStarts& pieces, OutputMode output_mode)
        : archive_(archive),
          pieces_(pieces),
          output_mode_(output_mode.with_compression_type(kTypeLzType3)),
          stream_(std::make_unique_for_overwrite<uint8_t[]>(kStreamWindow)),
          record_(kRecordBufferSize) {}

    // Memory that runs out here, in the decoder or in an allocation, costs the piece, not the
    // process: the outcome says so (the runner's own for std::bad_alloc) and the conversion
    // decides what becomes of the run.
    void convert(size_t index, PieceOutcome& outcome) {
        outcome.fault = convert_piece(index, outcome.record);
        if (outcome.fault == PictureFault::out_of_memory) outcome.record.clear();
    }

  private:
    PictureFault convert_piece(size_t index, std::vector<uint8_t>& stored_record) {
        const uint64_t start = pieces_.starts[index];
        const uint64_t length = piece_end(pieces_, index) - start;
        DecodedImage image;
        bool damaged = true;
        if (length > kMaxPieceLength) {
            // Not read at all: the same stand-in and message as a picture that fails to decode.
            image = buffers_.image_for(nullptr, 0);
            set_stand_in(image);
        } else {
            image = open_stream(start, static_cast<size_t>(length));
            shrink_while_decoding(image, output_mode_);
            const DecodeStatus status = decode_png(image);
            if (status == DecodeStatus::out_of_memory) return PictureFault::out_of_memory;
            damaged = status == DecodeStatus::damaged;
        }
        const ReducedImage reduced = process_picture(image, output_mode_);
        const CompressedRecord record = compress_image(reduced, record_);
        const size_t stored = static_cast<size_t>(
            std::clamp<int32_t>(record.length, 0, static_cast<int32_t>(kRecordBufferSize)));
        stored_record.assign(record_.begin(), record_.begin() + static_cast<ptrdiff_t>(stored));
        if (damaged) return PictureFault::damaged;
        return record.over_limit ? PictureFault::over_limit : PictureFault::none;
    }

    // The PNG stream of a piece: the signature, then the piece, complemented when its first
    // byte is 0xFF. The stream buffer holds the stream's first bytes; a piece too long for it
    // is read on, a window at a time, as the decoder reaches further.
    DecodedImage open_stream(uint64_t start, size_t length) {
        piece_start_ = start;
        stream_size_ = kPngSignatureSize + length;
        std::memcpy(stream_.get(), kSignature, kPngSignatureSize);
        uint8_t* piece = stream_.get() + kPngSignatureSize;
        const size_t held = std::min(length, kStreamWindow - kPngSignatureSize);
        read_piece(0, held, piece);
        complemented_ = held > 0 && piece[0] == 0xFF;
        if (complemented_) complement(piece, held);
        return buffers_.image_for(stream_.get(), kPngSignatureSize + held, stream_size_,
                                  StreamSource{load_window, this});
    }

    // The stream's bytes from offset (past the signature) on, into the stream buffer.
    static size_t load_window(void* context, size_t offset) {
        auto* self = static_cast<PieceConverter*>(context);
        const size_t n = std::min(kStreamWindow, self->stream_size_ - offset);
        // A window from the stream's first bytes (the decoder starting again) holds the
        // signature first, which is no part of the piece.
        const size_t head = offset < kPngSignatureSize ? kPngSignatureSize - offset : 0;
        uint8_t* out = self->stream_.get();
        std::memcpy(out, kSignature + (kPngSignatureSize - head), head);
        self->read_piece(offset + head - kPngSignatureSize, n - head, out + head);
        if (self->complemented_) complement(out + head, n - head);
        return n;
    }

    // Bytes the archive did not deliver read as zeros.
    void read_piece(uint64_t from, size_t count, uint8_t* out) const {
        const size_t got = read_at(archive_, piece_start_ + from, count, out);
        if (got < count) std::memset(out + got, 0, count - got);
    }

    static void complement(uint8_t* bytes, size_t count) {
        for (size_t n = 0; n < count; ++n) bytes[n] = static_cast<uint8_t>(~bytes[n]);
    }

    const InputFile& archive_;
    const PieceStarts& pieces_;
    OutputMode output_mode_;
    PictureBuffers buffers_;
    // Not cleared: only the bytes a piece fills are read, so only the pages that the longest
    // piece so far has reached take memory.
    std::unique_ptr<uint8_t[]> stream_;
    std::vector<uint8_t> record_;
    uint64_t piece_start_ = 0;  // the piece being decoded
    size_t stream_size_ = 0;
    bool complemented_ = false;
};

// The piece loop: progress, cancellation and status before each piece, then its messages and
// its record, all on the job's thread and in piece order, whichever thread converted it. Ends
// with cancelled at a stop, out_of_memory (told) when a picture ran out of memory, otherwise
// written: every record is in the database, which is still to be put in place.
ConversionOutcome convert_pieces(const ConversionContext& context, const InputFile& archive,
                                 const PieceStarts& pieces, int threads, int32_t share,
                                 int32_t base, PdbStream& database) {
    JobReporter& reporter = context.reporter;
    const size_t count = pieces.starts.size();
    // One more than the number of pieces, as a start table ended by its terminator counts.
    const int64_t divisor = static_cast<int64_t>(count) + 1;
    PieceRunner runner =
        piece_runner(archive, pieces, threads,
                     piece_work_factory(archive, pieces, context.settings.output_mode));
    ConversionOutcome outcome = ConversionOutcome::written;
    runner.run_in_order(
        count,
        [&](size_t i) {
            reporter.set_progress(
                static_cast<int32_t>(base + static_cast<int64_t>(i) * share / divisor));
            if (stop_before_piece(context, runner)) {
                outcome = ConversionOutcome::cancelled;
                return false;
            }
            reporter.set_piece_status(picture_status_text(i), {kPicturePieceKind, count});
            return true;
        },
        [&](size_t i, const PieceOutcome& piece) {
            if (!tell_picture_fault(reporter, i, piece.fault)) {
                outcome = ConversionOutcome::out_of_memory;
                return false;
            }
            database.append_record(piece.record);
            return true;
        });
    return outcome;
}

ConversionOutcome write_database(const ConversionContext& context, PdbStream& database) {
    switch (database.finish()) {
        case PdbWriteResult::written:
            return ConversionOutcome::written;
        case PdbWriteResult::too_many_records:
            context.reporter.show_message(kTooManyRecordsText);
            return ConversionOutcome::capacity_exceeded;
        case PdbWriteResult::not_written:
            break;
    }
    const std::string detail = database.problem().text();
    context.reporter.show_message(
        {kImagesWriteFailedText, kDefaultCaption, MessageSource::conversion, detail});
    return ConversionOutcome::output_not_written;
}

}  // namespace

PieceRunner::WorkFactory piece_work_factory(const InputFile& archive, const PieceStarts& pieces,
                                            OutputMode output_mode) {
    return [&archive, &pieces, output_mode]() -> PieceRunner::Work {
        auto converter = std::make_shared<PieceConverter>(archive, pieces, output_mode);
        return [converter](size_t index, PieceOutcome& outcome) {
            converter->convert(index, outcome);
        };
    };
}

PieceRunner piece_runner(const InputFile& archive, const PieceStarts& pieces, int threads,
                         const PieceRunner::WorkFactory& make_work) {
    const size_t count = pieces.starts.size();
    // No more threads than pieces.
    const int used = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), std::max<size_t>(count, 1)));
    return PieceRunner(used, count, kPiecesAhead, make_work, {{}, PictureFault::out_of_memory},
                       [&archive, &pieces, used] {
                           return picture_start_order(picture_costs(archive, pieces, used), used,
                                                      kPiecesAhead);
                       });
}

bool stop_before_piece(const ConversionContext& context, const PieceRunner& runner) {
    return runner.threaded() ? stop_requested(context) : poll_cancel(context);
}

bool tell_picture_fault(JobReporter& reporter, size_t index, PictureFault fault) {
    switch (fault) {
        case PictureFault::none:
            return true;
        case PictureFault::damaged:
            reporter.show_message(damaged_picture_text(index));
            return true;
        case PictureFault::over_limit:
            reporter.show_message({kOverLimitText, kType3Caption, MessageSource::record_coder});
            return true;
        case PictureFault::out_of_memory:
            // On whichever thread it ran out, memory ends the conversion: nothing is written.
            reporter.show_message(kOutOfMemoryText);
            return false;
    }
    return true;
}

namespace {

// The conversion of an opened archive. Memory that runs out on the job's thread (the piece
// list, the database's record list, the buffers of the one converter) throws std::bad_alloc,
// and the unwinding takes every thread and the temporary file with it.
ConversionOutcome convert_archive(const ConversionContext& context, InputFile& archive,
                                  int32_t share, int32_t base) {
    // Counted once: what the machine has free may change during the run.
    const int threads = resolved_threads(context.settings.threads);
    // Before the walk's threads first allocate, so that they and the picture threads share the
    // heaps, grown in large steps.
    share_heap_arenas();
    const PieceStarts pieces = find_piece_starts(archive, threads);
    if (!pieces.ok()) {
        context.reporter.show_message(piece_walk_error_text(pieces));
        return ConversionOutcome::archive_damaged;
    }
    // One record per piece: more than the database holds is refused before any picture.
    if (pieces.starts.size() > kPdbMaxRecords) {
        context.reporter.show_message(kTooManyRecordsText);
        return ConversionOutcome::capacity_exceeded;
    }
    // Each record goes to the output's temporary file as it is committed; the file is put in
    // place (or its failure told) only after the last piece, as if it were written then.
    PdbStream database(output_path(context.settings.output_folder, kImagesDatabaseFile),
                       {kDatabaseName, kDatabaseType, kDatabaseCreator}, pieces.starts.size(),
                       kFirstUniqueId);
    // The threads and their buffers end here, before the output is put in place.
    const ConversionOutcome converted =
        convert_pieces(context, archive, pieces, threads, share, base, database);
    close_file(archive);
    if (converted == ConversionOutcome::out_of_memory) return converted;

    // A stop that arrives after the last poll still stops the write; one after this point
    // no longer does.
    if (converted == ConversionOutcome::cancelled || stop_requested(context)) {
        return ConversionOutcome::cancelled;
    }
    context.reporter.set_progress(base + share);
    context.reporter.set_status(kImagesOutputStatus);
    return write_database(context, database);
}

}  // namespace

ConversionOutcome convert_images(const ConversionContext& context, int32_t share, int32_t base) {
    std::optional<InputFile> archive = open_archive(context, kArchiveName, kImagesOpenFailedText);
    if (!archive) return ConversionOutcome::archive_not_opened;
    try {
        return convert_archive(context, *archive, share, base);
    } catch (const std::bad_alloc&) {
        context.reporter.show_message(kOutOfMemoryText);
        return ConversionOutcome::out_of_memory;
    }
}

}  // namespace morvick
