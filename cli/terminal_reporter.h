#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "job/job_reporter.h"
#include "platform/console.h"

namespace morvick {

// The progress line as it is shown, fitted to a terminal of columns columns without using the
// last one (where some terminals wrap): the bar, the percent and the status, the bar made
// shorter, then left out, then the status cut, as the width asks.
std::string progress_line(int32_t per_mille, std::string_view status, int columns);

// The job's reporter on a terminal: one progress line on stderr that redraws itself (only
// when stderr is a terminal), and every message as one line "morvick: TEXT", not waiting,
// with what the system said of a failure on the line under it. A piece is named in words:
// "picture 419 of 537". finished, when given, is called as the last step of job_finished.
// shape, when given, stands for the terminal's own (for tests).
class TerminalReporter : public JobReporter {
  public:
    TerminalReporter(std::FILE* out, bool interactive, std::function<void()> finished = {},
                     std::optional<TerminalShape> shape = std::nullopt);

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void set_piece_status(std::string_view text, const PieceStatus& piece) override;
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override;

  private:
    void draw_progress_line();
    void clear_progress_line();
    TerminalShape shape() const;

    std::mutex lock_;  // messages come from the worker and, for refusals, from main
    std::FILE* out_;
    bool interactive_;
    std::optional<TerminalShape> fixed_shape_;
    size_t shown_length_ = 0;  // columns of the line on the terminal; 0 when none is shown
    bool line_shown_ = false;
    int32_t per_mille_ = 0;
    std::string status_;
    std::function<void()> finished_;
};

}  // namespace morvick
