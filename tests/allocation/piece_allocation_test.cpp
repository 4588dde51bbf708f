// An allocation that fails while a picture is converted must cost that picture, not the
// process. This program replaces the global operator new so that a test can make one chosen
// allocation on its own thread fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "image/convert_images.h"
#include "support/testing/recording_reporter.h"
#include "support/testing/temp_folder.h"
#include "tests/image/image_fixtures.h"

namespace {

// Allocations on this thread to let through before one fails; -1: none fails.
thread_local int allocations_before_failure = -1;

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace morvick {
namespace {

// Makes the first allocation fail that follows the status of the given piece: with one
// picture thread, that is one of the conversion of the piece itself.
class FailingReporter : public RecordingReporter {
  public:
    std::string fail_at_status;
    bool armed = false;

    void set_status(std::string_view text) override {
        RecordingReporter::set_status(text);
        if (text == fail_at_status) {
            allocations_before_failure = 0;
            armed = true;
        }
    }
};

TEST(PieceAllocation, AFailedAllocationInAPictureDoesNotEndTheConversion) {
    TempFolder folder;
    std::vector<uint8_t> archive;
    for (uint32_t i = 0; i < 3; ++i)
        append(archive, png_as_piece(png_stream(noise_picture(60, 40, PngColour::rgb, i)), false));
    write_file_bytes(folder.file("res.mip"), archive);
    FailingReporter reporter;
    reporter.fail_at_status = "001";
    ConversionJob job;
    job.reporter = &reporter;
    job.settings.game_folder = folder.path() + "/";
    job.settings.output_folder = folder.path();
    job.settings.threads = 1;
    EXPECT_NO_THROW(convert_images(job, 1000, 0));
    EXPECT_TRUE(reporter.armed);
    EXPECT_EQ(allocations_before_failure, -1) << "the failure was never reached";
    allocations_before_failure = -1;
}

}  // namespace
}  // namespace morvick
