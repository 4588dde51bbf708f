#include "job/conversion_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testing/recording_reporter.h"

namespace morvick {
namespace {

using Calls = std::vector<std::string>;

// A job whose conversions only record their share and base.
struct RecordedJob {
    RecordedJob() {
        job.reporter = &reporter;
        job.conversions.scenario = [this](ConversionJob&, int32_t share, int32_t base) {
            reporter.set_status("scenario " + std::to_string(share) + " " + std::to_string(base));
            return 0;
        };
        job.conversions.images = [this](ConversionJob&, int32_t share, int32_t base) {
            reporter.set_status("images " + std::to_string(share) + " " + std::to_string(base));
            return 0;
        };
    }
    Calls run(int32_t mode, int32_t files) {
        EXPECT_EQ(start_or_cancel(job, mode, files, reporter), StartResult::started);
        wait_for_worker(job);
        return reporter.calls();
    }
    RecordingReporter reporter;
    ConversionJob job;
};

const char* const kFinished = "message morvick: 変換終了しました";

TEST(ConversionJob, FileSelectionPicksConversionsAndShares) {
    struct Case {
        int32_t files;
        Calls conversions;
    };
    const Case cases[] = {
        {0, {"status scenario 500 0", "status images 500 500"}},
        {1, {"status scenario 1000 0"}},
        {2, {"status images 1000 0"}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        RecordedJob recorded;
        Calls expected = {"started"};
        expected.insert(expected.end(), c.conversions.begin(), c.conversions.end());
        expected.push_back(kFinished);
        expected.push_back("finished");
        EXPECT_EQ(recorded.run(16, c.files), expected) << "file selection " << c.files;
        EXPECT_EQ(recorded.job.busy.load(), 0);
        EXPECT_EQ(recorded.job.cancel_requested.load(), 0);
        EXPECT_EQ(recorded.job.settings.file_selection, c.files);
    }
}

TEST(ConversionJob, RefusedModesShowMessageAndStartNothing) {
    for (int32_t mode : {160, 192}) {
        RecordedJob recorded;
        EXPECT_EQ(start_or_cancel(recorded.job, mode, 1, recorded.reporter), StartResult::refused);
        EXPECT_EQ(recorded.reporter.calls(), Calls{"message morvick: まだ未対応です\nすまぬ"});
        EXPECT_EQ(recorded.job.busy.load(), 0);
        EXPECT_FALSE(recorded.job.worker.joinable());
        // The values of the press are stored all the same.
        EXPECT_EQ(recorded.job.settings.output_mode, mode);
        EXPECT_EQ(recorded.job.settings.file_selection, 1);
    }
}

TEST(ConversionJob, AcceptedModesStart) {
    for (int32_t mode : {0, 16, 32, 128, 144}) {
        RecordedJob recorded;
        recorded.run(mode, 3);
        EXPECT_EQ(recorded.job.settings.output_mode, mode);
    }
}

TEST(ConversionJob, PressBeforeWorkerStartsAlreadyCancels) {
    RecordedJob recorded;
    // The worker is created but has not run a single step yet.
    bool launched = false;
    recorded.job.launch_worker = [&](ConversionJob&) { return launched = true; };
    ASSERT_EQ(start_or_cancel(recorded.job, 16, 0, recorded.reporter), StartResult::started);
    ASSERT_TRUE(launched);
    EXPECT_EQ(start_or_cancel(recorded.job, 0, 2, recorded.reporter),
              StartResult::cancel_requested);
    EXPECT_EQ(recorded.job.cancel_requested.load(), 1);
    // A press while running stores nothing.
    EXPECT_EQ(recorded.job.settings.output_mode, 16);
    EXPECT_EQ(recorded.job.settings.file_selection, 0);

    bool cancel_seen_by_scenario = false;
    recorded.job.conversions.scenario = [&](ConversionJob& job, int32_t, int32_t) {
        cancel_seen_by_scenario = poll_cancel(job);
        return 0;
    };
    run_worker(recorded.job);
    EXPECT_TRUE(cancel_seen_by_scenario);
    EXPECT_EQ(recorded.reporter.calls().back(), "finished");
    // The next start begins with both flags clear.
    EXPECT_EQ(recorded.job.busy.load(), 0);
    EXPECT_EQ(recorded.job.cancel_requested.load(), 0);
}

TEST(ConversionJob, CancelRequestStopsARunningJobAndNeverStartsOne) {
    RecordedJob recorded;
    EXPECT_FALSE(request_cancel(recorded.job));
    EXPECT_EQ(recorded.job.cancel_requested.load(), 0);
    EXPECT_EQ(recorded.job.busy.load(), 0);
    EXPECT_FALSE(recorded.job.worker.joinable());
    EXPECT_TRUE(recorded.reporter.calls().empty());

    recorded.job.launch_worker = [](ConversionJob&) { return true; };
    ASSERT_EQ(start_or_cancel(recorded.job, 16, 0, recorded.reporter), StartResult::started);
    EXPECT_TRUE(request_cancel(recorded.job));
    EXPECT_EQ(recorded.job.cancel_requested.load(), 1);
}

TEST(ConversionJob, CancelledRunStillShowsCompletion) {
    RecordedJob recorded;
    recorded.job.conversions.scenario = [&](ConversionJob& job, int32_t, int32_t) {
        // The user presses stop while the scenario converts.
        start_or_cancel(job, 16, 0, recorded.reporter);
        return 0;
    };
    bool images_saw_cancel = false;
    recorded.job.conversions.images = [&](ConversionJob& job, int32_t, int32_t) {
        images_saw_cancel = poll_cancel(job);
        return 0;
    };
    const Calls calls = recorded.run(16, 0);
    EXPECT_TRUE(images_saw_cancel);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], kFinished);
    EXPECT_EQ(recorded.job.cancel_requested.load(), 0);
}

TEST(ConversionJob, WorkerThatCannotStartLeavesJobIdle) {
    RecordedJob recorded;
    recorded.job.launch_worker = [](ConversionJob&) { return false; };
    EXPECT_EQ(start_or_cancel(recorded.job, 16, 0, recorded.reporter), StartResult::thread_failed);
    EXPECT_EQ(recorded.job.busy.load(), 0);
    EXPECT_EQ(recorded.reporter.calls(),
              Calls{"message morvick: 変換スレッドを作成できませんでした"});
    // The next press starts a job normally.
    recorded.job.launch_worker = nullptr;
    recorded.run(16, 3);
    EXPECT_EQ(recorded.reporter.calls().back(), "finished");
}

TEST(ConversionJob, FailureMarksRunAndNextStartClearsIt) {
    RecordedJob recorded;
    recorded.job.conversions.scenario = [](ConversionJob& job, int32_t, int32_t) {
        report_failure(job, "sc.mipが開けませんでした");
        return 1;
    };
    recorded.run(16, 1);
    EXPECT_EQ(recorded.job.run_failed.load(), 1);
    EXPECT_EQ(recorded.reporter.calls()[1], "message morvick: sc.mipが開けませんでした");
    recorded.run(16, 2);
    EXPECT_EQ(recorded.job.run_failed.load(), 0);
}

}  // namespace
}  // namespace morvick
