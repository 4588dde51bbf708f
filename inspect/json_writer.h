#pragma once

// Writes a JSON document as it goes, member by member, so that a document of any length is
// never held whole: what is written is passed on in pieces of a few kilobytes. The layout is
// the one the documents have always had: two spaces a level, one member or element a line,
// "[]" and "{}" for empty containers, texts in UTF-8 (bytes that are not UTF-8 replaced).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

// The version of the JSON documents' shape (docs/inspect.md); it grows when a field changes
// its meaning or goes, not when one is added.
inline constexpr int kInspectSchema = 1;

// Takes each piece of the document; false once it can take no more (the rest is dropped).
using JsonSink = std::function<bool(std::string_view piece)>;

class JsonWriter {
  public:
    explicit JsonWriter(JsonSink sink);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the object being written.
    void key(std::string_view name);

    void value(std::nullptr_t);
    void value(bool flag);
    void value(double number);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    template <std::integral T>
    void value(T number) {
        if constexpr (std::signed_integral<T>) {
            write_number(std::to_string(static_cast<int64_t>(number)));
        } else {
            write_number(std::to_string(static_cast<uint64_t>(number)));
        }
    }
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    // Ends the document with its newline and passes on what is left.
    void finish();
    // Whether the sink has refused a piece: the rest of the document goes nowhere.
    bool failed() const { return failed_; }

  private:
    void start_value();
    void write_number(const std::string& text);
    void pass_on(bool all);

    JsonSink sink_;
    std::string pending_;
    std::vector<bool> empty_;  // per open container: no member or element yet
    bool after_key_ = false;
    bool failed_ = false;
};

// The whole document that write gives, as one text (for documents known to be small, and
// for tests).
std::string json_text(const std::function<void(JsonWriter&)>& write);

}  // namespace morvick
