#include "cli/terminal_reporter.h"

#include <utility>

#include "job/progress_text.h"
#include "platform/console.h"

namespace morvick {

namespace {
constexpr int kBarWidth = 30;
}

TerminalReporter::TerminalReporter(std::FILE* out, bool interactive, std::function<void()> finished)
    : out_(out), interactive_(interactive), finished_(std::move(finished)) {}

void TerminalReporter::job_started() {}

void TerminalReporter::set_progress(int32_t per_mille) {
    std::lock_guard guard(lock_);
    per_mille_ = per_mille;
    draw_progress_line();
}

void TerminalReporter::set_status(std::string_view text) {
    std::lock_guard guard(lock_);
    status_ = text;
    draw_progress_line();
}

void TerminalReporter::show_message(const Message& message) {
    const std::string_view text = message.text;
    const std::string_view caption = message.caption;
    std::lock_guard guard(lock_);
    clear_progress_line();
    // A message of several lines stays one line on the terminal.
    std::string line(text);
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::string shown = "morvick: ";
    if (caption != kDefaultCaption) {
        shown += caption;
        shown += ": ";
    }
    shown += line;
    shown += '\n';
    // What the system said, on a line of its own under the message.
    if (!message.detail.empty()) {
        shown += "  ";
        shown += message.detail;
        shown += '\n';
    }
    write_text(out_, shown);
    std::fflush(out_);
}

void TerminalReporter::job_finished() {
    {
        std::lock_guard guard(lock_);
        clear_progress_line();
    }
    if (finished_) finished_();
}

void TerminalReporter::draw_progress_line() {
    if (!interactive_) return;
    const ProgressDisplay shown = progress_display(per_mille_);
    int filled = shown.bar_position * kBarWidth / 100;
    if (filled < 0) filled = 0;
    if (filled > kBarWidth) filled = kBarWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    char head[64];
    std::snprintf(head, sizeof head, "\r\033[K[%s] %6s  ", bar.c_str(), shown.percent_text.c_str());
    write_text(out_, std::string(head) + status_);
    std::fflush(out_);
    line_shown_ = true;
}

void TerminalReporter::clear_progress_line() {
    if (!line_shown_) return;
    write_text(out_, "\r\033[K");
    line_shown_ = false;
}

}  // namespace morvick
