#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "job/job_reporter.h"

namespace morvick {

// Records every reporter call as one line of text, in order: "started", "progress N",
// "status TEXT", "message CAPTION: TEXT", "finished". on_call, when set before the run, may
// act on a call (it runs after the call is recorded), for instance to request a stop at a
// chosen point.
class RecordingReporter : public JobReporter {
  public:
    void job_started() override { add("started"); }
    void set_progress(int32_t per_mille) override { add("progress " + std::to_string(per_mille)); }
    void set_status(std::string_view text) override { add("status " + std::string(text)); }
    void show_message(const Message& message) override {
        {
            std::lock_guard guard(lock_);
            message_texts_.emplace_back(message.text);
            sources_.push_back(message.source);
        }
        add("message " + std::string(message.caption) + ": " + std::string(message.text));
    }
    using JobReporter::show_message;
    void job_finished() override { add("finished"); }

    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // The texts of the messages alone, in order.
    std::vector<std::string> messages() const {
        std::lock_guard guard(lock_);
        return message_texts_;
    }
    std::vector<MessageSource> message_sources() const {
        std::lock_guard guard(lock_);
        return sources_;
    }

    std::function<void(const std::string&)> on_call;

  private:
    void add(std::string line) {
        {
            std::lock_guard guard(lock_);
            calls_.push_back(line);
        }
        if (on_call) on_call(line);
    }
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<std::string> message_texts_;
    std::vector<MessageSource> sources_;
};

}  // namespace morvick
