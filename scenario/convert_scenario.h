#pragma once

#include <cstdint>

#include "job/conversion_context.h"
#include "job/conversion_outcome.h"
#include "scenario/byte_code.h"
#include "scenario/segment_table.h"

namespace morvick {

// Converts the game's "sc.mip" into "qrv_sc.pdb" in the output folder, reporting progress
// from base to base + share.
ConversionOutcome convert_scenario(const ConversionContext& context, int32_t share, int32_t base);

// The same conversion over an archive whose pieces start as the table says.
ConversionOutcome convert_scenario_archive(const ConversionContext& context, int32_t share,
                                           int32_t base, SegmentTable table);

}  // namespace morvick
