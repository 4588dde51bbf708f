#pragma once

#include <string_view>

#include "job/conversion_job.h"

namespace morvick {

// The scenario and image conversions that a real run performs.
Conversions standard_conversions();

// The file each of them writes into the output folder.
struct ConversionFiles {
    std::string_view scenario;
    std::string_view images;
};
ConversionFiles standard_database_files();

}  // namespace morvick
