// morvick-make-docs FOLDER: writes the manual pages of both programs and the shell completions
// of the command line, all made from the programs' option tables, under FOLDER in the layout
// of an installed share folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/command_line.h"
#include "frontend/manual_page.h"
#include "frontend/shell_completions.h"
#include "frontend/window_options.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "morvick-make-docs: %s cannot be written\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvick-make-docs FOLDER\n");
        return 2;
    }
    const std::filesystem::path share = argv[1];
    const morvick::ProgramDoc& cli = morvick::cli_program_doc();
    const morvick::ProgramDoc window = morvick::window_program_doc(MORVICK_VERSION);
    bool ok = write_file(share / "man/man1/morvick-cli.1", morvick::manual_page(cli, "morvick(1)"));
    ok &= write_file(share / "man/man1/morvick.1", morvick::manual_page(window, "morvick-cli(1)"));
    ok &= write_file(share / "bash-completion/completions/morvick-cli",
                     morvick::bash_completion(cli));
    ok &= write_file(share / "zsh/vendor-completions/_morvick-cli", morvick::zsh_completion(cli));
    ok &= write_file(share / "fish/vendor_completions.d/morvick-cli.fish",
                     morvick::fish_completion(cli));
    return ok ? 0 : 1;
}
