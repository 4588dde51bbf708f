// morvick-sample-game DIR [--seed N]: writes a synthetic game folder (sc.mip, res.mip)
// made for tests, benchmarks and demonstration runs, and says where. Nothing of it comes from
// a real game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"

namespace {

constexpr const char* kUsage = "usage: morvick-sample-game DIR [--seed N]\n";

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    uint32_t seed = 1;
    bool usage_error = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (argv[i][0] != '-' && folder.empty()) {
            folder = argv[i];
        } else {
            usage_error = true;
        }
    }
    if (folder.empty() || usage_error) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string scenario_path = folder + "/sc.mip";
    const std::string images_path = folder + "/res.mip";
    if (!morvick::write_sample_scenario(scenario_path, seed)) {
        std::fprintf(stderr, "morvick-sample-game: cannot write %s\n", scenario_path.c_str());
        return 1;
    }
    if (!morvick::write_sample_images(images_path, seed)) {
        std::fprintf(stderr, "morvick-sample-game: cannot write %s\n", images_path.c_str());
        return 1;
    }
    std::printf("morvick-sample-game: the sample game is in %s (sc.mip and res.mip)\n",
                folder.c_str());
    return 0;
}
