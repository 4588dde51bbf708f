#include "scenario/convert_scenario.h"

#include "job/file_access.h"

namespace morvick {

// Opening step only; the passes arrive with the scenario conversion.
int32_t convert_scenario(ConversionJob& job, int32_t /*share*/, int32_t /*base*/) {
    std::optional<InputFile> archive = open_for_read(job.settings.game_folder + "sc.mip");
    if (!archive) {
        report_failure(job, "sc.mipが開けませんでした");
        return 1;
    }
    return 0;
}

}  // namespace morvick
