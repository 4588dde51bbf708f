#include "inspect/image_preview.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <thread>

#include "image/codec/record_format.h"
#include "image/picture_pool.h"
#include "inspect/contact_sheet.h"
#include "inspect/image_records.h"
#include "inspect/png_output.h"
#include "platform/file_access.h"

namespace morvick {

namespace {

// Past this many threads the files are written no faster.
constexpr int kMaxPreviewThreads = 16;
// Pictures under way at once, per thread: each holds its record, its decoded and rendered
// picture and its thumbnail until the pictures before it are done.
constexpr size_t kPicturesAheadPerThread = 2;

// What one picture came to, kept until the pictures before it are done.
struct PreviewSlot {
    bool done = false;  // false: no thread reached the picture
    bool skipped = false;
    bool out_of_memory = false;
    bool write_failed = false;
    bool transparent = false;
    std::optional<uint8_t> mode;  // the record's first byte
    std::string failure;
    FileProblem system;
    std::optional<RgbaPicture> thumbnail;
};

// What the pool's threads share: the source, read in record order by whichever thread's turn
// it is, and the slots of the pictures under way, one per place in the pool's window.
struct PreviewWork {
    PreviewWork(const PreviewSource& s, const PreviewOptions& o, size_t window)
        : source(s), options(o), slots(window) {}

    const PreviewSource& source;
    const PreviewOptions& options;
    std::mutex read_lock;
    std::condition_variable read_turn;
    size_t next_to_read = 0;
    bool halted = false;  // under read_lock: no further record is read
    std::vector<PreviewSlot> slots;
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
void preview_one(PreviewWork& work, size_t i, PreviewSlot& slot) {
    std::vector<uint8_t> record;
    if (!take_record(work, i, record)) {
        slot.skipped = true;
        return;
    }
    if (!record.empty()) slot.mode = record[0];
    const DecompressedRecord decoded = decompress_image(record);
    std::vector<uint8_t>().swap(record);
    if (!decoded.ok()) {
        slot.failure = "does not decode: " + record_error_text(decoded.error);
        return;
    }
    if (!renderable_depth(decoded)) {
        slot.failure = "has the colour depth field " + std::to_string(decoded.output_mode.depth) +
                       ", which no screen has";
        return;
    }
    const RgbaPicture picture = render_record(decoded, work.options.alpha);
    slot.transparent = picture.transparent;
    if (picture.width == 0) {
        slot.failure = "holds no pixels";
        return;
    }
    const std::string path = output_path(work.options.folder, preview_file_name(i));
    if (!write_gated(work.options.gate, path, picture, &slot.system)) {
        if (work.options.gate && work.options.gate->closed()) {
            slot.skipped = true;
            return;
        }
        slot.failure = "cannot be written to " + path;
        slot.write_failed = true;
        halt(work);
        return;
    }
    if (i < kMaxSheetPictures) slot.thumbnail = make_thumbnail(picture);
}

PieceWork preview_work(PreviewWork& work) {
    return [&work](size_t i, PieceOutcome&) {
        PreviewSlot& slot = work.slots[i % work.slots.size()];
        slot = PreviewSlot{};
        try {
            preview_one(work, i, slot);
        } catch (const std::bad_alloc&) {
            slot = PreviewSlot{};
            slot.out_of_memory = true;
            halt(work);
        }
        slot.done = true;
    };
}

// The halt that a slot brings, if any.
PreviewHalt halt_of(const PreviewSlot& slot, const PreviewWork& work) {
    if (!slot.done || slot.out_of_memory) return PreviewHalt::out_of_memory;
    if (slot.write_failed) return PreviewHalt::write_failed;
    if (!slot.skipped) return PreviewHalt::none;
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
    int threads = setting > 0 ? setting : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, kMaxPreviewThreads);
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(threads), std::max<size_t>(records, 1)));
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
    const size_t window = kPicturesAheadPerThread * static_cast<size_t>(threads);
    PreviewWork work{source, options, window};
    std::vector<std::optional<RgbaPicture>> thumbnails(std::min(count, kMaxSheetPictures));
    SheetFormats formats;
    {
        // On one thread, or where no thread can be had, each picture is made on this one.
        std::unique_ptr<PicturePool> pool;
        if (threads > 1) {
            std::vector<size_t> order(count);
            std::iota(order.begin(), order.end(), size_t{0});
            pool = std::make_unique<PicturePool>(threads, std::move(order), window,
                                                 [&work] { return preview_work(work); });
            if (!pool->running()) pool.reset();
        }
        const PieceWork here = pool ? PieceWork() : preview_work(work);
        for (size_t i = 0; i < count && result.halt == PreviewHalt::none; ++i) {
            if (pool) {
                pool->wait_for(i);
            } else {
                PieceOutcome unused;
                here(i, unused);
            }
            PreviewSlot& slot = work.slots[i % window];
            result.halt = halt_of(slot, work);
            if (slot.mode) formats.add(std::span<const uint8_t>(&*slot.mode, 1));
            if (slot.done && !slot.skipped && !slot.out_of_memory) {
                if (slot.failure.empty()) {
                    ++result.written;
                    if (slot.transparent) ++result.transparent;
                    if (i < thumbnails.size()) thumbnails[i] = std::move(slot.thumbnail);
                } else {
                    result.failures.push_back({i, slot.failure, slot.system});
                }
            }
            if (result.halt == PreviewHalt::none && options.progress)
                options.progress(i + 1, count);
            if (pool) pool->release(i);
        }
        if (result.halt != PreviewHalt::none) halt(work);
    }  // the pool waits for the pictures under way, which the halt has cut short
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
