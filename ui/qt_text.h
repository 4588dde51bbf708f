#pragma once

#include <QString>
#include <string_view>

namespace morvick {

// A UTF-8 text of the shared rules or of the job, as the toolkit's string.
inline QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace morvick
