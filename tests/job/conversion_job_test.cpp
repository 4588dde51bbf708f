#include "job/conversion_job.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "support/testing/recording_reporter.h"

namespace morvick {
namespace {

using Calls = std::vector<std::string>;

// The returned entry refers to the reporter and keeps only the pointer to the name, so both must
// outlive the job that holds it. Its call shows up in the list as, for instance, "status scenario
// 500 0": name, share, base.
ConversionEntry recording(RecordingReporter& reporter, const char* name,
                          ConversionOutcome outcome = ConversionOutcome::written) {
    return [&reporter, name, outcome](const ConversionContext&, int32_t share, int32_t base) {
        reporter.set_status(std::string(name) + " " + std::to_string(share) + " " +
                            std::to_string(base));
        return outcome;
    };
}

// A job whose conversions only record their share and base.
struct RecordedJob {
    RecordedJob() : job(reporter) {
        job.set_conversions({recording(reporter, "scenario"), recording(reporter, "images")});
    }
    // Waits for the worker before reading the calls, so the list is complete. It also contains
    // what earlier presses on the same object recorded.
    Calls run(int32_t mode, int32_t files) {
        EXPECT_EQ(start_or_cancel(job, output_mode_of_value(mode), file_selection_of_value(files),
                                  reporter),
                  StartResult::started);
        wait_for_worker(job);
        return reporter.calls();
    }
    // Declared before the job on purpose: the job's constructor takes the reporter, and since
    // members are destroyed in reverse order, the job goes first.
    RecordingReporter reporter;
    ConversionJob job;
};

const char* const kFinished = "message morvick: 変換終了しました";

TEST(ConversionJob, FileSelectionPicksConversionsAndShares) {
    struct Case {
        int32_t files;
        Calls conversions;
    };
    // The shares add up to 1000 whenever something is converted. Both archives get 500 each, the
    // images starting at base 500; a single archive gets the full 1000 from base 0. Selections 3
    // and -1 convert nothing, yet the job starts, shows completion and finishes.
    const Case cases[] = {
        {kAllArchives, {"status scenario 500 0", "status images 500 500"}},
        {kScenarioOnly, {"status scenario 1000 0"}},
        {kImagesOnly, {"status images 1000 0"}},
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
        EXPECT_EQ(recorded.job.busy(), false);
        EXPECT_EQ(recorded.job.cancel_requested(), false);
        EXPECT_EQ(recorded.job.settings.file_selection, c.files);
    }
}

TEST(ConversionJob, RefusedModesShowMessageAndStartNothing) {
    for (const OfferedMode& entry : kOfferedModes) {
        if (entry.supported) continue;
        const int32_t mode = entry.value();
        RecordedJob recorded;
        EXPECT_EQ(start_or_cancel(recorded.job, output_mode_of_value(mode), kScenarioOnly,
                                  recorded.reporter),
                  StartResult::refused);
        // The message is the whole list: a refused press reports neither a start nor a finish.
        EXPECT_EQ(recorded.reporter.calls(), Calls{"message morvick: まだ未対応です\nすまぬ"});
        EXPECT_EQ(recorded.job.busy(), false);
        EXPECT_FALSE(recorded.job.worker_pending());
        // The values of the press are stored all the same.
        EXPECT_EQ(recorded.job.settings.output_mode.byte(), mode);
        EXPECT_EQ(recorded.job.settings.file_selection, 1);
    }
}

// The press without selections runs what the settings hold, as the command line stores them.
TEST(ConversionJob, ThePressWithStoredSelectionsRunsThem) {
    // The refusal must leave the job usable, as the same object is started right afterwards once
    // its stored mode is an accepted one.
    RecordedJob recorded;
    recorded.job.settings.output_mode = output_mode_of_value(192);
    EXPECT_EQ(start_or_cancel(recorded.job, recorded.reporter), StartResult::refused);
    recorded.job.settings.output_mode = output_mode_of_value(16);
    recorded.job.settings.file_selection = kImagesOnly;
    EXPECT_EQ(start_or_cancel(recorded.job, recorded.reporter), StartResult::started);
    wait_for_worker(recorded.job);
    EXPECT_EQ(recorded.reporter.calls(),
              (Calls{"message morvick: まだ未対応です\nすまぬ", "started", "status images 1000 0",
                     kFinished, "finished"}));
}

TEST(ConversionJob, AcceptedModesStart) {
    for (const OutputMode accepted : kAcceptedModes) {
        const int32_t mode = accepted.byte();
        RecordedJob recorded;
        // Selection 3 runs no conversion, so the test depends on the mode being accepted and on
        // nothing else. run itself checks that the job started.
        recorded.run(mode, 3);
        EXPECT_EQ(recorded.job.settings.output_mode.byte(), mode);
    }
}

TEST(ConversionJob, PressBeforeWorkerStartsAlreadyCancels) {
    RecordedJob recorded;
    bool cancel_seen_by_scenario = false;
    recorded.job.set_conversions({[&](const ConversionContext& context, int32_t, int32_t) {
                                      cancel_seen_by_scenario = poll_cancel(context);
                                      return ConversionOutcome::cancelled;
                                  },
                                  {}});
    // The worker is created but has not run a single step yet.
    bool launched = false;
    recorded.job.set_worker_launcher([&](ConversionJob&) { return launched = true; });
    ASSERT_EQ(
        start_or_cancel(recorded.job, output_mode_of_value(16), kAllArchives, recorded.reporter),
        StartResult::started);
    ASSERT_TRUE(launched);
    // Mode and selection differ from those of the first press, so that storing them by mistake
    // would show in the settings checked below.
    EXPECT_EQ(
        start_or_cancel(recorded.job, output_mode_of_value(0), kImagesOnly, recorded.reporter),
        StartResult::cancel_requested);
    EXPECT_EQ(recorded.job.cancel_requested(), true);
    // A press while running stores nothing.
    EXPECT_EQ(recorded.job.settings.output_mode.byte(), 16);
    EXPECT_EQ(recorded.job.settings.file_selection, 0);

    // Runs the worker's steps on this thread. The cancel request was made before the first of them
    // and must still be there when the scenario conversion polls, so starting the worker may not
    // clear it.
    run_worker(recorded.job);
    EXPECT_TRUE(cancel_seen_by_scenario);
    EXPECT_EQ(recorded.reporter.calls().back(), "finished");
    EXPECT_EQ(recorded.job.last_outcome().scenario, ConversionOutcome::cancelled);
    // The next start begins with both flags clear.
    EXPECT_EQ(recorded.job.busy(), false);
    EXPECT_EQ(recorded.job.cancel_requested(), false);
}

// Unlike a press, request_cancel on an idle job returns false and changes nothing. A flag left set
// here would otherwise be waiting for a later run.
TEST(ConversionJob, CancelRequestStopsARunningJobAndNeverStartsOne) {
    RecordedJob recorded;
    EXPECT_FALSE(request_cancel(recorded.job));
    EXPECT_EQ(recorded.job.cancel_requested(), false);
    EXPECT_EQ(recorded.job.busy(), false);
    EXPECT_FALSE(recorded.job.worker_pending());
    EXPECT_TRUE(recorded.reporter.calls().empty());

    // The launcher claims success without running anything, which holds the job in its busy state
    // while the request is made.
    recorded.job.set_worker_launcher([](ConversionJob&) { return true; });
    ASSERT_EQ(
        start_or_cancel(recorded.job, output_mode_of_value(16), kAllArchives, recorded.reporter),
        StartResult::started);
    EXPECT_TRUE(request_cancel(recorded.job));
    EXPECT_EQ(recorded.job.cancel_requested(), true);
}

TEST(ConversionJob, CancelledRunStillShowsCompletion) {
    RecordedJob recorded;
    bool images_saw_cancel = false;
    // This press comes from inside the running conversion. The job is busy, so it counts as a
    // cancel request and not as a second start. The scenario still returns written, and it is the
    // images conversion that must see the flag.
    recorded.job.set_conversions({[&](const ConversionContext&, int32_t, int32_t) {
                                      // The user presses stop while the scenario converts.
                                      start_or_cancel(recorded.job, output_mode_of_value(16),
                                                      kAllArchives, recorded.reporter);
                                      return ConversionOutcome::written;
                                  },
                                  [&](const ConversionContext& context, int32_t, int32_t) {
                                      images_saw_cancel = poll_cancel(context);
                                      return ConversionOutcome::cancelled;
                                  }});
    const Calls calls = recorded.run(16, 0);
    EXPECT_TRUE(images_saw_cancel);
    // Guards the index below, which would wrap around for a shorter list.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], kFinished);
    EXPECT_EQ(recorded.job.cancel_requested(), false);
}

TEST(ConversionJob, WorkerThatCannotStartLeavesJobIdle) {
    RecordedJob recorded;
    recorded.job.set_worker_launcher([](ConversionJob&) { return false; });
    EXPECT_EQ(
        start_or_cancel(recorded.job, output_mode_of_value(16), kAllArchives, recorded.reporter),
        StartResult::thread_failed);
    // A busy flag left set would turn the next press into a cancel request for a worker that does
    // not exist.
    EXPECT_EQ(recorded.job.busy(), false);
    EXPECT_EQ(recorded.reporter.calls(),
              Calls{"message morvick: 変換スレッドを作成できませんでした"});
    // The next press starts a job normally.
    recorded.job.set_worker_launcher(nullptr);
    // With the launcher reset to null the job uses its own again, and selection 3 keeps the run
    // free of conversions.
    recorded.run(16, 3);
    EXPECT_EQ(recorded.reporter.calls().back(), "finished");
}

TEST(ConversionJob, OutcomesOfTheLastRunAreKeptUntilTheNextOneEnds) {
    RecordedJob recorded;
    recorded.job.set_conversions(
        {recording(recorded.reporter, "scenario", ConversionOutcome::archive_not_opened),
         recording(recorded.reporter, "images", ConversionOutcome::written)});
    recorded.run(16, 0);
    EXPECT_EQ(recorded.job.last_outcome().scenario, ConversionOutcome::archive_not_opened);
    EXPECT_EQ(recorded.job.last_outcome().images, ConversionOutcome::written);
    EXPECT_TRUE(recorded.job.last_outcome().any_failure());
    // A run of one archive says nothing of the other.
    recorded.run(16, 2);
    // An outcome is empty when its conversion was not part of the run. The earlier
    // archive_not_opened is gone, and an empty outcome does not count as a failure.
    EXPECT_FALSE(recorded.job.last_outcome().scenario.has_value());
    EXPECT_EQ(recorded.job.last_outcome().images, ConversionOutcome::written);
    EXPECT_FALSE(recorded.job.last_outcome().any_failure());
}

TEST(ConversionJob, MemoryThatRunsOutEndsTheConversionNotTheProcess) {
    RecordedJob recorded;
    // The return type has to be written out: a body that only throws would be deduced as void and
    // would not fit the conversion's signature.
    recorded.job.set_conversions({[](const ConversionContext&, int32_t,
                                     int32_t) -> ConversionOutcome { throw std::bad_alloc(); },
                                  recording(recorded.reporter, "images")});
    // The exception must be caught on the worker, where an escaping one would end the process. The
    // images keep share 500 and base 500, so the failed half is not handed over to them.
    const Calls calls = recorded.run(16, 0);
    // The message, then the images still run, then the completion as always.
    EXPECT_EQ(calls, (Calls{"started", "message morvick: メモリが足りないため変換を中止しました",
                            "status images 500 500", kFinished, "finished"}));
    EXPECT_EQ(recorded.job.last_outcome().scenario, ConversionOutcome::out_of_memory);
    EXPECT_TRUE(recorded.job.last_outcome().any_failure());
}

}  // namespace
}  // namespace morvick
