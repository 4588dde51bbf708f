#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvick {

// The commands of the main menu, by the numbers a native menu sends them with.
enum class MenuCommand : uint16_t {
    exit = 40002,
    home_page = 40023,
    about = 103,
};

// One entry of the main menu: the pop-up it belongs to, its text and its command; an entry
// without a command is a separator.
struct MenuEntry {
    std::string_view popup;
    std::string_view text;
    std::optional<MenuCommand> command;
};

// The main menu, pop-up by pop-up in order. "Alt+F4" is only a label: the key closes the
// window through the desktop's own close command.
inline constexpr std::array<MenuEntry, 4> kMainMenu{{
    {"&File", "E&xit\tAlt+F4", MenuCommand::exit},
    {"&About", "&HomePage...", MenuCommand::home_page},
    {"&About", "", std::nullopt},
    {"&About", "&About...", MenuCommand::about},
}};

}  // namespace morvick
