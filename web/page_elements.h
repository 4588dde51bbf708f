#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "frontend/panel_controls.h"

namespace morvick {

// Up to two controls, in order; the unused places hold nothing.
using RoleList = std::array<std::optional<PanelRole>, 2>;

// What an element of the page shows of its panel control's text.
enum class PageText : uint8_t {
    none,     // nothing (a field, a selector, a hidden input)
    control,  // the control's own text
    own,      // a text of the page's own (PageTexts), named by its key
};

// One element of the page's panel: the control it stands for, its id, whether the Tab key
// visits it, its text, and the controls whose texts name and describe it for a screen
// reader. A control can have several elements: the game folder's chooser is two buttons
// (the folder, or the two archives) and the two hidden file inputs they open.
struct PageElement {
    PanelRole role;
    std::string_view id;
    bool tab_stop = false;
    PageText text = PageText::none;
    std::string_view own_text_key = {};
    RoleList named_by = {};
    RoleList described_by = {};
};

// In the page's order, which is the panel's tab order. The fields and selectors are named by
// their labels, each chooser is described by the label of the folder it chooses, and the
// progress bar is named by the status line and the percent text.
inline constexpr std::array<PageElement, 18> kPageElements{{
    {.role = PanelRole::start_stop_button,
     .id = "start",
     .tab_stop = true,
     .text = PageText::control},
    {.role = PanelRole::game_folder_label, .id = "game-label", .text = PageText::control},
    {.role = PanelRole::game_folder_field,
     .id = "game-field",
     .tab_stop = true,
     .named_by = {PanelRole::game_folder_label}},
    {.role = PanelRole::game_browse_button,
     .id = "game-browse",
     .tab_stop = true,
     .text = PageText::control,
     .described_by = {PanelRole::game_folder_label}},
    {.role = PanelRole::game_browse_button,
     .id = "game-files-browse",
     .tab_stop = true,
     .text = PageText::own,
     .own_text_key = "game_files_button",
     .described_by = {PanelRole::game_folder_label}},
    {.role = PanelRole::game_browse_button, .id = "game-folder"},
    {.role = PanelRole::game_browse_button, .id = "game-files"},
    {.role = PanelRole::output_folder_label, .id = "output-label", .text = PageText::control},
    {.role = PanelRole::output_folder_field,
     .id = "output-field",
     .tab_stop = true,
     .named_by = {PanelRole::output_folder_label}},
    {.role = PanelRole::output_browse_button,
     .id = "output-folder",
     .tab_stop = true,
     .text = PageText::control,
     .described_by = {PanelRole::output_folder_label}},
    {.role = PanelRole::settings_group, .id = "settings-legend", .text = PageText::control},
    {.role = PanelRole::resolution_label, .id = "mode-label", .text = PageText::control},
    {.role = PanelRole::resolution_selector,
     .id = "mode",
     .tab_stop = true,
     .named_by = {PanelRole::resolution_label}},
    {.role = PanelRole::file_label, .id = "files-label", .text = PageText::control},
    {.role = PanelRole::file_selector,
     .id = "files",
     .tab_stop = true,
     .named_by = {PanelRole::file_label}},
    {.role = PanelRole::status_line, .id = "status"},
    {.role = PanelRole::progress_bar,
     .id = "progress",
     .named_by = {PanelRole::status_line, PanelRole::percent_text}},
    {.role = PanelRole::percent_text, .id = "percent", .text = PageText::control},
}};

}  // namespace morvick
