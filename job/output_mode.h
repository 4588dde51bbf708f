#pragma once

// The screen format of a run and the formats the selectors offer. The same value travels from
// the selector (or --mode) through the job's settings and the picture pipeline into the first
// byte of every image record, so the byte's layout is written here once:
//
//   bit    7         6  5  4        3  2  1  0
//        +------+-----------------+-------------------+
//        | high |  colour depth   | compression type  |
//        +------+-----------------+-------------------+
//
// high: the 320 x 320 screen (pictures shrunk to 2/5) instead of 160 x 160 (1/5).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvick {

// Colour depths of the handheld's screen, the depth field.
enum ColourDepth : uint8_t {
    kGrey4 = 0,     // 4-bit grey, two pixels per byte, 0 white to 15 black
    kIndexed8 = 1,  // index into the 216-colour cube, 0 white to 215 black
    kRgb565 = 2,    // 16-bit colour, high byte first
};

// Compression types, the type field; 4..15 are not defined.
enum CompressionType : uint8_t {
    kTypeRaw = 0,        // the bytes as they are
    kTypeRunLength = 1,  // byte run-length coding with an end code
    kTypeLz = 2,         // LZ coding of bytes against the fixed candidate table
    kTypeLzType3 = 3,    // LZ coding of units against the table fitted to the row width
};

// The number of defined compression types, kTypeRaw to kTypeLzType3.
inline constexpr int kCompressionTypes = 4;

struct OutputMode {
    bool high_resolution = false;
    uint8_t depth = kGrey4;               // a ColourDepth; the field holds 0..7
    uint8_t compression_type = kTypeRaw;  // a CompressionType; the field holds 0..15

    static constexpr uint8_t kHighResolutionBit = 0x80;
    static constexpr int kDepthShift = 4;
    static constexpr uint8_t kDepthBits = 0x07;
    static constexpr uint8_t kTypeBits = 0x0F;

    // The mode byte; fields too wide for their bits keep their low bits.
    constexpr uint8_t byte() const {
        return static_cast<uint8_t>((high_resolution ? kHighResolutionBit : 0) |
                                    (depth & kDepthBits) << kDepthShift |
                                    (compression_type & kTypeBits));
    }
    static constexpr OutputMode of_byte(uint8_t byte) {
        return {(byte & kHighResolutionBit) != 0,
                static_cast<uint8_t>((byte >> kDepthShift) & kDepthBits),
                static_cast<uint8_t>(byte & kTypeBits)};
    }
    constexpr OutputMode with_compression_type(uint8_t type) const {
        return {high_resolution, depth, type};
    }

    friend constexpr bool operator==(OutputMode, OutputMode) = default;
};

// One format a selector offers: its item value (the mode byte), its text, and whether a run
// may start with it. An unsupported one is listed, but its start is refused with a message.
struct OfferedMode {
    OutputMode output_mode;
    std::string_view text;
    bool supported;

    constexpr int32_t value() const { return output_mode.byte(); }
};

// The formats in display order. Pictures are always coded with type 3 (the conversion sets
// it), so every entry leaves the type field 0. The portrait screen has a depth field of its
// own that no coder knows; it is never converted.
inline constexpr std::array<OfferedMode, 7> kOfferedModes{{
    {{false, kGrey4}, "160x160 , 4bpp(monochrome)", true},
    {{false, kIndexed8}, "160x160 , 8bpp(color)", true},
    {{false, kRgb565}, "160x160 , 16bpp(color)", true},
    {{true, kGrey4}, "320x320 , 4bpp(monochrome)", true},
    {{true, kIndexed8}, "320x320 , 8bpp(color)", true},
    {{true, kRgb565}, "320x320 , 16bpp(color)", false},
    {{true, 4}, "240x320 , 4bpp(monochrome)", false},
}};
// The entry a selector shows first and the command line takes when --mode is not given.
inline constexpr size_t kInitialModeIndex = 1;
inline constexpr OutputMode kDefaultOutputMode = kOfferedModes[kInitialModeIndex].output_mode;

// The mode of a selector's item value: its low byte is the mode byte.
constexpr OutputMode output_mode_of_value(int32_t value) {
    return OutputMode::of_byte(static_cast<uint8_t>(value & 0xFF));
}

// The offered entry with this item value or this text; none when no entry has it.
constexpr std::optional<OfferedMode> offered_mode(int32_t value) {
    for (const OfferedMode& entry : kOfferedModes) {
        if (entry.value() == value) return entry;
    }
    return std::nullopt;
}
constexpr std::optional<OfferedMode> offered_mode(std::string_view text) {
    for (const OfferedMode& entry : kOfferedModes) {
        if (entry.text == text) return entry;
    }
    return std::nullopt;
}

// A start with this mode is refused: it is offered but not supported. A mode that no entry
// offers cannot be chosen; the conversion takes whatever fields it is given.
constexpr bool is_refused_mode(OutputMode output_mode) {
    const std::optional<OfferedMode> entry = offered_mode(output_mode.byte());
    return entry && !entry->supported;
}

// The modes a run accepts, in display order: the supported entries of kOfferedModes.
inline constexpr auto kAcceptedModes = [] {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const OfferedMode& entry : kOfferedModes) n += entry.supported ? 1 : 0;
        return n;
    }();
    std::array<OutputMode, count> modes{};
    size_t next = 0;
    for (const OfferedMode& entry : kOfferedModes) {
        if (entry.supported) modes[next++] = entry.output_mode;
    }
    return modes;
}();

// Each entry's fields fit their bits, and no two entries share an item value.
constexpr bool offered_modes_are_distinct() {
    for (size_t i = 0; i < kOfferedModes.size(); ++i) {
        const OutputMode mode = kOfferedModes[i].output_mode;
        if (OutputMode::of_byte(mode.byte()) != mode) return false;
        for (size_t j = 0; j < i; ++j) {
            if (kOfferedModes[j].value() == kOfferedModes[i].value()) return false;
        }
    }
    return true;
}
static_assert(offered_modes_are_distinct());

}  // namespace morvick
