// Writes the part of the window's resource script that the front ends' shared tables
// describe: the identifiers header, the main menu, the conversion dialog and the About box.
// Run by the build on the machine that builds, so it needs nothing but the tables' headers.
// usage: generate_window_resources RESOURCE_SCRIPT IDENTIFIERS_HEADER
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "frontend/about_controls.h"
#include "frontend/dialog_template.h"
#include "frontend/menu_commands.h"
#include "frontend/panel_controls.h"
#include "frontend/window_resources.h"

namespace morvick {
namespace {

// A text as a quoted string of the resource script, UTF-8.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string rect_of(const DialogRect& rect) {
    return std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
           std::to_string(rect.width) + ", " + std::to_string(rect.height);
}

// One control statement of a dialog: how the native window realises each kind.
std::string control_statement(ControlKind kind, int id, std::string_view text,
                              const DialogRect& rect) {
    const std::string id_text = id == kNoControlId ? "-1" : std::to_string(id);
    const std::string at = rect_of(rect);
    const std::string labelled = quoted(text) + ", " + id_text + ", " + at;
    switch (kind) {
        case ControlKind::default_button:
            return "DEFPUSHBUTTON " + labelled;
        case ControlKind::push_button:
            return "PUSHBUTTON " + labelled;
        case ControlKind::check_box:
            return "CONTROL " + quoted(text) + ", " + id_text +
                   ", \"Button\", BS_CHECKBOX | WS_TABSTOP, " + at;
        case ControlKind::group_box:
            return "GROUPBOX " + labelled;
        case ControlKind::left_text:
            return "LTEXT " + labelled;
        case ControlKind::left_text_centred:
            return "LTEXT " + labelled + ", SS_CENTERIMAGE";
        case ControlKind::right_text_centred:
            return "RTEXT " + labelled + ", SS_CENTERIMAGE";
        case ControlKind::folder_field:
            return "EDITTEXT " + id_text + ", " + at + ", ES_AUTOHSCROLL | ES_READONLY";
        case ControlKind::selector:
            return "COMBOBOX " + id_text + ", " + at +
                   ", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP";
        case ControlKind::progress_bar:
            return "CONTROL " + quoted(text) + ", " + id_text + ", PROGRESS_CLASS, WS_BORDER, " +
                   at;
        case ControlKind::etched_rule:
            return "CONTROL \"\", " + id_text + ", \"Static\", SS_ETCHEDHORZ, " + at;
        case ControlKind::sunken_rule:
            return "CONTROL \"\", " + id_text + ", \"Static\", SS_SUNKEN, " + at;
        case ControlKind::icon:
            return "ICON MORVICK_IDI_APP, " + id_text + ", " + at;
    }
    return {};
}

std::string font_statement() {
    return "FONT " + std::to_string(kDialogFontPoints) + ", " + quoted(kDialogFontFace) +
           ", 400, 0, 0x1";
}

template <class Table>
void write_controls(std::ostream& out, const Table& table) {
    out << "BEGIN\n";
    for (const auto& control : table) {
        out << "    " << control_statement(control.kind, control.id, control.text, control.rect)
            << "\n";
    }
    out << "END\n";
}

void write_menu(std::ostream& out) {
    out << "MORVICK_IDR_MENU MENU\nBEGIN\n";
    std::string_view popup;
    bool open = false;
    for (const MenuEntry& entry : kMainMenu) {
        if (!open || entry.popup != popup) {
            if (open) out << "    END\n";
            out << "    POPUP " << quoted(entry.popup) << "\n    BEGIN\n";
            popup = entry.popup;
            open = true;
        }
        if (entry.command) {
            out << "        MENUITEM " << quoted(entry.text) << ", "
                << static_cast<int>(*entry.command) << "\n";
        } else {
            out << "        MENUITEM SEPARATOR\n";
        }
    }
    if (open) out << "    END\n";
    out << "END\n";
}

std::string resource_script() {
    std::ostringstream out;
    out << "// Written by the build from the front ends' shared tables; do not edit.\n"
           "#pragma code_page(65001)\n\n";
    write_menu(out);
    out << "\n// A panel without caption that fills the main window.\n"
           "MORVICK_IDD_CONVERSION DIALOGEX 0, 0, "
        << kConversionPanelWidth << ", " << kConversionPanelHeight
        << "\nSTYLE DS_SETFONT | DS_3DLOOK | WS_CHILD | WS_VISIBLE\n"
           "EXSTYLE WS_EX_ACCEPTFILES\n"
        << font_statement() << "\n";
    write_controls(out, kPanelControls);
    out << "\n// The check boxes only show the processor probe: they are not automatic.\n"
           "MORVICK_IDD_ABOUT DIALOGEX 0, 0, "
        << kAboutWidth << ", " << kAboutHeight
        << "\nSTYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
           "CAPTION "
        << quoted(kAboutCaption) << "\n"
        << font_statement() << "\n";
    write_controls(out, kAboutControls);
    return out.str();
}

std::string identifiers_header() {
    std::ostringstream out;
    out << "// Written by the build from the front ends' shared tables; do not edit.\n"
           "// The numbers of the window's resources, for the resource script.\n"
           "#pragma once\n\n"
        << "#define MORVICK_IDD_CONVERSION " << kConversionDialogResource << "\n"
        << "#define MORVICK_IDI_APP " << kAppIconResource << "\n"
        << "#define MORVICK_IDR_MENU " << kMainMenuResource << "\n"
        << "#define MORVICK_IDD_ABOUT " << kAboutBoxResource << "\n";
    return out.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace
}  // namespace morvick

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_window_resources RESOURCE_SCRIPT IDENTIFIERS_HEADER\n";
        return 2;
    }
    for (const auto& [path, text] : {std::pair{argv[1], morvick::resource_script()},
                                     std::pair{argv[2], morvick::identifiers_header()}}) {
        if (!morvick::write_file(path, text)) {
            std::cerr << "generate_window_resources: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
