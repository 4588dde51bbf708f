// An allocation that fails while a picture is converted must end the conversion with its
// message and nothing written, not the process. This program replaces the global operator new so
// that a test can make one chosen allocation on its own thread fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "image/convert_images.h"
#include "job/conversion_job.h"
#include "job/job_messages.h"
#include "scenario/convert_scenario.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/recording_reporter.h"
#include "support/testing/temp_folder.h"
#include "support/testing/test_run.h"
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

// The replacement pair allocates with malloc and frees with free; GCC cannot see that the two
// belong together once it inlines a new-expression here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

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

TEST(PieceAllocation, AFailedAllocationInAPictureEndsTheConversionNotTheProcess) {
    TempFolder folder;
    std::vector<uint8_t> archive;
    for (uint32_t i = 0; i < 3; ++i)
        append(archive, png_as_piece(png_stream(noise_picture(60, 40, PngColour::rgb, i)), false));
    write_file_bytes(folder.file("res.mip"), archive);
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    write_file_bytes(folder.file("qrv_res.pdb"), earlier);
    FailingReporter reporter;
    reporter.fail_at_status = "001";
    // As the front ends run it: the worker thread converts the pictures itself (one thread).
    ConversionJob job(reporter, {{}, &convert_images});
    job.settings.game_folder = folder.path() + "/";
    job.settings.output_folder = folder.path();
    job.settings.threads = 1;
    ASSERT_EQ(start_or_cancel(job, output_mode_of_value(16), kImagesOnly, reporter),
              StartResult::started);
    wait_for_worker(job);
    allocations_before_failure = -1;
    EXPECT_TRUE(reporter.armed);
    EXPECT_EQ(job.last_outcome().images, ConversionOutcome::out_of_memory);
    const std::vector<std::string> messages = reporter.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kOutOfMemoryText);
    EXPECT_EQ(messages[1], kFinishedText);
    EXPECT_EQ(read_file_bytes(folder.file("qrv_res.pdb")), earlier);
    EXPECT_EQ(count_entries(folder.path()), 2u);  // res.mip and the old database only
}

// Called directly, each conversion tells the failure itself: nothing is thrown past it, and
// only the archive is left in the folder.
TEST(PieceAllocation, EachConversionTellsItsOwnFailure) {
    struct Case {
        const char* name;
        const char* archive;
        std::function<bool(const std::string& path)> write_archive;
        ConversionEntry convert;
        const char* fail_at_status;
    };
    const Case cases[] = {
        {"images", "res.mip",
         [](const std::string& path) {
             std::vector<uint8_t> archive;
             for (uint32_t i = 0; i < 3; ++i) {
                 append(archive,
                        png_as_piece(png_stream(noise_picture(60, 40, PngColour::rgb, i)), false));
             }
             write_file_bytes(path, archive);
             return true;
         },
         &convert_images, "002"},
        {"scenario", "sc.mip",
         [](const std::string& path) { return write_sample_scenario(path, 3); }, &convert_scenario,
         "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(c.write_archive(folder.file(c.archive)));
        struct Run : TestRun {
            FailingReporter failing;
            ConversionContext failing_context() { return {settings, failing, stop}; }
        } run;
        run.settings.game_folder = folder.path() + "/";
        run.settings.output_folder = folder.path();
        run.settings.threads = 1;
        run.failing.fail_at_status = c.fail_at_status;
        ConversionOutcome outcome = ConversionOutcome::written;
        EXPECT_NO_THROW(outcome = c.convert(run.failing_context(), 1000, 0));
        allocations_before_failure = -1;
        EXPECT_TRUE(run.failing.armed);
        EXPECT_EQ(outcome, ConversionOutcome::out_of_memory);
        EXPECT_EQ(run.failing.messages(), std::vector<std::string>{std::string(kOutOfMemoryText)});
        EXPECT_EQ(count_entries(folder.path()), 1u);  // the archive only
    }
}

}  // namespace
}  // namespace morvick
