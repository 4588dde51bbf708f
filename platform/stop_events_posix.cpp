// Ctrl-C, SIGTERM and SIGHUP (a closed terminal or session) are taken synchronously by the
// main thread, which passes them on as stop requests; SIGUSR1 is how the worker tells the
// main thread that the job has finished.
#include <pthread.h>
#include <signal.h>

#include "platform/stop_events.h"

namespace morvick {

namespace {

constexpr int kJobFinishedSignal = SIGUSR1;

sigset_t waited_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, kJobFinishedSignal);
    return set;
}

}  // namespace

// Blocked signals stay pending until a thread waits for them. A write to a closed pipe then
// fails with EPIPE, which the writer sees, instead of ending the process.
void hold_stop_requests() {
    const sigset_t signals = waited_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

struct StopEvents::State {
    sigset_t signals = waited_signals();
    pthread_t main_thread = pthread_self();
};

// Blocked (again, where main has done so) before the worker exists, so that only this
// thread ever receives them; a signal sent before this thread waits stays pending until it
// does.
StopEvents::StopEvents() : state_(std::make_unique<State>()) {
    pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
}

StopEvents::~StopEvents() = default;

bool StopEvents::stop_pending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int stop : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&pending, stop) == 1) return true;
    return false;
}

void StopEvents::notify_job_finished() {
    pthread_kill(state_->main_thread, kJobFinishedSignal);
}

void StopEvents::wait_for_job(const std::function<void()>& on_stop_request) {
    for (;;) {
        int received = 0;
        if (sigwait(&state_->signals, &received) != 0) continue;
        if (received == kJobFinishedSignal) break;
        on_stop_request();
    }
}

}  // namespace morvick
