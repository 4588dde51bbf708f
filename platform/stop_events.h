#pragma once

#include <functional>
#include <memory>

namespace morvick {

// Holds every stop request of the user back from the first instant of the program, so that
// one that comes before the events below are opened waits for them instead of ending the
// process; and lets a reader of the messages that has gone away (a closed pipe) cost the
// messages, never the run. Called first thing in main, before any thread is made, since the
// threads made later inherit it.
void hold_stop_requests();

// How the command line's main thread waits for its job: it opens the events before the
// worker exists, the worker calls notify_job_finished as its last step, and the main thread
// waits in wait_for_job, which passes on every stop request of the user (Ctrl-C; SIGTERM and
// SIGHUP on POSIX, closing the console on Windows) until the job has finished.
class StopEvents {
  public:
    StopEvents();
    ~StopEvents();
    StopEvents(const StopEvents&) = delete;
    StopEvents& operator=(const StopEvents&) = delete;

    // Whether a stop request came before the job was started (since hold_stop_requests): then
    // the job is better not started at all.
    bool stop_pending();
    // From any thread, once per job.
    void notify_job_finished();
    // Returns once notify_job_finished has been called; calls on_stop_request, on the
    // waiting thread, for each stop request that comes before (among them any that came
    // after hold_stop_requests and before the events were opened).
    void wait_for_job(const std::function<void()>& on_stop_request);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace morvick
