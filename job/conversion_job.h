#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "job/job_reporter.h"
#include "job/job_settings.h"

namespace morvick {

struct ConversionJob;

// A conversion entry point: converts one archive, reporting progress from base up to
// base + share on the per-mille scale of the job. Returns 1 when its archive could not be
// opened, 0 otherwise; the worker ignores the result.
using ConversionEntry = std::function<int32_t(ConversionJob& job, int32_t share, int32_t base)>;

// The two conversions a worker runs. Front ends install the real ones; tests replace them.
struct Conversions {
    ConversionEntry scenario;
    ConversionEntry images;
};

// Starts the worker thread of a job; returns false when no thread could be created.
using WorkerLauncher = std::function<bool(ConversionJob& job)>;

// The one conversion job of an application: its settings, the two flags shared between
// the user-interface thread and the worker, the reporter and the conversions it runs.
struct ConversionJob {
    JobSettings settings;
    // Set by start_or_cancel before the worker starts, cleared by the worker at its end.
    std::atomic<int32_t> busy{0};
    // Set by a press while busy, cleared by the worker as its last step.
    std::atomic<int32_t> cancel_requested{0};
    // Set when a run could not open an archive or could not write an output; cleared at
    // each start. Lets the command line tell a failed run from a clean one.
    std::atomic<int32_t> run_failed{0};
    JobReporter* reporter = nullptr;
    Conversions conversions;
    // Empty: a std::thread running run_worker.
    WorkerLauncher launch_worker;
    std::thread worker;

    ConversionJob() = default;
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;
    ~ConversionJob();
};

inline constexpr int32_t kModeRefusedHighColour = 160;  // "320x320 , 16bpp(color)"
inline constexpr int32_t kModeRefusedPortrait = 192;    // "240x320 , 4bpp(monochrome)"

inline constexpr std::string_view kRefusedModeText = "まだ未対応です\nすまぬ";
inline constexpr std::string_view kFinishedText = "変換終了しました";
inline constexpr std::string_view kThreadFailedText = "変換スレッドを作成できませんでした";

enum class StartResult {
    started,           // a worker now runs the job
    cancel_requested,  // a job was running: the press asked it to stop
    refused,           // unsupported output mode: message shown, no job
    thread_failed,     // no worker could be created: message shown, back to idle
};

bool is_refused_mode(int32_t output_mode);

// The start/stop button: cancels a running job, or stores the selections and starts one.
// refusal_reporter shows the refusal and thread-failure messages on the calling thread.
StartResult start_or_cancel(ConversionJob& job, int32_t output_mode, int32_t file_selection,
                            JobReporter& refusal_reporter);

// Asks the running job to stop at its next piece; does nothing when no job runs. Returns
// whether a job was running. Unlike the button, it never starts a job.
bool request_cancel(ConversionJob& job);

// The worker's sequence: job_started, the conversions of file_selection, the completion
// message, job_finished, then busy and cancel_requested cleared.
void run_worker(ConversionJob& job);

// Joins the last worker thread, if one was started. Used at shutdown and by the command line.
void wait_for_worker(ConversionJob& job);

// The conversions' only yielding point: a zero-length sleep, then the cancel request.
bool poll_cancel(ConversionJob& job);

// Shows a failure message and marks the run as failed (archive not opened, output not written).
void report_failure(ConversionJob& job, std::string_view text);

}  // namespace morvick
