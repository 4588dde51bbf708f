#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontend/dialog_template.h"

namespace morvick {

// What each control of the conversion panel is for, in the order the controls are created,
// which is also their tab order and their stacking order (later ones lie above earlier ones).
enum class PanelRole : uint8_t {
    start_stop_button,
    top_rule,
    game_folder_label,
    game_folder_field,
    game_browse_button,
    output_folder_label,
    output_folder_field,
    output_browse_button,
    settings_group,
    resolution_label,
    resolution_selector,
    file_label,
    file_selector,
    status_line,
    status_rule,
    progress_bar,
    percent_text,
};
inline constexpr size_t kPanelRoleCount = 17;

// One control of the panel: its role, the identifier by which a native dialog addresses it,
// its initial text, where it lies and what it is.
struct PanelControl {
    PanelRole role;
    int id;
    std::string_view text;
    DialogRect rect;
    ControlKind kind;
};

inline constexpr std::string_view kStartText = "変換開始";
inline constexpr std::string_view kStopText = "変換中止";

// The panel's controls, indexed by role. The height of a selector is that of its opened list;
// the closed box keeps the system's standard height.
inline constexpr std::array<PanelControl, kPanelRoleCount> kPanelControls{{
    {PanelRole::start_stop_button, 1, kStartText, {5, 135, 215, 20}, ControlKind::default_button},
    {PanelRole::top_rule, kNoControlId, "", {0, 0, 222, 1}, ControlKind::etched_rule},
    {PanelRole::game_folder_label,
     kNoControlId,
     "MOORWREN VASTELINのインストールされているフォルダ",
     {5, 10, 210, 10},
     ControlKind::left_text_centred},
    {PanelRole::game_folder_field, 1001, "", {5, 20, 185, 14}, ControlKind::folder_field},
    {PanelRole::game_browse_button, 1004, "参照", {195, 20, 25, 14}, ControlKind::push_button},
    {PanelRole::output_folder_label,
     kNoControlId,
     "PDBを出力するフォルダ",
     {5, 45, 210, 10},
     ControlKind::left_text},
    {PanelRole::output_folder_field, 1002, "", {5, 55, 185, 14}, ControlKind::folder_field},
    {PanelRole::output_browse_button, 1005, "参照", {195, 55, 25, 14}, ControlKind::push_button},
    {PanelRole::settings_group, kNoControlId, "変換設定", {5, 75, 215, 55}, ControlKind::group_box},
    {PanelRole::resolution_label,
     kNoControlId,
     "解像度と色数",
     {20, 90, 40, 12},
     ControlKind::right_text_centred},
    {PanelRole::resolution_selector, 1006, "", {70, 90, 100, 95}, ControlKind::selector},
    {PanelRole::file_label,
     kNoControlId,
     "変換するファイル",
     {10, 110, 52, 12},
     ControlKind::right_text_centred},
    {PanelRole::file_selector, 1007, "", {70, 110, 100, 95}, ControlKind::selector},
    {PanelRole::status_line, 1010, "", {5, 165, 215, 8}, ControlKind::left_text},
    {PanelRole::status_rule, kNoControlId, "", {5, 160, 215, 1}, ControlKind::etched_rule},
    {PanelRole::progress_bar, 1003, "Progress1", {5, 175, 195, 10}, ControlKind::progress_bar},
    {PanelRole::percent_text, 1008, "0.0%", {200, 175, 18, 10}, ControlKind::right_text_centred},
}};

constexpr size_t role_index(PanelRole role) {
    return static_cast<size_t>(role);
}

constexpr const PanelControl& panel_control(PanelRole role) {
    return kPanelControls[role_index(role)];
}

// The identifier by which a native dialog addresses a control.
constexpr int panel_id(PanelRole role) {
    return panel_control(role).id;
}

static_assert(is_indexed_by_role(kPanelControls), "kPanelControls is indexed by role");

// The controls a run disables, in this order, and enables again in the same order. The
// start/stop button stays enabled: during a run it asks the job to stop.
inline constexpr std::array<PanelRole, 6> kRunLockedControls{
    PanelRole::game_folder_field,    PanelRole::output_folder_field, PanelRole::game_browse_button,
    PanelRole::output_browse_button, PanelRole::resolution_selector, PanelRole::file_selector};

// What a screen reader takes from a control's label: the control's name, or, for a browse
// button, whose visible text "参照" is the same for both folders, its description.
enum class LabelUse : uint8_t { name, description };

// A control and the control whose text tells a screen reader what it is for.
struct PanelLabelling {
    PanelRole control;
    PanelRole label;
    LabelUse use;
};

// Every control the user works or reads that a label describes. The progress bar is named by
// the status line, whose text changes during a run; the name follows it.
inline constexpr std::array<PanelLabelling, 7> kPanelLabelling{{
    {PanelRole::game_folder_field, PanelRole::game_folder_label, LabelUse::name},
    {PanelRole::game_browse_button, PanelRole::game_folder_label, LabelUse::description},
    {PanelRole::output_folder_field, PanelRole::output_folder_label, LabelUse::name},
    {PanelRole::output_browse_button, PanelRole::output_folder_label, LabelUse::description},
    {PanelRole::resolution_selector, PanelRole::resolution_label, LabelUse::name},
    {PanelRole::file_selector, PanelRole::file_label, LabelUse::name},
    {PanelRole::progress_bar, PanelRole::status_line, LabelUse::name},
}};

// The controls the Tab key visits, in order.
inline constexpr std::array<PanelRole, tab_stop_count(kPanelControls)> kPanelTabStops = [] {
    std::array<PanelRole, tab_stop_count(kPanelControls)> stops{};
    size_t next = 0;
    for (const PanelControl& control : kPanelControls) {
        if (is_tab_stop(control.kind)) stops[next++] = control.role;
    }
    return stops;
}();

// The panel's size in dialog units.
inline constexpr int kConversionPanelWidth = 223;
inline constexpr int kConversionPanelHeight = 191;

}  // namespace morvick
