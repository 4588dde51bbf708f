#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvick {

// The kinds of report the module gives the page's script, which knows them by name: each
// report is a call of Module.morvickEvent with the name of its kind.
enum class PageEvent : uint8_t {
    job_started,
    progress,
    status,
    message,
    job_finished,
};

inline constexpr std::array<std::string_view, 5> kPageEventNames{"started", "progress", "status",
                                                                 "message", "finished"};

constexpr std::string_view page_event_name(PageEvent event) {
    return kPageEventNames[static_cast<size_t>(event)];
}

}  // namespace morvick
