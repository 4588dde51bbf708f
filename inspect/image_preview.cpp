#include "inspect/image_preview.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "image/codec/record_format.h"
#include "image/ordered_pieces.h"
#include "inspect/contact_sheet.h"
#include "inspect/image_records.h"
#include "inspect/png_output.h"
#include "platform/cpu_count.h"
#include "platform/file_access.h"

namespace morvick {

namespace {

// Pictures under way at once, per thread: each holds its record, its decoded and rendered
// picture and its thumbnail until the pictures before it are done.
constexpr size_t kPicturesAheadPerThread = 2;

// What became of one picture.
enum class PictureEnd {
    written,        // its file is written
    failed,         // it cannot be shown (the failure says why); the others go on
    write_failed,   // its file cannot be written: the preview halts
    skipped,        // not read, since the preview has halted, the source failed or the gate closed
    out_of_memory,  // memory ran out, or no thread reached it: the preview halts
};

// What one picture came to, kept until the pictures before it are done.
struct PreviewPicture {
    PictureEnd end = PictureEnd::written;
    bool transparent = false;
    std::optional<uint8_t> mode;  // the record's first byte
    std::string failure;
    FileProblem system;
    std::optional<RgbaPicture> thumbnail;
};

// What the threads share: the source, read in record order by whichever thread's turn it is.
struct PreviewWork {
    PreviewWork(const PreviewSource& s, const PreviewOptions& o) : source(s), options(o) {}

    const PreviewSource& source;
    const PreviewOptions& options;
    std::mutex read_lock;
    std::condition_variable read_turn;
    size_t next_to_read = 0;
    bool halted = false;  // under read_lock: no further record is read
};

// Writes the file unless the gate has closed (then the picture is not written at all).
bool write_gated(WriteGate* gate, const std::string& path, const RgbaPicture& picture,
                 FileProblem* problem = nullptr) {
    if (gate == nullptr) return write_png_file(path, picture, problem);
    if (!gate->enter()) return false;
    const bool written = write_png_file(path, picture, problem);
    gate->leave();
    return written;
}

// The contact sheet, the last file of a preview: drawn unless the gate has closed, then
// written as the last file through it (a stop once it is begun no longer changes the run).
bool write_sheet(const PreviewOptions& options,
                 std::span<const std::optional<RgbaPicture>> thumbnails, const std::string& title,
                 FileProblem* problem) {
    if (options.gate && options.gate->closed()) return false;
    const RgbaPicture sheet = compose_contact_sheet(thumbnails, title);
    const std::string path = output_path(options.folder, kContactSheetName);
    if (options.gate == nullptr) return write_png_file(path, sheet, problem);
    if (!options.gate->enter_last()) return false;
    if (options.sheet_begun) options.sheet_begun();
    const bool written = write_png_file(path, sheet, problem);
    options.gate->leave();
    return written;
}

// Record i's bytes once it is its turn; false when the preview has halted or the source
// fails (which halts it). Every record's turn comes, so that none waits on a skipped one.
bool take_record(PreviewWork& work, size_t i, std::vector<uint8_t>& bytes) {
    std::unique_lock guard(work.read_lock);
    work.read_turn.wait(guard, [&] { return work.next_to_read == i; });
    bool taken = !work.halted && !(work.options.gate && work.options.gate->closed());
    if (taken && !work.source(i, bytes)) {
        taken = false;
        work.halted = true;
    }
    ++work.next_to_read;
    guard.unlock();
    work.read_turn.notify_all();
    return taken;
}

void halt(PreviewWork& work) {
    std::lock_guard guard(work.read_lock);
    work.halted = true;
}

// Decodes, renders and writes record i into its slot.
void preview_one(PreviewWork& work, size_t i, PreviewPicture& slot) {
    std::vector<uint8_t> record;
    if (!take_record(work, i, record)) {
        slot.end = PictureEnd::skipped;
        return;
    }
    if (!record.empty()) slot.mode = record[0];
    const DecompressedRecord decoded = decompress_image(record);
    std::vector<uint8_t>().swap(record);
    if (!decoded.ok()) {
        slot.end = PictureEnd::failed;
        slot.failure = "does not decode: " + record_error_text(decoded.error);
        return;
    }
    if (!renderable_depth(decoded)) {
        slot.end = PictureEnd::failed;
        slot.failure = "has the colour depth field " + std::to_string(decoded.output_mode.depth) +
                       ", which no screen has";
        return;
    }
    const RgbaPicture picture = render_record(decoded, work.options.alpha);
    slot.transparent = picture.transparent;
    if (picture.width == 0) {
        slot.end = PictureEnd::failed;
        slot.failure = "holds no pixels";
        return;
    }
    const std::string path = output_path(work.options.folder, preview_file_name(i));
    if (!write_gated(work.options.gate, path, picture, &slot.system)) {
        if (work.options.gate && work.options.gate->closed()) {
            slot.end = PictureEnd::skipped;
            return;
        }
        slot.end = PictureEnd::write_failed;
        slot.failure = "cannot be written to " + path;
        halt(work);
        return;
    }
    if (i < kMaxSheetPictures) slot.thumbnail = make_thumbnail(picture);
}

using PreviewRunner = OrderedPieces<PreviewPicture>;

// A picture that memory ran out for, or that no thread reached.
PreviewPicture unreached_picture() {
    PreviewPicture picture;
    picture.end = PictureEnd::out_of_memory;
    return picture;
}

// Memory that runs out halts the preview at once, so that no thread reads a further record.
PreviewRunner::Work preview_work(PreviewWork& work) {
    return [&work](size_t i, PreviewPicture& slot) {
        try {
            preview_one(work, i, slot);
        } catch (const std::bad_alloc&) {
            slot = unreached_picture();
            halt(work);
        }
    };
}

// The halt that a picture brings, if any.
PreviewHalt halt_of(const PreviewPicture& slot, const PreviewWork& work) {
    switch (slot.end) {
        case PictureEnd::written:
        case PictureEnd::failed:
            return PreviewHalt::none;
        case PictureEnd::write_failed:
            return PreviewHalt::write_failed;
        case PictureEnd::out_of_memory:
            return PreviewHalt::out_of_memory;
        case PictureEnd::skipped:
            break;
    }
    if (work.options.gate && work.options.gate->closed()) return PreviewHalt::stopped;
    return PreviewHalt::source_failed;
}

}  // namespace

std::string preview_file_name(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.png", index);
    return name;
}

int preview_threads(int setting, size_t records) {
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(resolved_threads(setting)),
                                             std::max<size_t>(records, 1)));
}

PreviewResult preview_images(size_t count, const PreviewSource& source,
                             const PreviewOptions& options) {
    PreviewResult result;
    std::error_code error;
    std::filesystem::create_directories(options.folder, error);
    if (error || !std::filesystem::is_directory(options.folder, error)) {
        result.folder_problem = "cannot make the folder " + options.folder;
        return result;
    }
    const int threads = preview_threads(options.threads, count);
    PreviewWork work{source, options};
    std::vector<std::optional<RgbaPicture>> thumbnails(std::min(count, kMaxSheetPictures));
    SheetFormats formats;
    {
        PreviewRunner runner(
            threads, count, kPicturesAheadPerThread * static_cast<size_t>(threads),
            [&work] { return preview_work(work); }, unreached_picture());
        runner.run_in_order(
            count, [](size_t) { return true; },
            [&](size_t i, PreviewPicture& slot) {
                result.halt = halt_of(slot, work);
                if (slot.mode) formats.add(std::span<const uint8_t>(&*slot.mode, 1));
                if (slot.end == PictureEnd::written) {
                    ++result.written;
                    if (slot.transparent) ++result.transparent;
                    if (i < thumbnails.size()) thumbnails[i] = std::move(slot.thumbnail);
                } else if (slot.end == PictureEnd::failed || slot.end == PictureEnd::write_failed) {
                    result.failures.push_back({i, slot.failure, slot.system});
                }
                if (result.halt != PreviewHalt::none) return false;
                if (options.progress) options.progress(i + 1, count);
                return true;
            });
        if (result.halt != PreviewHalt::none) halt(work);
    }  // the threads wait for the pictures under way, which the halt has cut short
    if (result.halt == PreviewHalt::none) {
        const std::string title =
            options.title_from_records.empty()
                ? options.title
                : contact_sheet_title(formats, count, options.title_from_records);
        result.sheet_written = write_sheet(options, thumbnails, title, &result.sheet_problem);
    }
    return result;
}

PreviewResult preview_images(const PdbFile& database, const PreviewOptions& options) {
    const PreviewSource source = [&database](size_t i, std::vector<uint8_t>& bytes) {
        const std::span<const uint8_t> record = database.record_data(i);
        bytes.assign(record.begin(), record.end());
        return true;
    };
    return preview_images(database.records.size(), source, options);
}

}  // namespace morvick
