#include "inspect/image_preview.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "image/codec/record_format.h"
#include "inspect/contact_sheet.h"
#include "inspect/image_records.h"
#include "inspect/png_output.h"
#include "platform/file_access.h"

namespace morvick {

namespace {

// Past this many threads the files are written no faster.
constexpr int kMaxPreviewThreads = 16;

// What the threads share: the next record to take, and under the lock what they produced.
struct PreviewWork {
    PreviewWork(const PdbFile& d, const PreviewOptions& o) : database(d), options(o) {}

    const PdbFile& database;
    const PreviewOptions& options;
    std::atomic<size_t> next{0};
    std::mutex lock;
    size_t done = 0;
    PreviewResult result;
    std::vector<std::optional<RgbaPicture>> thumbnails;
};

// Decodes, renders and writes record i; returns its thumbnail, or why it failed.
std::optional<RgbaPicture> preview_one(const PreviewWork& work, size_t i, std::string& failure,
                                       bool& transparent) {
    const DecompressedRecord decoded = decompress_image(work.database.record_data(i));
    if (!decoded.ok()) {
        failure = "does not decode: " + record_error_text(decoded.error);
        return std::nullopt;
    }
    if (!renderable_depth(decoded)) {
        failure = "has the colour depth field " + std::to_string(decoded.output_mode.depth) +
                  ", which no screen has";
        return std::nullopt;
    }
    const RgbaPicture picture = render_record(decoded, work.options.alpha);
    transparent = picture.transparent;
    if (picture.width == 0) {
        failure = "holds no pixels";
        return std::nullopt;
    }
    const std::string path = output_path(work.options.folder, preview_file_name(i));
    if (!write_png_file(path, picture)) {
        failure = "cannot be written to " + path;
        return std::nullopt;
    }
    return make_thumbnail(picture);
}

void run_previews(PreviewWork& work) {
    const size_t total = work.database.records.size();
    for (size_t i = work.next++; i < total; i = work.next++) {
        std::string failure;
        bool transparent = false;
        std::optional<RgbaPicture> thumbnail = preview_one(work, i, failure, transparent);
        std::lock_guard guard(work.lock);
        if (thumbnail) {
            ++work.result.written;
            if (transparent) ++work.result.transparent;
            if (i < work.thumbnails.size()) work.thumbnails[i] = std::move(thumbnail);
        } else {
            work.result.failures.push_back({i, failure});
        }
        ++work.done;
        if (work.options.progress) work.options.progress(work.done, total);
    }
}

// Runs the work on the threads that can be had; on the calling thread when none can.
void run_on_threads(PreviewWork& work, int count) {
    std::vector<std::thread> threads;
    for (int t = 1; t < count; ++t) {
        try {
            threads.emplace_back(run_previews, std::ref(work));
        } catch (const std::system_error&) {
            break;
        }
    }
    run_previews(work);
    for (std::thread& thread : threads) thread.join();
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

PreviewResult preview_images(const PdbFile& database, const PreviewOptions& options) {
    std::error_code error;
    std::filesystem::create_directories(options.folder, error);
    if (error || !std::filesystem::is_directory(options.folder, error)) {
        PreviewResult result;
        result.folder_problem = "cannot make the folder " + options.folder;
        return result;
    }
    PreviewWork work{database, options};
    work.thumbnails.resize(std::min(database.records.size(), kMaxSheetPictures));
    run_on_threads(work, preview_threads(options.threads, database.records.size()));
    std::sort(work.result.failures.begin(), work.result.failures.end(),
              [](const PreviewFailure& a, const PreviewFailure& b) { return a.record < b.record; });
    work.result.sheet_written =
        write_png_file(output_path(options.folder, kContactSheetName),
                       compose_contact_sheet(work.thumbnails, options.title));
    return std::move(work.result);
}

}  // namespace morvick
