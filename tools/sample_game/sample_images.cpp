#include "tools/sample_game/sample_images.h"

namespace morvick {

// Not yet generated: the image sample arrives with the image conversion.
bool write_sample_images(const std::string& /*path*/, uint32_t /*seed*/) { return true; }

}  // namespace morvick
