// Ctrl-C, Ctrl-Break and closing the console reach a console control handler, which runs on
// a thread of its own and sets the stop event; the worker sets the finished event. The main
// thread waits for either.
#include <windows.h>

#include <atomic>

#include "platform/stop_events.h"

namespace morvick {

namespace {

// How long the handler of a closing console holds the process so that the job can stop and
// remove its temporary file; the system ends the process a few seconds after the close.
constexpr DWORD kCloseGraceMilliseconds = 4000;

// The system's control handler takes no context, so the events of the one waiting command
// line are reached through this. A request that comes before the events exist (the handler is
// installed first thing in main) is kept in the second until they do.
std::atomic<StopEvents::State*> g_waiting_events{nullptr};
std::atomic<bool> g_stop_before_events{false};

}  // namespace

struct StopEvents::State {
    HANDLE stop_requested = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
    HANDLE job_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);     // stays set
};

namespace {

BOOL WINAPI on_console_control(DWORD event) {
    g_stop_before_events.store(true);
    StopEvents::State* state = g_waiting_events.load();
    if (!state) return TRUE;
    SetEvent(state->stop_requested);
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (closing) WaitForSingleObject(state->job_finished, kCloseGraceMilliseconds);
    return TRUE;
}

}  // namespace

// A write to a closed pipe fails on Windows without ending the process: there is nothing to
// ignore there.
void hold_stop_requests() {
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

// A request the handler saw before the events existed is passed on as soon as they do; one
// that the handler passes on itself in between is merely a second request for the same stop.
StopEvents::StopEvents() : state_(std::make_unique<State>()) {
    g_waiting_events.store(state_.get());
    SetConsoleCtrlHandler(on_console_control, TRUE);
    if (g_stop_before_events.exchange(false)) SetEvent(state_->stop_requested);
}

StopEvents::~StopEvents() {
    SetConsoleCtrlHandler(on_console_control, FALSE);
    g_waiting_events.store(nullptr);
    CloseHandle(state_->stop_requested);
    CloseHandle(state_->job_finished);
}

bool StopEvents::stop_pending() {
    return WaitForSingleObject(state_->stop_requested, 0) == WAIT_OBJECT_0;
}

void StopEvents::notify_job_finished() {
    SetEvent(state_->job_finished);
}

void StopEvents::wait_for_job(const std::function<void()>& on_stop_request) {
    const HANDLE events[2] = {state_->job_finished, state_->stop_requested};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_OBJECT_0 + 1) {
            on_stop_request();
        } else if (woken == WAIT_FAILED) {
            // Not expected with two valid events; waiting on the one that matters still ends.
            WaitForSingleObject(state_->job_finished, INFINITE);
            break;
        }
    }
}

}  // namespace morvick
