#include "image/convert_images.h"

#include "job/file_access.h"

namespace morvick {

// Opening step only; the picture loop arrives with the image conversion.
int32_t convert_images(ConversionJob& job, int32_t /*share*/, int32_t /*base*/) {
    std::optional<InputFile> archive = open_for_read(job.settings.game_folder + "res.mip");
    if (!archive) {
        report_failure(job, "res.mipが開けませんでした");
        return 1;
    }
    return 0;
}

}  // namespace morvick
