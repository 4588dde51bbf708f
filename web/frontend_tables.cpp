/*
 * Gathers the front-end tables into one JSON document, so that the page's script reads its texts,
 * element ids and result codes from the C++ constants. Helpers each turn one table into an array
 * or object, and frontend_tables_json puts these under fixed keys and serializes the whole. The
 * page's own texts are built first, because the controls look theirs up by key. No state is kept,
 * so each call builds the document anew.
 */
#include "web/frontend_tables.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "app/standard_conversions.h"
#include "frontend/about_controls.h"
#include "frontend/menu_commands.h"
#include "frontend/panel_controls.h"
#include "frontend/selector_entries.h"
#include "frontend/version_text.h"
#include "frontend/window_resources.h"
#include "inspect/image_preview.h"
#include "job/conversion_job.h"
#include "job/file_selection.h"
#include "job/job_reporter.h"
#include "job/output_mode.h"
#include "web/page_elements.h"
#include "web/page_events.h"
#include "web/page_texts.h"

#ifndef MORVICK_HOME_PAGE
#error "MORVICK_HOME_PAGE must name the home page address, or be empty"
#endif
#ifndef MORVICK_VERSION
#error "MORVICK_VERSION must name the release version"
#endif

namespace morvick {

namespace {

std::string text_of(PanelRole role) {
    return std::string(panel_control(role).text);
}

// The screen formats offered, each with whether a run accepts it.
nlohmann::json resolution_json() {
    nlohmann::json list = nlohmann::json::array();
    // Formats a run does not accept are listed as well, so an entry's position here equals its
    // index in kOfferedModes.
    for (const OfferedMode& mode : kOfferedModes) {
        list.push_back({{"text", std::string(mode.text)},
                        {"value", mode.value()},
                        {"supported", mode.supported}});
    }
    return list;
}

// The archives offered, each with the command line's word for it.
nlohmann::json file_selection_json() {
    nlohmann::json list = nlohmann::json::array();
    for (const OfferedFileSelection& entry : kOfferedFileSelections) {
        list.push_back({{"text", std::string(entry.text)},
                        {"value", entry.value()},
                        {"word", std::string(entry.word)}});
    }
    return list;
}

// The keys must cover each own_text_key in kPageElements, since controls_json looks those texts up
// in this object; a key renamed here has to be renamed there too.
nlohmann::json page_texts_json() {
    const PageTexts& t = kPageTexts;
    return {
        {"game_files_button", t.game_files_button},
        {"drop_hint", t.drop_hint},
        {"downloads_field", t.downloads_field},
        {"download_caption", t.download_caption},
        {"sheet_drawing", t.sheet_drawing},
        {"sheet_caption", t.sheet_caption},
        {"sheet_alt", t.sheet_alt},
        {"offline_ready", t.offline_ready},
        {"file_protocol", t.file_protocol},
        {"message_ok", t.message_ok},
        {"failed", t.failed},
        {"failed_load", t.failed_load},
        {"failed_write", t.failed_write},
        {"failed_folder", t.failed_folder},
        {"failed_drop", t.failed_drop},
        {"failed_sheet", t.failed_sheet},
        {"failed_offline", t.failed_offline},
    };
}

// The ids of the page's elements that stand for the given controls, in the page's order.
nlohmann::json element_ids(const RoleList& roles) {
    nlohmann::json ids = nlohmann::json::array();
    for (const std::optional<PanelRole>& role : roles) {
        if (!role) continue;
        // One role can add several ids: game_browse_button matches four elements. The result
        // follows the order of the roles, so the progress bar's status_line and percent_text give
        // "status", then "percent".
        for (const PageElement& element : kPageElements)
            if (element.role == *role) ids.push_back(element.id);
    }
    return ids;
}

nlohmann::json controls_json(const nlohmann::json& page_texts) {
    nlohmann::json list = nlohmann::json::array();
    for (const PageElement& element : kPageElements) {
        // Stays empty for PageText::none; shows_text then tells the script that the element has no
        // text, as opposed to one whose text is empty.
        std::string text;
        if (element.text == PageText::control) text = text_of(element.role);
        // For game-files-browse the key game_files_button fetches "sc.mip + res.mip". A key
        // missing from page_texts makes at() throw, and then no document is produced at all.
        if (element.text == PageText::own) text = page_texts.at(element.own_text_key);
        list.push_back({{"id", element.id},
                        {"text", text},
                        {"shows_text", element.text != PageText::none},
                        {"labelled_by", element_ids(element.named_by)},
                        {"described_by", element_ids(element.described_by)}});
    }
    return list;
}

// The elements the Tab key visits, in the panel's tab order.
nlohmann::json tab_stops_json() {
    nlohmann::json ids = nlohmann::json::array();
    // The outer loop sets the order by role, the inner one keeps page order among the elements of
    // one role. The tab_stop test is needed because game_browse_button also stands for the hidden
    // inputs game-folder and game-files.
    for (PanelRole role : kPanelTabStops) {
        for (const PageElement& element : kPageElements)
            if (element.role == role && element.tab_stop) ids.push_back(element.id);
    }
    return ids;
}

// Every element of the controls a run locks, the hidden file inputs among them.
nlohmann::json run_locked_json() {
    nlohmann::json ids = nlohmann::json::array();
    for (PanelRole role : kRunLockedControls) {
        for (const PageElement& element : kPageElements)
            if (element.role == role) ids.push_back(element.id);
    }
    return ids;
}

// A menu text as the page shows it: without the mnemonic's mark and the shortcut's label.
std::string menu_text(std::string_view text) {
    // Without a tab, find gives npos and substr keeps the whole text. A text such as
    // "E&xit\tAlt+F4" is cut to "E&xit" here and leaves the loop as "Exit".
    text = text.substr(0, text.find('\t'));
    std::string shown;
    for (char c : text)
        if (c != '&') shown += c;
    return shown;
}

std::string command_name(MenuCommand command) {
    switch (command) {
        case MenuCommand::exit:
            return "exit";
        case MenuCommand::home_page:
            return "home_page";
        case MenuCommand::about:
            return "about";
    }
    return "";
}

// The main menu's pop-ups with their entries; Exit, which closes a window, has no meaning in a
// tab and is left out with any pop-up it leaves empty.
nlohmann::json menu_json() {
    nlohmann::json popups = nlohmann::json::array();
    for (const MenuEntry& entry : kMainMenu) {
        // An entry with no command compares unequal to exit and stays. The skip comes before the
        // pop-up is created, so one that holds just Exit never gets an object.
        if (entry.command == MenuCommand::exit) continue;
        const std::string popup = menu_text(entry.popup);
        // Just the last pop-up is compared, so the entries of one pop-up must stand together in
        // kMainMenu; split apart, they would give two pop-ups with the same text. The empty test
        // comes first because back() needs an element.
        if (popups.empty() || popups.back()["text"] != popup)
            popups.push_back({{"text", popup}, {"entries", nlohmann::json::array()}});
        // An entry without a command keeps null here, which sets it apart from one the script can
        // carry out.
        nlohmann::json item = {{"text", menu_text(entry.text)}, {"command", nullptr}};
        if (entry.command) item["command"] = command_name(*entry.command);
        popups.back()["entries"].push_back(item);
    }
    return popups;
}

nlohmann::json about_json() {
    const auto text = [](AboutRole role) { return std::string(about_control(role).text); };
    return {
        {"caption", std::string(kAboutCaption)},
        {"ok_text", text(AboutRole::ok_button)},
        {"program_name", text(AboutRole::program_name)},
        {"version_text", program_version_text()},
        {"credit_line", text(AboutRole::credit_line)},
        {"mmx_text", text(AboutRole::mmx_box)},
        {"three_d_now_text", text(AboutRole::three_d_now_box)},
        {"sse_text", text(AboutRole::sse_box)},
    };
}

// morvick_press returns these same numbers, so the script can look a result up by name even if the
// enumerators are reordered.
nlohmann::json start_results_json() {
    return {
        {"started", static_cast<int>(StartResult::started)},
        {"cancel_requested", static_cast<int>(StartResult::cancel_requested)},
        {"refused", static_cast<int>(StartResult::refused)},
        {"thread_failed", static_cast<int>(StartResult::thread_failed)},
    };
}

}  // namespace

std::string frontend_tables_json() {
    const nlohmann::json page_texts = page_texts_json();
    nlohmann::json event_names = nlohmann::json::array();
    // A name's position in this array is the numeric value of its PageEvent.
    for (std::string_view name : kPageEventNames) event_names.push_back(name);
    const nlohmann::json tables = {
        {"version", MORVICK_VERSION},
        {"window_title", std::string(kMainWindowTitle)},
        {"start_text", std::string(kStartText)},
        {"stop_text", std::string(kStopText)},
        {"caption", std::string(kDefaultCaption)},
        {"resolution_entries", resolution_json()},
        {"initial_resolution_index", kInitialModeIndex},
        {"file_entries", file_selection_json()},
        {"initial_file_index", kInitialFileSelectionIndex},
        {"controls", controls_json(page_texts)},
        {"tab_stops", tab_stops_json()},
        {"run_locked", run_locked_json()},
        {"page_texts", page_texts},
        {"menu", menu_json()},
        {"about", about_json()},
        {"home_page_address", MORVICK_HOME_PAGE},
        {"readme", "README.md"},
        {"event_names", event_names},
        {"start_results", start_results_json()},
        {"output_names",
         {{"scenario", std::string(standard_database_files().scenario)},
          {"images", std::string(standard_database_files().images)}}},
        {"contact_sheet_name", kContactSheetName},
    };
    // dump() throws on a string that is not valid UTF-8, so each text put into the tables must be
    // UTF-8.
    return tables.dump();
}

}  // namespace morvick
