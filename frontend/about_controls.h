#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frontend/dialog_template.h"

namespace morvick {

// What each control of the About box is for, in creation and tab order.
enum class AboutRole : uint8_t {
    ok_button,
    icon,
    program_name,
    version_text,
    credit_line,
    separator,
    mmx_box,
    three_d_now_box,
    sse_box,
};
inline constexpr size_t kAboutRoleCount = 9;

// One control of the About box: its role, its identifier in a native dialog, its initial text,
// where it lies and what it is.
struct AboutControl {
    AboutRole role;
    int id;
    std::string_view text;
    DialogRect rect;
    ControlKind kind;
};

inline constexpr std::string_view kAboutCaption = "About tullbrak utility...";

// The About box's controls, indexed by role. The version text is replaced when the box opens.
inline constexpr std::array<AboutControl, kAboutRoleCount> kAboutControls{{
    {AboutRole::ok_button, 1, "OK", {130, 45, 50, 14}, ControlKind::default_button},
    {AboutRole::icon, kNoControlId, "", {5, 5, 20, 20}, ControlKind::icon},
    {AboutRole::program_name, kNoControlId, "morvick", {35, 5, 70, 10}, ControlKind::left_text},
    {AboutRole::version_text, 1000, "Version.0.00", {115, 5, 50, 10}, ControlKind::left_text},
    {AboutRole::credit_line,
     kNoControlId,
     "Programmed by KEVRIN",
     {35, 20, 140, 10},
     ControlKind::left_text},
    {AboutRole::separator, kNoControlId, "", {5, 35, 170, 1}, ControlKind::sunken_rule},
    {AboutRole::mmx_box, 1001, "MMX support", {10, 40, 75, 10}, ControlKind::check_box},
    {AboutRole::three_d_now_box, 1002, "3DNow! support", {10, 50, 75, 10}, ControlKind::check_box},
    {AboutRole::sse_box, 1003, "SSE support", {10, 60, 75, 10}, ControlKind::check_box},
}};

constexpr size_t role_index(AboutRole role) {
    return static_cast<size_t>(role);
}

constexpr const AboutControl& about_control(AboutRole role) {
    return kAboutControls[role_index(role)];
}

constexpr int about_id(AboutRole role) {
    return about_control(role).id;
}

static_assert(is_indexed_by_role(kAboutControls), "kAboutControls is indexed by role");

// The About box's size in dialog units.
inline constexpr int kAboutWidth = 183;
inline constexpr int kAboutHeight = 75;

}  // namespace morvick
