/*
 * Supplies the concrete conversion functions and, separately, their database file names.
 */
#include "app/standard_conversions.h"

#include "image/convert_images.h"
#include "scenario/convert_scenario.h"
#include "scenario/scenario_database.h"

namespace morvick {

Conversions standard_conversions() {
    return {&convert_scenario, &convert_images};
}

ConversionFiles standard_database_files() {
    // Filled by position; both fields are string_view, so swapped names would still compile.
    return {kScenarioDatabaseFile, kImagesDatabaseFile};
}

}  // namespace morvick
