#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/standard_conversions.h"
#include "job/conversion_outcome.h"

namespace morvick {

// "438,686": a count of bytes with its thousands set apart by commas.
std::string grouped_count(uint64_t count);

// What a run wrote, after its completion message: for each conversion whose database was
// written (the scenario's, then the images'), the line "  out/qrv_sc.pdb: 438,686 bytes".
std::string written_databases_text(std::string_view output_folder, const RunOutcome& outcome,
                                   const ConversionFiles& files);

}  // namespace morvick
