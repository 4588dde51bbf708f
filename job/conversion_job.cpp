#include "job/conversion_job.h"

#include <new>
#include <system_error>
#include <utility>

#include "job/job_messages.h"

namespace morvick {

ConversionJob::ConversionJob(JobReporter& reporter, Conversions conversions)
    : reporter_(reporter), conversions_(std::move(conversions)) {}

ConversionJob::~ConversionJob() {
    wait_for_worker(*this);
}

void ConversionJob::set_conversions(Conversions conversions) {
    if (!busy()) conversions_ = std::move(conversions);
}

void ConversionJob::set_worker_launcher(WorkerLauncher launcher) {
    if (!busy()) launch_worker_ = std::move(launcher);
}

bool launch_std_thread(ConversionJob& job) {
    try {
        job.worker_ = std::thread([&job] { run_worker(job); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

StartResult start_or_cancel(ConversionJob& job, OutputMode output_mode,
                            FileSelection file_selection, JobReporter& refusal_reporter) {
    if (request_cancel(job)) return StartResult::cancel_requested;
    job.settings.output_mode = output_mode;
    job.settings.file_selection = file_selection;
    return start_or_cancel(job, refusal_reporter);
}

StartResult start_or_cancel(ConversionJob& job, JobReporter& refusal_reporter) {
    if (request_cancel(job)) return StartResult::cancel_requested;
    if (is_refused_mode(job.settings.output_mode)) {
        refusal_reporter.show_message(kRefusedModeText);
        return StartResult::refused;
    }
    // The previous worker has cleared busy; it may still be on its way out.
    wait_for_worker(job);
    job.busy_.store(1);
    const bool launched = job.launch_worker_ ? job.launch_worker_(job) : launch_std_thread(job);
    if (!launched) {
        job.busy_.store(0);
        job.cancel_requested_.store(0);
        refusal_reporter.show_message(kThreadFailedText);
        return StartResult::thread_failed;
    }
    return StartResult::started;
}

bool request_cancel(ConversionJob& job) {
    if (!job.busy()) return false;
    job.cancel_requested_.store(1);
    return true;
}

namespace {

// Runs one conversion. Memory that runs out ends that conversion, not the process: the two
// conversions tell it themselves; for an entry that lets std::bad_alloc out, its buffers and
// any unfinished output are released on the way out, and the user is told here.
std::optional<ConversionOutcome> run_conversion(const ConversionEntry& entry,
                                                const ConversionContext& context, int32_t share,
                                                int32_t base) {
    if (!entry) return std::nullopt;
    try {
        return entry(context, share, base);
    } catch (const std::bad_alloc&) {
        context.reporter.show_message(kOutOfMemoryText);
        return ConversionOutcome::out_of_memory;
    }
}

}  // namespace

void run_worker(ConversionJob& job) {
    JobReporter& reporter = job.reporter_;
    const ConversionContext context{job.settings, reporter, job.cancel_requested_};
    RunOutcome outcome;
    reporter.job_started();
    switch (job.settings.file_selection) {
        case kAllArchives:
            outcome.scenario = run_conversion(job.conversions_.scenario, context, 500, 0);
            outcome.images = run_conversion(job.conversions_.images, context, 500, 500);
            break;
        case kScenarioOnly:
            outcome.scenario = run_conversion(job.conversions_.scenario, context, 1000, 0);
            break;
        case kImagesOnly:
            outcome.images = run_conversion(job.conversions_.images, context, 1000, 0);
            break;
        default:
            break;
    }
    reporter.show_message(kFinishedText);
    reporter.job_finished();
    // Stored before busy is cleared, so whoever sees the job idle sees its outcome.
    job.last_outcome_ = outcome;
    job.busy_.store(0);
    job.cancel_requested_.store(0);
}

void wait_for_worker(ConversionJob& job) {
    if (job.worker_.joinable()) job.worker_.join();
}

bool poll_cancel(const ConversionContext& context) {
    // Gives the user-interface thread the processor once per piece, even on one core.
    std::this_thread::yield();
    return stop_requested(context);
}

}  // namespace morvick
