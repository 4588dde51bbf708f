#pragma once

#include <cstdint>

#include "job/conversion_context.h"
#include "job/conversion_outcome.h"
#include "scenario/segment_table.h"

namespace morvick {

// Converts the game's "sc.mip" into "qrv_sc.pdb" in the output folder, reporting progress
// from base to base + share.
ConversionOutcome convert_scenario(const ConversionContext& context, int32_t share, int32_t base);

// The same conversion over an archive whose pieces start as the table says.
ConversionOutcome convert_scenario_archive(const ConversionContext& context, int32_t share,
                                           int32_t base, SegmentTable table);

// Limits of one conversion: the code record starts and their end share 256 entries.
inline constexpr size_t kMaxScenarioPieces = 255;
inline constexpr size_t kCodeAreaCapacity = 8388608;

}  // namespace morvick
