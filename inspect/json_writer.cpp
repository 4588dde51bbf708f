#include "inspect/json_writer.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace morvick {

namespace {

// Passed on once this much has gathered.
constexpr size_t kPieceSize = 64 * 1024;

// A scalar as the JSON library writes it: texts escaped, bytes that are not UTF-8 replaced,
// numbers in their shortest exact form. A scalar holds no children, so that nothing is
// allocated while it is destroyed.
std::string scalar_text(const nlohmann::json& scalar) {
    return scalar.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Whether the text is written as it stands between its quotes: printable ASCII without a
// quote or a backslash, as most texts of the documents are.
bool plain(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

void append_string(std::string& out, std::string_view text) {
    if (!plain(text)) {
        out += scalar_text(std::string(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

}  // namespace

JsonWriter::JsonWriter(JsonSink sink) : sink_(std::move(sink)) {}

// Before a member's name or an element: the comma after the one before, a new line and the
// indentation of its level.
void JsonWriter::start_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;  // the document itself
    pending_ += empty_.back() ? "\n" : ",\n";
    empty_.back() = false;
    pending_.append(2 * empty_.size(), ' ');
}

void JsonWriter::key(std::string_view name) {
    start_value();
    append_string(pending_, name);
    pending_ += ": ";
    after_key_ = true;
}

void JsonWriter::begin_object() {
    start_value();
    pending_ += '{';
    empty_.push_back(true);
}

void JsonWriter::begin_array() {
    start_value();
    pending_ += '[';
    empty_.push_back(true);
}

void JsonWriter::end_object() {
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty) {
        pending_ += '\n';
        pending_.append(2 * empty_.size(), ' ');
    }
    pending_ += '}';
    pass_on(false);
}

void JsonWriter::end_array() {
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty) {
        pending_ += '\n';
        pending_.append(2 * empty_.size(), ' ');
    }
    pending_ += ']';
    pass_on(false);
}

void JsonWriter::value(std::nullptr_t) {
    start_value();
    pending_ += "null";
}

void JsonWriter::value(bool flag) {
    start_value();
    pending_ += flag ? "true" : "false";
}

void JsonWriter::value(double number) {
    start_value();
    pending_ += scalar_text(number);
}

void JsonWriter::value(std::string_view text) {
    start_value();
    append_string(pending_, text);
    pass_on(false);
}

void JsonWriter::write_number(const std::string& text) {
    start_value();
    pending_ += text;
}

void JsonWriter::finish() {
    pending_ += '\n';
    pass_on(true);
}

void JsonWriter::pass_on(bool all) {
    if (!all && pending_.size() < kPieceSize) return;
    if (!failed_ && !pending_.empty()) failed_ = !sink_(pending_);
    pending_.clear();
}

std::string json_text(const std::function<void(JsonWriter&)>& write) {
    std::string text;
    JsonWriter writer([&text](std::string_view piece) {
        text += piece;
        return true;
    });
    write(writer);
    writer.finish();
    return text;
}

}  // namespace morvick
