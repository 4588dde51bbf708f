#pragma once

#include <optional>
#include <string_view>

#include "job/conversion_context.h"
#include "platform/file_access.h"

namespace morvick {

// Opens the archive of this name in the game folder (in another case of its letters where
// that is the only one there, see open_in_folder). When it cannot be opened, shows
// failed_text with the system's reason for it and gives nothing: the conversion then ends
// without writing anything.
std::optional<InputFile> open_archive(const ConversionContext& context, std::string_view name,
                                      std::string_view failed_text);

}  // namespace morvick
