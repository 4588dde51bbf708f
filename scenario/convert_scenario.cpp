#include "scenario/convert_scenario.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "scenario/instruction_encoder.h"
#include "scenario/scenario_database.h"
#include "scenario/text_table.h"

namespace morvick {

namespace {

constexpr std::string_view kArchiveName = "sc.mip";
constexpr std::string_view kOpenFailedText = "sc.mipが開けませんでした";
constexpr std::string_view kTooManyPiecesText = "sc.mipのデータ数が多すぎます";
constexpr std::string_view kCodeAreaFullText = "sc.mipの変換結果が大きすぎます";

// The working state of one conversion; released when the conversion returns.
struct ScenarioBuild {
    TextTable texts;
    OffsetMap map;
    std::vector<uint8_t> code_area;
    std::vector<uint32_t> code_starts;
    std::string list_text;  // the walkers' buffer for concatenated string lists
    // Pieces already reported as damaged: each is reported once, by the pass that meets it
    // first.
    std::vector<bool> damaged;
};

std::string piece_text(const char* format, size_t k) {
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(k));
    return text;
}

std::string damaged_piece_text(size_t k) {
    return piece_text("sc.mipの%02d番のデータが壊れています", k);
}
void report_damage(JobReporter& reporter, ScenarioBuild& build, size_t k) {
    if (build.damaged[k]) return;
    build.damaged[k] = true;
    reporter.show_message(damaged_piece_text(k));
}
std::string piece_too_long_text(size_t k) {
    return piece_text("sc.mipの%02d番のデータが大きすぎます", k);
}
std::string code_record_too_long_text(size_t k) {
    return piece_text("sc.mipの%02d番の変換結果が64KBを超えます", k);
}

void report_position(JobReporter& reporter, int32_t share, int32_t base, size_t step,
                     size_t pieces) {
    // In 64 bits, so the product cannot overflow; the division truncates toward zero.
    const int64_t position =
        base + static_cast<int64_t>(step) * share / (2 * static_cast<int64_t>(pieces));
    reporter.set_progress(static_cast<int32_t>(position));
}

void report_piece(JobReporter& reporter, size_t k) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(k));
    reporter.set_status(text);
}

// Pass 1: every text of every piece into the table, then the text layout. False when the
// archive breaks a capacity (reported); a cancel only ends the loop early.
bool collect_pass(ConversionJob& job, const InputFile& archive, SegmentTable table, size_t pieces,
                  int32_t share, int32_t base, ScenarioBuild& build) {
    JobReporter& reporter = *job.reporter;
    std::vector<uint8_t> piece(kPieceCapacity);
    for (size_t k = 0; k < pieces; ++k) {
        report_position(reporter, share, base, k, pieces);
        if (poll_cancel(job)) break;
        report_piece(reporter, k);
        const PieceRead read = load_piece(archive, table, k, piece);
        if (read.too_long) {
            report_failure(job, piece_too_long_text(k));
            return false;
        }
        const PieceView view{piece.data(), read.count};
        if (!collect_texts(view, build.texts, reporter, build.list_text)) {
            report_damage(reporter, build, k);
        }
        if (build.texts.failure != TextTableFailure::none) {
            report_failure(job, failure_text(build.texts.failure));
            return false;
        }
    }
    piece = {};
    if (!layout_texts(build.texts)) {
        report_failure(job, failure_text(build.texts.failure));
        return false;
    }
    reporter.set_status("pass1 end");
    return true;
}

// Passes 2 and 3: the offset map and the code record of each piece, back to back in the
// code area. False when the archive breaks a capacity (reported).
bool encode_pass(ConversionJob& job, const InputFile& archive, SegmentTable table, size_t pieces,
                 int32_t share, int32_t base, ScenarioBuild& build) {
    JobReporter& reporter = *job.reporter;
    std::vector<uint8_t> piece(kPieceCapacity);
    build.map.entries.resize(kPieceCapacity);
    build.code_starts.assign(pieces + 1, 0);
    for (size_t k = 0; k < pieces; ++k) {
        report_position(reporter, share, base, pieces + k, pieces);
        if (poll_cancel(job)) break;
        report_piece(reporter, k);
        const PieceRead read = load_piece(archive, table, k, piece);
        if (read.too_long) {
            report_failure(job, piece_too_long_text(k));
            return false;
        }
        const PieceView view{piece.data(), read.count};
        const OffsetMapResult mapped = build_offset_map(view, build.map);
        const size_t record_length = (mapped.code_size + 1) & ~size_t{1};
        // Beyond 64 KiB a jump target would lose its high bits.
        if (record_length > kMaxCodeRecord) {
            report_failure(job, code_record_too_long_text(k));
            return false;
        }
        const size_t position = build.code_area.size();
        if (position + record_length > kCodeAreaCapacity) {
            report_failure(job, kCodeAreaFullText);
            return false;
        }
        const EncodeResult encoded =
            encode_piece(view, build.map, build.texts, reporter, build.code_area, build.list_text);
        if (!encoded.complete) report_damage(reporter, build, k);
        if (build.texts.failure != TextTableFailure::none) {
            report_failure(job, failure_text(build.texts.failure));
            return false;
        }
        build.code_starts[k] = static_cast<uint32_t>(position);
        build.code_starts[k + 1] = static_cast<uint32_t>(position + encoded.length);
    }
    reporter.set_status("pass2&3 end");
    return true;
}

}  // namespace

int32_t convert_scenario(ConversionJob& job, int32_t share, int32_t base) {
    return convert_scenario_archive(job, share, base, kScenarioSegmentTable);
}

int32_t convert_scenario_archive(ConversionJob& job, int32_t share, int32_t base,
                                 SegmentTable table) {
    ScenarioBuild build;
    const size_t pieces = count_pieces(table);
    build.damaged.assign(pieces, false);
    std::optional<InputFile> archive =
        open_for_read(job.settings.game_folder + std::string(kArchiveName));
    if (!archive) {
        report_failure(job, kOpenFailedText);
        return 1;
    }
    if (pieces > kMaxScenarioPieces) {
        report_failure(job, kTooManyPiecesText);
        return 0;
    }
    const bool built = collect_pass(job, *archive, table, pieces, share, base, build) &&
                       encode_pass(job, *archive, table, pieces, share, base, build);
    close_file(*archive);
    // A cancel that arrives after the last poll still stops the write.
    if (!built || job.cancel_requested.load() != 0) return 0;

    job.reporter->set_progress(base + share);
    const ScenarioRecords records{build.code_area, build.code_starts, build.texts.area,
                                  build.texts.text_starts};
    write_scenario_database(job, records);
    return 0;
}

}  // namespace morvick
