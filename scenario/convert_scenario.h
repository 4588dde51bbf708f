#pragma once

#include <cstdint>

#include "job/conversion_job.h"
#include "scenario/segment_table.h"

namespace morvick {

// Converts the game's "sc.mip" into "qrv_sc.pdb" in the output folder, reporting progress
// from base to base + share. Returns 1 when the archive cannot be opened, otherwise 0.
int32_t convert_scenario(ConversionJob& job, int32_t share, int32_t base);

// The same conversion over an archive whose pieces start as the table says.
int32_t convert_scenario_archive(ConversionJob& job, int32_t share, int32_t base,
                                 SegmentTable table);

// Limits of one conversion: the code record starts and their end share 256 entries.
inline constexpr size_t kMaxScenarioPieces = 255;
inline constexpr size_t kCodeAreaCapacity = 8388608;

}  // namespace morvick
