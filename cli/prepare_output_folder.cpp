/*
 * Makes the folder, then tests writing into it; the first step to fail picks the message.
 */
#include "cli/prepare_output_folder.h"

#include "platform/file_access.h"

namespace morvick {

bool prepare_output_folder(const std::string& folder, JobReporter& reporter) {
    FileProblem problem;
    std::string_view failed_text;
    if (!make_folders(folder, &problem)) {
        failed_text = kOutputFolderNotMadeText;
    } else if (!may_write_into(folder, &problem)) {
        failed_text = kOutputFolderNotWritableText;
    } else {
        return true;
    }
    // Only a failed step gets here, so failed_text has been set by now.
    const std::string detail = problem.text();
    reporter.show_message({failed_text, kDefaultCaption, MessageSource::conversion, detail});
    return false;
}

}  // namespace morvick
