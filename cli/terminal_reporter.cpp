/*
 * Turns job events into terminal output. Progress and status calls store their value and redraw
 * one line in place from both, while a message erases that line and prints text that stays. The
 * progress line then comes back only with the next progress or status call. One mutex covers the
 * stored values and the writes, so output from two threads does not interleave.
 */
#include "cli/terminal_reporter.h"

#include <algorithm>
#include <utility>

#include "frontend/escape_controls.h"
#include "job/progress_text.h"

namespace morvick {

namespace {
constexpr size_t kBarWidth = 30;
constexpr size_t kShortestBar = 10;
constexpr size_t kPercentWidth = 6;  // "100.0%"
}  // namespace

std::string progress_line(int32_t per_mille, std::string_view status, int columns) {
    // With one column or fewer the room is 0 and the line comes out empty; the test also keeps the
    // unsigned subtraction from wrapping.
    const size_t room = columns > 1 ? static_cast<size_t>(columns) - 1 : 0;
    const ProgressDisplay shown = progress_display(per_mille);
    // Short percentages are padded on the left, so the status does not shift as the number grows.
    std::string tail(kPercentWidth - std::min(kPercentWidth, shown.percent_text.size()), ' ');
    tail += shown.percent_text;
    if (!status.empty()) {
        tail += "  ";
        tail += status;
    }
    std::string line;
    // "[", the bar, "] ", then the rest.
    if (room >= tail.size() + 3 + kShortestBar) {
        // With 45 columns and a 28-byte tail, room is 44 and the bar gets 44 - 28 - 3 = 13 cells;
        // at position 50, 50 * 13 / 100 fills 6 of them.
        const size_t width = std::min(kBarWidth, room - tail.size() - 3);
        const size_t filled =
            std::min(width, static_cast<size_t>(std::max(shown.bar_position, 0)) * width / 100);
        line.assign(1, '[');
        line.append(filled, '#');
        line.append(width - filled, '.');
        line += "] ";
    }
    line += tail;
    if (line.size() > room) line.resize(room);
    return line;
}

TerminalReporter::TerminalReporter(std::FILE* out, bool interactive, std::function<void()> finished,
                                   std::optional<TerminalShape> shape)
    : out_(out), interactive_(interactive), fixed_shape_(shape), finished_(std::move(finished)) {}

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

void TerminalReporter::set_piece_status(std::string_view text, const PieceStatus& piece) {
    std::lock_guard guard(lock_);
    status_ = piece.kind;
    status_ += ' ';
    status_ += text;
    status_ += " of ";
    status_ += std::to_string(piece.count);
    draw_progress_line();
}

void TerminalReporter::show_message(const Message& message) {
    const std::string_view text = message.text;
    const std::string_view caption = message.caption;
    std::lock_guard guard(lock_);
    clear_progress_line();
    // A message of several lines stays one line on the terminal; a name in it cannot start
    // another or move the cursor.
    std::string line(text);
    // Line breaks must become spaces before escape_controls runs, or they would show as a literal
    // \n.
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    line = escape_controls(line);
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
        shown += escape_controls(message.detail);
        shown += '\n';
    }
    write_text(out_, shown);
    std::fflush(out_);
}

void TerminalReporter::job_finished() {
    {
        // The lock is released before the callback runs: the mutex is not recursive, so a callback
        // that used this reporter would otherwise deadlock.
        std::lock_guard guard(lock_);
        clear_progress_line();
    }
    if (finished_) finished_();
}

TerminalShape TerminalReporter::shape() const {
    return fixed_shape_ ? *fixed_shape_ : terminal_shape(out_);
}

// With the erase-line sequence the line is erased before it is drawn again; without it, a
// shorter line is padded with spaces over what the longer one left.
void TerminalReporter::draw_progress_line() {
    if (!interactive_) return;
    const TerminalShape terminal = shape();
    const std::string line = progress_line(per_mille_, status_, terminal.columns);
    std::string shown = terminal.escapes ? "\r\033[K" : "\r";
    shown += line;
    if (!terminal.escapes && line.size() < shown_length_) {
        shown.append(shown_length_ - line.size(), ' ');
    }
    write_text(out_, shown);
    std::fflush(out_);
    // Without escapes the widest length is kept: after lines of 40 and 30 bytes, the second is
    // padded by 10 and a later clear still blanks all 40.
    shown_length_ = terminal.escapes ? line.size() : std::max(line.size(), shown_length_);
    line_shown_ = true;
}

// Like draw_progress_line, expects the caller to hold lock_. It writes nothing when no line is
// shown, so output that is not interactive gets no stray carriage returns or escapes.
void TerminalReporter::clear_progress_line() {
    if (!line_shown_) return;
    if (shape().escapes) {
        write_text(out_, "\r\033[K");
    } else {
        std::string blank(1, '\r');
        blank.append(shown_length_, ' ');
        blank += '\r';
        write_text(out_, blank);
    }
    line_shown_ = false;
    shown_length_ = 0;
}

}  // namespace morvick
