#include "scenario/convert_scenario.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/job_messages.h"
#include "job/open_archive.h"
#include "platform/file_access.h"
#include "platform/page_prefault.h"
#include "scenario/instruction_encoder.h"
#include "scenario/kept_records.h"
#include "scenario/scenario_database.h"
#include "scenario/scenario_messages.h"
#include "scenario/text_table.h"

namespace morvick {

namespace {

constexpr std::string_view kArchiveName = "sc.mip";

// The working state of one conversion; released when the conversion returns. The buffers
// are allocated at their full sizes without being cleared: every byte is written before it
// is read, so only the pages a conversion uses are ever touched.
struct ScenarioBuild {
    TextTable texts;
    // One piece at a time, for both passes.
    std::unique_ptr<uint8_t[]> piece = std::make_unique_for_overwrite<uint8_t[]>(kPieceCapacity);
    // What the walks work with: pass 1 writes the code records with it, and passes 2 and 3
    // when a piece reads differently.
    PieceEncoding encoding;
    // The code records back to back; past the capacity there is room for the record being
    // written, which is refused when it does not fit.
    static constexpr size_t kCodeAreaBytes = kCodeAreaCapacity + record_room(kPieceCapacity);
    std::unique_ptr<uint8_t[]> code_area =
        std::make_unique_for_overwrite<uint8_t[]>(kCodeAreaBytes);
    PrefaultedPrefix code_ready{code_area.get(), kCodeAreaBytes};
    size_t code_size = 0;
    std::vector<uint32_t> code_starts;
    // What pass 1 wrote: the code records of the pieces up to the code area's capacity,
    // with their text fields open, for passes 2 and 3 to take.
    KeptRecords kept;
    // Pieces already reported as damaged: each is reported once, by the pass that meets it
    // first.
    std::vector<bool> damaged;
};

// Tells the refusals of the registrations and lookups of the walk just made, in order.
void tell_refusals(JobReporter& reporter, Refusals& refusals) {
    for (const Refusal refusal : refusals) reporter.show_message(refusal_text(refusal));
    refusals.clear();
}

void report_damage(JobReporter& reporter, ScenarioBuild& build, size_t k) {
    if (build.damaged[k]) return;
    build.damaged[k] = true;
    reporter.show_message(damaged_piece_text(k));
}

// A broken capacity ends the conversion: its message, then false from the pass.
bool fail(JobReporter& reporter, std::string_view text) {
    reporter.show_message(text);
    return false;
}

void report_position(JobReporter& reporter, int32_t share, int32_t base, size_t step,
                     size_t pieces) {
    // In 64 bits, so the product cannot overflow; the division truncates toward zero.
    const int64_t position =
        base + static_cast<int64_t>(step) * share / (2 * static_cast<int64_t>(pieces));
    reporter.set_progress(static_cast<int32_t>(position));
}

// Pass 1 over one piece: registers its texts and, while the code area has room, writes its
// code record too, in the same walk; passes 2 and 3 take the record when they read the same
// bytes again, which `digest` tells of. Past the code area only the texts are registered:
// pass 2 stops the conversion at or before such a piece.
PieceWalk first_pass_piece(PieceView view, uint64_t digest, size_t k, ScenarioBuild& build) {
    const size_t position = build.kept.end();
    if (position > kCodeAreaCapacity) {
        return collect_texts(view, build.texts, build.encoding.lists, build.encoding.refusals);
    }
    const std::span<uint8_t> record(build.code_area.get() + position, record_room(kPieceCapacity));
    build.code_ready.reach(position + record_room(view.length));
    const EncodeResult encoded =
        encode_piece_with_open_texts(view, build.encoding, build.texts, record);
    build.kept.keep(k, view.length, digest, encoded, build.encoding.texts);
    return encoded.walk;
}

// Passes 2 and 3 over piece k, whose stored bytes were just read, at the end of the code
// area: the record pass 1 wrote with its texts filled in, or, when the piece reads
// differently now, the record encoded anew from the complemented bytes.
EncodeResult encode_again(std::span<uint8_t> stored, size_t k, ScenarioBuild& build) {
    const size_t position = build.code_size;
    const size_t max_length = std::min(kMaxCodeRecord, kCodeAreaCapacity - position);
    if (std::optional<EncodeResult> kept = build.kept.take(
            k, stored, build.code_area.get(), max_length, build.texts, build.encoding.refusals)) {
        return *kept;
    }
    complement_bytes(stored);
    const PieceView view{stored.data(), stored.size()};
    const std::span<uint8_t> record(build.code_area.get() + position, record_room(kPieceCapacity));
    build.code_ready.reach(position + record_room(view.length));
    return encode_piece(view, build.encoding, build.texts, record, max_length);
}

// Pass 1: every text of every piece into the table, then the text layout. False when the
// archive breaks a capacity; a stop request only ends the loop early.
bool collect_pass(const ConversionContext& context, const InputFile& archive, SegmentTable table,
                  size_t pieces, int32_t share, int32_t base, ScenarioBuild& build) {
    JobReporter& reporter = context.reporter;
    const std::span<uint8_t> piece(build.piece.get(), kPieceCapacity);
    for (size_t k = 0; k < pieces; ++k) {
        report_position(reporter, share, base, k, pieces);
        if (poll_cancel(context)) break;
        reporter.set_piece_status(piece_status_text(k), {kScriptPieceKind, pieces});
        const PieceRead read = read_stored_piece(archive, table, k, piece);
        if (read.too_long) return fail(reporter, piece_too_long_text(k));
        const uint64_t digest = complement_with_digest(piece.first(read.count));
        const PieceWalk walk = first_pass_piece({piece.data(), read.count}, digest, k, build);
        tell_refusals(reporter, build.encoding.refusals);
        if (!walk.complete) report_damage(reporter, build, k);
        if (walk.failure != TextTableFailure::none) {
            return fail(reporter, text_table_failure_text(walk.failure));
        }
    }
    if (!layout_texts(build.texts)) {
        return fail(reporter, text_table_failure_text(build.texts.failure()));
    }
    reporter.set_status("pass1 end");
    return true;
}

// Passes 2 and 3: the code record of each piece, back to back in the code area. False when
// the archive breaks a capacity; a stop request ends the loop early.
bool encode_pass(const ConversionContext& context, const InputFile& archive, SegmentTable table,
                 size_t pieces, int32_t share, int32_t base, ScenarioBuild& build) {
    JobReporter& reporter = context.reporter;
    const std::span<uint8_t> piece(build.piece.get(), kPieceCapacity);
    build.code_starts.assign(pieces + 1, 0);
    for (size_t k = 0; k < pieces; ++k) {
        report_position(reporter, share, base, pieces + k, pieces);
        if (poll_cancel(context)) break;
        reporter.set_piece_status(piece_status_text(k), {kScriptPieceKind, pieces});
        const PieceRead read = read_stored_piece(archive, table, k, piece);
        if (read.too_long) return fail(reporter, piece_too_long_text(k));
        const size_t position = build.code_size;
        const EncodeResult encoded = encode_again(piece.first(read.count), k, build);
        tell_refusals(reporter, build.encoding.refusals);
        // Beyond 64 KiB a jump target would lose its high bits.
        if (encoded.length > kMaxCodeRecord) return fail(reporter, code_record_too_long_text(k));
        if (position + encoded.length > kCodeAreaCapacity) {
            return fail(reporter, kCodeAreaFullText);
        }
        if (!encoded.walk.complete) report_damage(reporter, build, k);
        if (encoded.walk.failure != TextTableFailure::none) {
            return fail(reporter, text_table_failure_text(encoded.walk.failure));
        }
        build.code_size = position + encoded.length;
        build.code_starts[k] = static_cast<uint32_t>(position);
        build.code_starts[k + 1] = static_cast<uint32_t>(build.code_size);
    }
    reporter.set_status("pass2&3 end");
    return true;
}

ConversionOutcome write_records(const ConversionContext& context, const ScenarioBuild& build) {
    const ScenarioRecords records{{build.code_area.get(), build.code_size},
                                  build.code_starts,
                                  build.texts.area(),
                                  build.texts.text_starts()};
    FileProblem problem;
    if (write_scenario_database(context.settings.output_folder, records, &problem) !=
        PdbWriteResult::written) {
        const std::string detail = problem.text();
        context.reporter.show_message(
            {kScenarioWriteFailedText, kDefaultCaption, MessageSource::conversion, detail});
        return ConversionOutcome::output_not_written;
    }
    return ConversionOutcome::written;
}

// The conversion with its working state. Memory that runs out (the buffers, the text table,
// the lists that grow with the pieces) throws std::bad_alloc, and the unwinding releases
// everything with it.
ConversionOutcome convert_with_build(const ConversionContext& context, int32_t share, int32_t base,
                                     SegmentTable table) {
    ScenarioBuild build;
    const size_t pieces = count_pieces(table);
    std::optional<InputFile> archive = open_archive(context, kArchiveName, kScenarioOpenFailedText);
    if (!archive) return ConversionOutcome::archive_not_opened;
    if (pieces > kMaxScenarioPieces) {
        context.reporter.show_message(kTooManyPiecesText);
        return ConversionOutcome::capacity_exceeded;
    }
    // The piece buffer's pages for the longest piece, in one request, and room for every text
    // field the pieces can hold, so that the list never moves.
    const PieceSizes sizes = fitting_piece_sizes(table, file_size(*archive));
    prefault_for_writing(build.piece.get(), sizes.longest);
    build.kept.start(pieces, static_cast<size_t>(sizes.total / kSourcePerTextField));
    build.damaged.assign(pieces, false);
    const bool built = collect_pass(context, *archive, table, pieces, share, base, build) &&
                       encode_pass(context, *archive, table, pieces, share, base, build);
    close_file(*archive);
    if (!built) return ConversionOutcome::capacity_exceeded;
    // A stop that arrives after the last poll still stops the write; one after this point
    // no longer does.
    if (stop_requested(context)) return ConversionOutcome::cancelled;

    context.reporter.set_progress(base + share);
    return write_records(context, build);
}

}  // namespace

ConversionOutcome convert_scenario(const ConversionContext& context, int32_t share, int32_t base) {
    return convert_scenario_archive(context, share, base, kScenarioSegmentTable);
}

ConversionOutcome convert_scenario_archive(const ConversionContext& context, int32_t share,
                                           int32_t base, SegmentTable table) {
    try {
        return convert_with_build(context, share, base, table);
    } catch (const std::bad_alloc&) {
        context.reporter.show_message(kOutOfMemoryText);
        return ConversionOutcome::out_of_memory;
    }
}

}  // namespace morvick
