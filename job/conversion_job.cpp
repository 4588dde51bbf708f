#include "job/conversion_job.h"

#include <system_error>

namespace morvick {

ConversionJob::~ConversionJob() {
    wait_for_worker(*this);
}

bool is_refused_mode(int32_t output_mode) {
    return output_mode == kModeRefusedHighColour || output_mode == kModeRefusedPortrait;
}

static bool launch_std_thread(ConversionJob& job) {
    try {
        job.worker = std::thread([&job] { run_worker(job); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

StartResult start_or_cancel(ConversionJob& job, int32_t output_mode, int32_t file_selection,
                            JobReporter& refusal_reporter) {
    if (request_cancel(job)) return StartResult::cancel_requested;
    job.settings.output_mode = output_mode;
    job.settings.file_selection = file_selection;
    if (is_refused_mode(output_mode)) {
        refusal_reporter.show_message(kRefusedModeText);
        return StartResult::refused;
    }
    // The previous worker has cleared busy; it may still be on its way out.
    if (job.worker.joinable()) job.worker.join();
    job.run_failed.store(0);
    job.busy.store(1);
    const bool launched = job.launch_worker ? job.launch_worker(job) : launch_std_thread(job);
    if (!launched) {
        job.busy.store(0);
        job.cancel_requested.store(0);
        refusal_reporter.show_message(kThreadFailedText);
        return StartResult::thread_failed;
    }
    return StartResult::started;
}

bool request_cancel(ConversionJob& job) {
    if (!job.busy.load()) return false;
    job.cancel_requested.store(1);
    return true;
}

void run_worker(ConversionJob& job) {
    JobReporter& reporter = *job.reporter;
    reporter.job_started();
    switch (job.settings.file_selection) {
        case kAllArchives:
            if (job.conversions.scenario) job.conversions.scenario(job, 500, 0);
            if (job.conversions.images) job.conversions.images(job, 500, 500);
            break;
        case kScenarioOnly:
            if (job.conversions.scenario) job.conversions.scenario(job, 1000, 0);
            break;
        case kImagesOnly:
            if (job.conversions.images) job.conversions.images(job, 1000, 0);
            break;
        default:
            break;
    }
    reporter.show_message(kFinishedText);
    reporter.job_finished();
    job.busy.store(0);
    job.cancel_requested.store(0);
}

void wait_for_worker(ConversionJob& job) {
    if (job.worker.joinable()) job.worker.join();
}

bool poll_cancel(ConversionJob& job) {
    std::this_thread::yield();
    return job.cancel_requested.load() != 0;
}

void report_failure(ConversionJob& job, std::string_view text) {
    job.run_failed.store(1);
    job.reporter->show_message(text);
}

}  // namespace morvick
