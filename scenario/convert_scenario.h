#pragma once

#include <cstdint>

#include "job/conversion_job.h"

namespace morvick {

// Converts the game's "sc.mip" into "qrv_sc.pdb" in the output folder, reporting progress
// from base to base + share. Returns 1 when the archive cannot be opened, otherwise 0.
int32_t convert_scenario(ConversionJob& job, int32_t share, int32_t base);

}  // namespace morvick
