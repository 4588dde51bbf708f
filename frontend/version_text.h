#pragma once

#include <string>

namespace morvick {

// The About box's version text, "Version.%d.%02d" of the file version's first two numbers,
// as every front end shows it.
std::string format_version_text(int major, int minor);

// This build's version text, from the file version the build was given.
std::string program_version_text();

}  // namespace morvick
