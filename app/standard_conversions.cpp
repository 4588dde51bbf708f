/*
 * Fills the job's conversion table by position: scenario first, images second.
 */
#include "app/standard_conversions.h"

#include "image/convert_images.h"
#include "scenario/convert_scenario.h"

namespace morvick {

Conversions standard_conversions() {
    return {&convert_scenario, &convert_images};
}

}  // namespace morvick
