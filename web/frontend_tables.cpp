#include "web/frontend_tables.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "frontend/panel_controls.h"
#include "job/file_selection.h"
#include "job/job_reporter.h"
#include "job/output_mode.h"

namespace morvick {

namespace {

std::string text_of(PanelRole role) {
    return std::string(panel_control(role).text);
}

// The screen formats offered, each with whether a run accepts it.
nlohmann::json resolution_json() {
    nlohmann::json list = nlohmann::json::array();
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

}  // namespace

std::string frontend_tables_json() {
    const nlohmann::json tables = {
        {"start_text", std::string(kStartText)},
        {"stop_text", std::string(kStopText)},
        {"game_folder_label", text_of(PanelRole::game_folder_label)},
        {"browse_text", text_of(PanelRole::game_browse_button)},
        {"output_folder_label", text_of(PanelRole::output_folder_label)},
        {"settings_group", text_of(PanelRole::settings_group)},
        {"resolution_label", text_of(PanelRole::resolution_label)},
        {"file_label", text_of(PanelRole::file_label)},
        {"percent_text", text_of(PanelRole::percent_text)},
        {"caption", std::string(kDefaultCaption)},
        {"resolution_entries", resolution_json()},
        {"initial_resolution_index", kInitialModeIndex},
        {"file_entries", file_selection_json()},
        {"initial_file_index", kInitialFileSelectionIndex},
    };
    return tables.dump();
}

}  // namespace morvick
