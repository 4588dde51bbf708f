#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvick {

inline constexpr std::string_view kDefaultCaption = "morvick";

// Who a message box belongs to: the conversion panel, or the record coder, whose own box the
// main window owns.
enum class MessageSource {
    conversion,
    record_coder,
};

// One modal message: its text, the box's caption and who shows it. detail, when not empty,
// is what the system said of the failure ("PATH: REASON"): a front end may show it beside
// the text, which stays as it is.
struct Message {
    std::string_view text;
    std::string_view caption = kDefaultCaption;
    MessageSource source = MessageSource::conversion;
    std::string_view detail = {};
};

// The piece a status counter stands for: what kind of piece it is ("script", "picture") and
// how many pieces of that kind the archive holds.
struct PieceStatus {
    std::string_view kind;
    size_t count;
};

// How the worker and the conversions talk to the user. Every call is made on the worker
// thread (show_message also on the user-interface thread for the start refusal) and has
// taken effect when it returns. Texts are UTF-8.
class JobReporter {
  public:
    virtual ~JobReporter() = default;
    // Running state: wait cursor, inputs disabled, start/stop button reads "変換中止".
    virtual void job_started() = 0;
    // per_mille 0..1000; shown as a bar of range 0..100 and the text "%d.%d%%".
    virtual void set_progress(int32_t per_mille) = 0;
    virtual void set_status(std::string_view text) = 0;
    // A piece counter as the status text, and what it counts, for a front end that says so
    // in words; the window shows the text alone.
    virtual void set_piece_status(std::string_view text, const PieceStatus& piece) {
        (void)piece;
        set_status(text);
    }
    // Modal, OK only; the caller waits until it is dismissed.
    virtual void show_message(const Message& message) = 0;
    void show_message(std::string_view text) { show_message(Message{text}); }
    // Back to idle: inputs enabled, button reads "変換開始", arrow cursor.
    virtual void job_finished() = 0;
};

}  // namespace morvick
