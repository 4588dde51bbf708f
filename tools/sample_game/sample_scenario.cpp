#include "tools/sample_game/sample_scenario.h"

namespace morvick {

// Not yet generated: the scenario sample arrives with the scenario conversion.
bool write_sample_scenario(const std::string& /*path*/, uint32_t /*seed*/) { return true; }

}  // namespace morvick
