// morvick-make-docs FOLDER DATE CLI_DOC_DIR WINDOW_DOC_DIR DESKTOP_ENTRY: writes the manual
// pages of the programs and the shell completions of the command line, all made from the
// programs' option tables, under FOLDER in the layout of an installed share folder. The pages
// carry DATE, the release's, and name the installed documentation folders and desktop entry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/command_line.h"
#include "frontend/manual_page.h"
#include "frontend/shell_completions.h"
#include "frontend/window_options.h"
#include "tools/sample_game/sample_game_options.h"

namespace {

// Returns false after naming the path on stderr, so the caller only has to combine the results.
bool write_file(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    // The error is not looked at here: if the folder could not be made, opening the file below
    // fails and that is what gets reported.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also sees a write that fails only at the end,
    // as on a full disk.
    out.close();
    if (out) return true;
    std::fprintf(stderr, "morvick-make-docs: %s cannot be written\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Six is the program's own name plus the five arguments.
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: morvick-make-docs FOLDER DATE CLI_DOC_DIR WINDOW_DOC_DIR "
                     "DESKTOP_ENTRY\n");
        return 2;
    }
    const std::filesystem::path share = argv[1];
    const std::string date = argv[2];
    const std::string cli_doc = argv[3];
    const std::string window_doc = argv[4];
    const std::string desktop_entry = argv[5];

    const morvick::ProgramDoc& cli_table = morvick::cli_program_doc();
    // A copy, because the installed paths set below belong only on the manual page; the shell
    // completions are made from the unchanged cli_table.
    morvick::ProgramDoc cli = cli_table;
    // One line for each file, the path first, then a space and what the file holds. With
    // /usr/share/doc/x as CLI_DOC_DIR the first line starts /usr/share/doc/x/docs/inspect.md.
    cli.files = cli_doc +
                "/docs/inspect.md the documents of inspect --json and disasm --json, "
                "field by field\n" +
                cli_doc + "/docs/inspect.schema.json the JSON Schema of inspect --json\n" +
                cli_doc + "/docs/disasm.schema.json the JSON Schema of disasm --json\n" + cli_doc +
                "/README.md the README, with the screen formats and what each conversion does";
    morvick::ProgramDoc window = morvick::window_program_doc(MORVICK_VERSION);
    window.files = window_doc +
                   "/README.md what the HomePage command of the menu opens when the build names "
                   "no home page\n" +
                   desktop_entry + " the window's entry in the desktop's menu";
    bool ok = write_file(share / "man/man1/morvick-cli.1",
                         morvick::manual_page(cli, "morvick(1), morvick-sample-game(1)", date));
    // &= evaluates its right side even when ok is already false, unlike &&, so one file that fails
    // does not keep the later ones from being written and each failure gets its own message.
    ok &= write_file(share / "man/man1/morvick.1",
                     morvick::manual_page(window, "morvick-cli(1)", date));
    ok &= write_file(share / "man/man1/morvick-sample-game.1",
                     morvick::manual_page(morvick::sample_game_program_doc(),
                                          "morvick-cli(1), morvick(1)", date));
    ok &= write_file(share / "bash-completion/completions/morvick-cli",
                     morvick::bash_completion(cli_table));
    ok &= write_file(share / "zsh/vendor-completions/_morvick-cli",
                     morvick::zsh_completion(cli_table));
    ok &= write_file(share / "fish/vendor_completions.d/morvick-cli.fish",
                     morvick::fish_completion(cli_table));
    // One failed file is enough for 1; a wrong number of arguments gave 2 above.
    return ok ? 0 : 1;
}
