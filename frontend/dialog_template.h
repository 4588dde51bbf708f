#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvick {

// A rectangle in dialog units: horizontal units are quarters of the dialog font's average
// character width, vertical units eighths of its height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The identifier of a control that sends no commands and is never addressed by number.
inline constexpr int kNoControlId = -1;

// What a control of a dialog is; each window realises a kind in its own toolkit.
enum class ControlKind : uint8_t {
    default_button,      // push button pressed by Enter, tab stop
    push_button,         // tab stop
    check_box,           // not automatic: a click changes nothing; tab stop
    group_box,           // frame with a title
    left_text,           // static text, left-aligned, at the top of its rectangle
    left_text_centred,   // static text, left-aligned, vertically centred
    right_text_centred,  // static text, right-aligned, vertically centred
    folder_field,  // read-only one-line edit field with border, scrolling horizontally; tab stop
    selector,      // drop-down list with vertical scroll bar, unsorted; tab stop
    progress_bar,  // with border
    etched_rule,   // etched horizontal line
    sunken_rule,   // sunken line
    icon,          // the application icon
};

// Whether the Tab key visits a control of this kind.
constexpr bool is_tab_stop(ControlKind kind) {
    switch (kind) {
        case ControlKind::default_button:
        case ControlKind::push_button:
        case ControlKind::check_box:
        case ControlKind::folder_field:
        case ControlKind::selector:
            return true;
        default:
            return false;
    }
}

// The dialogs' font: its face and its size in points.
inline constexpr std::string_view kDialogFontFace = "ＭＳ Ｐゴシック";
inline constexpr int kDialogFontPoints = 9;

// Whether a table of controls holds each one at the index of its role, so that a role finds
// its control without a search.
template <class Table>
constexpr bool is_indexed_by_role(const Table& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (static_cast<size_t>(table[i].role) != i) return false;
    }
    return true;
}

// How many controls of a table the Tab key visits.
template <class Table>
constexpr size_t tab_stop_count(const Table& table) {
    size_t count = 0;
    for (const auto& control : table) count += is_tab_stop(control.kind) ? 1 : 0;
    return count;
}

}  // namespace morvick
