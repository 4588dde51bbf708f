#pragma once

#include <string>

namespace morvick {

// The conversion dialog's texts, selector entries and start refusal, from the shared
// front-end tables, as a JSON document for the page's script: the page builds its controls
// from it and keeps no copy of its own.
std::string frontend_tables_json();

}  // namespace morvick
