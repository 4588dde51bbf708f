#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "job/conversion_context.h"
#include "job/conversion_outcome.h"
#include "job/job_reporter.h"
#include "job/job_settings.h"

namespace morvick {

class ConversionJob;

// A conversion entry point: converts one archive, reporting progress from base up to
// base + share on the per-mille scale of the job, and tells how it ended.
using ConversionEntry =
    std::function<ConversionOutcome(const ConversionContext& context, int32_t share, int32_t base)>;

// The two conversions a worker runs. Front ends install the real ones; tests replace them.
struct Conversions {
    ConversionEntry scenario;
    ConversionEntry images;
};

// Starts the worker thread of a job, running run_worker; returns false when no thread could
// be created. Empty: a std::thread.
using WorkerLauncher = std::function<bool(ConversionJob& job)>;

enum class StartResult {
    started,           // a worker now runs the job
    cancel_requested,  // a job was running: the press asked it to stop
    refused,           // an offered but unsupported output mode: message shown, no job
    thread_failed,     // no worker could be created: message shown, back to idle
};

// The one conversion job of an application: its settings, the two flags shared between the
// user-interface thread and the worker, the reporter and the conversions it runs. At most one
// worker exists at a time: only start_or_cancel starts one, and only while busy is clear,
// setting it first. The flags and the thread change only through the operations below.
class ConversionJob {
  public:
    explicit ConversionJob(JobReporter& reporter, Conversions conversions = {});
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;
    ~ConversionJob();  // waits for the worker

    // Written only while no job runs (the folder choosers, start_or_cancel); read by the worker.
    JobSettings settings;

    // Set by start_or_cancel before the worker starts, cleared by the worker at its end.
    bool busy() const { return busy_.load() != 0; }
    // Set by a stop request while busy, cleared by the worker as its last step.
    bool cancel_requested() const { return cancel_requested_.load() != 0; }
    // A worker thread was started and has not been joined yet.
    bool worker_pending() const { return worker_.joinable(); }
    // How the conversions of the last run that ended went; valid once busy is clear again.
    RunOutcome last_outcome() const { return last_outcome_; }

    const Conversions& conversions() const { return conversions_; }
    // Replaces the conversions or the way the worker starts; only while no job runs.
    void set_conversions(Conversions conversions);
    void set_worker_launcher(WorkerLauncher launcher);

  private:
    friend StartResult start_or_cancel(ConversionJob&, JobReporter&);
    friend bool request_cancel(ConversionJob&);
    friend void run_worker(ConversionJob&);
    friend void wait_for_worker(ConversionJob&);
    friend bool launch_std_thread(ConversionJob&);

    JobReporter& reporter_;
    Conversions conversions_;
    WorkerLauncher launch_worker_;
    std::atomic<int32_t> busy_{0};
    std::atomic<int32_t> cancel_requested_{0};
    std::thread worker_;
    RunOutcome last_outcome_;
};

// The start/stop button: cancels a running job, or stores the selections and starts one.
// refusal_reporter shows the refusal and thread-failure messages on the calling thread.
StartResult start_or_cancel(ConversionJob& job, OutputMode output_mode,
                            FileSelection file_selection, JobReporter& refusal_reporter);
// The same press with the selections already in job.settings, where the command line puts
// them with the rest of its settings.
StartResult start_or_cancel(ConversionJob& job, JobReporter& refusal_reporter);

// Asks the running job to stop at its next piece; does nothing when no job runs. Returns
// whether a job was running. Unlike the button, it never starts a job.
bool request_cancel(ConversionJob& job);

// The worker's sequence: job_started, the conversions of file_selection, the completion
// message, job_finished, then busy and cancel_requested cleared.
void run_worker(ConversionJob& job);

// Joins the last worker thread, if one was started. Used at shutdown and by the command line.
void wait_for_worker(ConversionJob& job);

}  // namespace morvick
