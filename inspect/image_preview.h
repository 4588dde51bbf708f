#pragma once

// Writes every picture of an image database as a PNG file, as the handheld shows it, and a
// contact sheet of them all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inspect/pdb_reader.h"
#include "inspect/picture_render.h"

namespace morvick {

// The contact sheet holds at most this many pictures, which bounds its size (about 60 MB
// of pixels); the PNG files are written for every record all the same.
inline constexpr size_t kMaxSheetPictures = 2000;
inline constexpr const char* kContactSheetName = "index.png";

struct PreviewOptions {
    std::string folder;  // created when missing
    AlphaChoice alpha = AlphaChoice::automatic;
    int threads = 0;    // 0: one per core
    std::string title;  // the contact sheet's title line; none when empty
    // Called after each picture with the number done so far, in increasing order, never
    // from two threads at once.
    std::function<void(size_t done, size_t total)> progress;
};

struct PreviewFailure {
    size_t record = 0;
    std::string what;
};

struct PreviewResult {
    std::string folder_problem;  // set when the folder cannot be made: nothing was written
    size_t written = 0;          // PNG files of pictures
    std::vector<PreviewFailure> failures;  // in record order
    bool sheet_written = false;
    size_t transparent = 0;  // pictures shown with transparency

    bool ok() const { return folder_problem.empty() && failures.empty() && sheet_written; }
};

// The name of the PNG file of record index: three digits at least, "007.png".
std::string preview_file_name(size_t index);

// Writes folder/NNN.png for every record that decodes and folder/index.png, on the given
// number of threads. Records that do not decode, or whose file cannot be written, are
// listed as failures; the others are still written.
PreviewResult preview_images(const PdbFile& database, const PreviewOptions& options);

// The threads a preview runs on for the setting: one per core for 0, at most 16, at most one
// per record.
int preview_threads(int setting, size_t records);

}  // namespace morvick
