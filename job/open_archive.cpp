/*
 * Opens an archive for a conversion and reports a failure at once, so the caller only has to stop.
 */
#include "job/open_archive.h"

#include <string>

namespace morvick {

std::optional<InputFile> open_archive(const ConversionContext& context, std::string_view name,
                                      std::string_view failed_text) {
    FileProblem problem;
    std::optional<InputFile> archive = open_in_folder(context.settings.game_folder, name, &problem);
    if (!archive) {
        // Message holds views only, so this string must outlive the call.
        const std::string detail = problem.text();
        context.reporter.show_message(
            {failed_text, kDefaultCaption, MessageSource::conversion, detail});
    }
    return archive;
}

}  // namespace morvick
