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
#include "inspect/write_gate.h"
#include "platform/file_access.h"

namespace morvick {

// The contact sheet holds at most this many pictures, which bounds its size (about 60 MB
// of pixels); the PNG files are written for every record all the same.
inline constexpr size_t kMaxSheetPictures = 2000;
inline constexpr const char* kContactSheetName = "index.png";

struct PreviewOptions {
    std::string folder;  // created when missing
    AlphaChoice alpha = AlphaChoice::automatic;
    int threads = 0;    // as resolved_threads takes it: 0 for the default
    std::string title;  // the contact sheet's title line; none when empty
    // When given, the title is made from it (the database's name) and the records as they
    // are read, in place of the one above.
    std::string title_from_records;
    // Called after each picture with the number done so far, in increasing order, never
    // from two threads at once.
    std::function<void(size_t done, size_t total)> progress;
    // When given, every file is written through it, and no picture is begun once it closes;
    // the contact sheet is the last file it lets through.
    WriteGate* gate = nullptr;
    // Called, with a gate, once the contact sheet's file has been let through and before it is
    // written (a test times a stop with it).
    std::function<void()> sheet_begun;
};

struct PreviewFailure {
    size_t record = 0;
    std::string what;
    FileProblem system;  // for a file that cannot be written: what the system said of it
};

// Why a preview stopped before its last record.
enum class PreviewHalt {
    none,
    write_failed,   // a file could not be written (the last failure says which): the rest
                    // would fail as it did
    source_failed,  // the records could not be read on (the source says why)
    out_of_memory,  // memory ran out
    stopped,        // the gate closed
};

struct PreviewResult {
    std::string folder_problem;  // set when the folder cannot be made: nothing was written
    size_t written = 0;          // PNG files of pictures
    std::vector<PreviewFailure> failures;  // in record order
    bool sheet_written = false;            // never after a halt
    FileProblem sheet_problem;             // what the system said of a sheet that was not written
    size_t transparent = 0;                // pictures shown with transparency
    PreviewHalt halt = PreviewHalt::none;

    bool ok() const {
        return folder_problem.empty() && failures.empty() && sheet_written &&
               halt == PreviewHalt::none;
    }
};

// Where the pictures come from: the bytes of record index, asked for in increasing order of
// index, each once, on whichever thread; false when the record cannot be had.
using PreviewSource = std::function<bool(size_t index, std::vector<uint8_t>& bytes)>;

// The name of the PNG file of record index: three digits at least, "007.png".
std::string preview_file_name(size_t index);

// Writes folder/NNN.png for every record that decodes and folder/index.png, on the given
// number of threads. Records that do not decode are listed as failures; the others are still
// written. A file that cannot be written is listed too, and stops the preview: no further
// picture is begun and no contact sheet is made. The records are read in order, a few ahead
// of the pictures being written, so that what is held at once does not grow with the
// database.
PreviewResult preview_images(size_t count, const PreviewSource& source,
                             const PreviewOptions& options);
// The same for a database in memory.
PreviewResult preview_images(const PdbFile& database, const PreviewOptions& options);

// The threads a preview runs on for the setting: resolved_threads(setting), at most one per
// record.
int preview_threads(int setting, size_t records);

}  // namespace morvick
