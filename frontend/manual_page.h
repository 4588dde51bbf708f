#pragma once

#include <string>
#include <string_view>

#include "frontend/option_table.h"

namespace morvick {

// The program's manual page, section 1, in the man macros: its synopsis, description,
// options, commands with their options, exit statuses and notes, all from its table, and
// see_also (other pages, as "morvick(1)") when not empty. Its title line carries date, the
// release's date as YYYY-MM-DD.
std::string manual_page(const ProgramDoc& program, std::string_view see_also,
                        std::string_view date);

}  // namespace morvick
