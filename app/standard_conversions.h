#pragma once

#include "job/conversion_job.h"

namespace morvick {

// The scenario and image conversions that a real run performs.
Conversions standard_conversions();

}  // namespace morvick
