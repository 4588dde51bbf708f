#pragma once

#include <cstdint>
#include <string_view>

#include "job/conversion_context.h"
#include "job/conversion_outcome.h"

namespace morvick {

inline constexpr std::string_view kImageDatabaseFile = "qrv_res.pdb";

// Converts the game's "res.mip" into "qrv_res.pdb" in the output folder, reporting progress
// from base to base + share.
ConversionOutcome convert_images(const ConversionContext& context, int32_t share, int32_t base);

}  // namespace morvick
