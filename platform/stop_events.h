#pragma once

#include <functional>
#include <memory>

namespace morvick {

// How the command line's main thread waits for its job: it opens the events before the
// worker exists, the worker calls notify_job_finished as its last step, and the main thread
// waits in wait_for_job, which passes on every stop request of the user (Ctrl-C; SIGTERM on
// POSIX, closing the console on Windows) until the job has finished.
class StopEvents {
  public:
    StopEvents();
    ~StopEvents();
    StopEvents(const StopEvents&) = delete;
    StopEvents& operator=(const StopEvents&) = delete;

    // From any thread, once per job.
    void notify_job_finished();
    // Returns once notify_job_finished has been called; calls on_stop_request, on the
    // waiting thread, for each stop request that comes before.
    void wait_for_job(const std::function<void()>& on_stop_request);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace morvick
