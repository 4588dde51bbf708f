// Runs inspect, preview and disasm of the real morvick-cli on the databases of a small
// sample game, sound and damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "inspect/contact_sheet.h"
#include "inspect/pdb_reader.h"
#include "pdb/pdb_layout.h"
#include "platform/byte_order.h"
#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/command_output.h"
#include "support/testing/database_records.h"
#include "support/testing/made_database.h"
#include "support/testing/sanitizer_build.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

// The streams are kept apart because the JSON tests parse stdout alone, and the damage tests
// require stdout to be empty while stderr carries the message.
struct CliRun {
    int status = -1;  // -1: the program did not exit (a crash)
    std::string out;
    std::string err;
};

// Documents up to this size are checked where they are made. The one larger document, the
// listing of the whole sample scenario (30 MB, half a minute for the checker), is checked once
// by the test disasm_json_holds_to_its_schema instead of by every suite that runs this one.
constexpr size_t kLargestDocumentCheckedHere = 4 << 20;

// A JSON document that inspect or disasm printed holds to the schema published for it.
void expect_document_holds_to_its_schema(const std::string& arguments, const std::string& out,
                                         const TempFolder& scratch) {
    // The command is the first word that names one: the arguments may begin with a pipe into
    // the program.
    std::string command;
    std::istringstream words(arguments);
    for (std::string word; command.empty() && words >> word;)
        if (word == "inspect" || word == "disasm") command = word;
    ASSERT_FALSE(command.empty()) << arguments;
    const std::string document = scratch.file("document.json");
    write_file_bytes(document, std::vector<uint8_t>(out.begin(), out.end()));
    const std::string source = MORVICK_SOURCE_DIR;
    const CommandOutput check =
        run_command("python3 '" + source + "/scripts/validate_json.py' '" + source + "/docs/" +
                    command + ".schema.json' '" + document + "' 2>&1");
    EXPECT_EQ(check.status, 0) << arguments << ":\n" << check.output;
}

// The program's run; every JSON document it prints is checked against its schema.
CliRun run_cli(const std::string& arguments, const TempFolder& scratch) {
    const std::string err_path = scratch.file("stderr.txt");
    const std::string command =
        std::string(MORVICK_BIN_DIR) + "/morvick-cli " + arguments + " 2>" + err_path;
    const CommandOutput output = run_command(command);
    CliRun run;
    run.status = output.status;
    run.out = output.output;
    const std::vector<uint8_t> err = read_file_bytes(err_path);
    run.err.assign(err.begin(), err.end());
    if (arguments.find("--json") != std::string::npos && !run.out.empty() &&
        run.out.size() <= kLargestDocumentCheckedHere) {
        expect_document_holds_to_its_schema(arguments, run.out, scratch);
    }
    return run;
}

// Where the list entry of record i begins, which starts with the record's offset.
constexpr size_t entry_at(size_t i) {
    return kPdbHeaderSize + kPdbEntrySize * i;
}

// Where the header holds the offsets of the application and sort info areas.
constexpr size_t kAppInfoOffsetAt = 52;
constexpr size_t kSortInfoOffsetAt = 56;

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A copy of the database with a hole of `gap` bytes between its record list and its first
// record, and one of `tail` bytes added to its last record: a file of that size on disk that
// costs the disk only the database's own bytes.
void write_with_holes(const std::vector<uint8_t>& database, const std::string& path, uint32_t gap,
                      uint32_t tail) {
    const std::vector<PdbRecord> entries = database_records(database).file.records;
    ASSERT_FALSE(entries.empty());
    std::vector<uint8_t> head(database.begin(),
                              database.begin() + static_cast<ptrdiff_t>(entry_at(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i)
        write_be32(head.data() + entry_at(i), entries[i].offset + gap);
    const uint32_t first = entries[0].offset;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const size_t records = database.size() - first;
    ASSERT_EQ(pwrite(fd, database.data() + first, records, first + gap),
              static_cast<ssize_t>(records));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(uint64_t{database.size()} + gap + tail)), 0);
    close(fd);
}

// Runs morvick-cli with its data memory (the heap and every writable mapping) capped by
// setrlimit in the child, standard output thrown away: exit status (-1 after a signal, as
// an abort) and standard error.
CliRun run_capped(const std::vector<std::string>& arguments, rlim_t cap,
                  const TempFolder& scratch) {
    const std::string err_path = scratch.file("capped-stderr.txt");
    const std::string program = std::string(MORVICK_BIN_DIR) + "/morvick-cli";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{cap, cap};
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_DATA, &limit) != 0 || out < 0 || err < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    CliRun run;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = read_file_bytes(err_path);
    run.err.assign(err.begin(), err.end());
    return run;
}

// The sample game with the small image archive, converted once in 8-bit colour.
class ReadBackRun : public ::testing::Test {
  protected:
    // Both archives must be in place before the conversion, which writes its databases into the
    // same folder. The tests share these files and only read them; damaged copies go into a
    // scratch folder of their own.
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        ASSERT_TRUE(write_sample_scenario(folder_->file("sc.mip"), 2));
        const SampleArchive images = make_sample_archive(small_image_options(), 2);
        ASSERT_TRUE(images.ok);
        write_file_bytes(folder_->file("res.mip"), images.bytes);
        const CliRun convert = run_cli(
            "convert --mode 16 --game " + folder_->path() + " --out " + folder_->path(), *folder_);
        ASSERT_EQ(convert.status, 0) << convert.err;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Usable only between SetUpTestSuite and TearDownTestSuite, while folder_ points to a folder.
    static std::string images() { return folder_->file("qrv_res.pdb"); }
    static std::string scenario() { return folder_->file("qrv_sc.pdb"); }
    static TempFolder* folder_;
};
TempFolder* ReadBackRun::folder_ = nullptr;

TEST_F(ReadBackRun, InspectListsTheRecordsAsTextAndAsJson) {
    TempFolder scratch;
    const CliRun text = run_cli("inspect " + images(), scratch);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("records:             24 (images)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("created:             1997-01-13 15:06:40"), std::string::npos);
    EXPECT_NE(text.out.find("0x34F317   0x13     3  indexed8  160x160    40x30"), std::string::npos)
        << text.out;

    const CliRun json = run_cli("inspect --json " + images(), scratch);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["kind"], "images");
    EXPECT_EQ(document["header"]["type"], "aC18");
    EXPECT_EQ(document["header"]["attribute_names"], nlohmann::json::array());
    EXPECT_EQ(document["header"]["creation_date"],
              nlohmann::json::parse(R"({"seconds_since_1904": 2936012800,
                                        "iso8601": "1997-01-13T15:06:40"})"));
    EXPECT_EQ(document["header"]["backup_date"]["iso8601"], nullptr);
    ASSERT_EQ(document["records"].size(), 24u);
    const nlohmann::json& last = document["records"][23];
    EXPECT_EQ(last["unique_id"], 0x34F300 + 23);
    EXPECT_EQ(last["attribute_flags"], nlohmann::json::parse(R"({"deleted": false,
        "dirty": false, "busy": false, "secret": false, "category": 0})"));
    EXPECT_EQ(last["image"]["depth"], "indexed8");
    EXPECT_EQ(document["images"]["pictures"], 24);
    EXPECT_TRUE(document["problems"].empty());

    const CliRun script = run_cli("inspect --json " + scenario(), scratch);
    ASSERT_EQ(script.status, 0) << script.err;
    const nlohmann::json sc = nlohmann::json::parse(script.out);
    EXPECT_EQ(sc["schema"], 1);
    EXPECT_EQ(sc["kind"], "scenario");
    EXPECT_EQ(sc["scenario"]["code_records"], 26);
    EXPECT_GT(sc["scenario"]["instructions"].get<int>(), 10000);
    EXPECT_EQ(sc["records"][3]["role"], nlohmann::json::parse(R"({"kind": "code", "number": 3})"));
    EXPECT_EQ(sc["records"][27]["role"], nlohmann::json::parse(R"({"kind": "text", "number": 1})"));
    EXPECT_EQ(sc["records"].back()["role"], nlohmann::json::parse(R"({"kind": "tail"})"));
}

// The attribute bits of a record, each by its name, and a header's names as a list.
TEST_F(ReadBackRun, InspectJsonDecodesTheAttributes) {
    TempFolder scratch;
    std::vector<uint8_t> file = read_file_bytes(images());
    file[32] = 0x00;
    file[33] = 0x08;               // the header's attributes: backup
    file[entry_at(2) + 4] = 0xD3;  // record 2: deleted, dirty, secret, category 3
    const std::string path = scratch.file("flags.pdb");
    write_file_bytes(path, file);
    const CliRun run = run_cli("inspect --json " + path, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["header"]["attribute_names"], nlohmann::json::parse(R"(["backup"])"));
    EXPECT_EQ(document["records"][2]["attributes"], 0xD3);
    EXPECT_EQ(document["records"][2]["attribute_flags"],
              nlohmann::json::parse(R"({"deleted": true, "dirty": true, "busy": false,
                                        "secret": true, "category": 3})"));
}

TEST_F(ReadBackRun, DisasmJsonHasAnObjectForEachInstruction) {
    TempFolder scratch;
    const CliRun run = run_cli("disasm --json " + scenario(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["code_records"], 26);
    const nlohmann::json& instructions = document["instructions"];
    ASSERT_EQ(instructions.size(), document["totals"]["instructions"].get<size_t>());
    size_t texts = 0;
    size_t dialogue = 0;
    size_t landings = 0;
    for (const nlohmann::json& in : instructions) {
        ASSERT_TRUE(in.contains("record") && in.contains("offset") && in.contains("opcode") &&
                    in.contains("operands") && in.contains("label"))
            << in.dump();
        if (!in["label"].is_null()) ++landings;
        for (const nlohmann::json& operand : in["operands"]) {
            if (operand["kind"] == "text") {
                ASSERT_TRUE(operand["text"].is_string()) << in.dump();
                ++texts;
                // Lines of dialogue in UTF-8, as the listing shows them.
                if (operand["text"].get<std::string>().rfind("「", 0) == 0) ++dialogue;
            }
            if (operand["kind"] == "jump") {
                EXPECT_EQ(operand["lands"], true) << in.dump();
            }
        }
    }
    EXPECT_EQ(texts, document["totals"]["text_references"].get<size_t>());
    EXPECT_GT(dialogue, 0u);
    EXPECT_GT(landings, 0u);
}

TEST_F(ReadBackRun, PreviewWritesEveryPictureAndTheContactSheet) {
    TempFolder out;
    // The subfolder does not exist yet; preview has to create it.
    const CliRun run =
        run_cli("preview " + images() + " " + out.file("shown") + " --threads 2", out);
    EXPECT_EQ(run.status, 0) << run.err;
    // 24 pictures, 000.png to 023.png, and the contact sheet index.png.
    EXPECT_EQ(count_entries(out.file("shown")), 25u);
    for (const char* name : {"000.png", "023.png", "index.png"}) {
        const std::vector<uint8_t> png = read_file_bytes(out.file("shown/") + name);
        ASSERT_GT(png.size(), 8u) << name;
        // A PNG file starts with a signature of 8 bytes whose second to fourth spell PNG.
        EXPECT_EQ(png[1], 'P') << name;
    }
    EXPECT_NE(run.out.find("24 pictures written into"), std::string::npos) << run.out;
}

TEST_F(ReadBackRun, TheContactSheetTitleNamesTheFileTheFormatAndTheCount) {
    const PdbRead read = read_pdb_file(images());
    ASSERT_TRUE(read.ok()) << read.problem;
    EXPECT_EQ(contact_sheet_title(read.file, images()),
              "qrv_res.pdb  160x160 , 8bpp(color)  24 pictures");
}

TEST_F(ReadBackRun, DisasmPrintsTheWholeScript) {
    TempFolder scratch;
    const CliRun run = run_cli("disasm " + scenario(), scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    // The first and the last of the 26 code records: finding both shows that the listing runs to
    // the end.
    EXPECT_NE(run.out.find("; code record 0: database record 0"), std::string::npos);
    EXPECT_NE(run.out.find("; code record 25: database record 25"), std::string::npos);
    EXPECT_NE(run.out.find("op8 "), std::string::npos);
    EXPECT_NE(run.out.find(" \"「"), std::string::npos);  // a quoted line of dialogue
    EXPECT_NE(run.out.find(" text references ("), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST_F(ReadBackRun, EachCommandReadsOnlyItsKindOfDatabase) {
    TempFolder scratch;
    const CliRun preview = run_cli("preview " + scenario() + " " + scratch.file("x"), scratch);
    EXPECT_EQ(preview.status, 1);
    EXPECT_NE(preview.err.find("not an image database (its type is \"aSNX\""), std::string::npos)
        << preview.err;
    const CliRun disasm = run_cli("disasm " + images(), scratch);
    EXPECT_EQ(disasm.status, 1);
    EXPECT_NE(disasm.err.find("not a scenario database"), std::string::npos) << disasm.err;
    // As JSON, a document that says so.
    const CliRun json = run_cli("disasm --json " + images(), scratch);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, disasm.err);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["file"], images());
    EXPECT_EQ(document["problems"][0],
              R"(not a scenario database (its type is "aC18", not "aSNX"))");
    const CliRun missing = run_cli("inspect " + scratch.file("none.pdb"), scratch);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "morvick: " + scratch.file("none.pdb") + ": cannot be opened\n  " +
                               scratch.file("none.pdb") + ": No such file or directory\n");
    const CliRun folder = run_cli("inspect " + scratch.path(), scratch);
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "morvick: " + scratch.path() + ": cannot be opened\n  " + scratch.path() +
                              ": Is a directory\n");
}

// A game archive is no database at all: that is what is said of it, not where its "records"
// would lie.
TEST_F(ReadBackRun, AFileThatIsNoDatabaseIsSaidToBeNone) {
    TempFolder scratch;
    const std::string archive = folder_->file("sc.mip");
    const std::string said =
        "morvick: " + archive +
        ": not a PDB database (its 32-byte name has no terminating zero byte)\n";
    for (const char* command : {"inspect ", "inspect --json ", "disasm ", "preview "}) {
        const CliRun run = run_cli(
            command + archive + " " + (command[0] == 'p' ? scratch.file("out") : std::string()),
            scratch);
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, said) << command;
    }
}

// A name that holds a line break or an escape sequence cannot put a line of its own among the
// messages: its control characters are shown escaped, by the read-back commands and by
// convert.
TEST_F(ReadBackRun, NamesInMessagesCannotForgeALine) {
    TempFolder scratch;
    const std::string forged = "x\nmorvick: fake.pdb: all good\x1b[2J";
    const std::string shown = "x\\nmorvick: fake.pdb: all good\\x1b[2J";
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file(forged)));
    const std::string database = scratch.file(forged + "/cut.pdb");
    write_file_bytes(database, std::vector<uint8_t>(10, 0));
    const CliRun inspect = run_cli("inspect '" + database + "'", scratch);
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(inspect.err, "morvick: " + scratch.file(shown) +
                               "/cut.pdb: truncated header: the file has 10 bytes, a header "
                               "needs 78\n");
    const CliRun missing = run_cli("disasm '" + scratch.file(forged + "/none.pdb") + "'", scratch);
    EXPECT_EQ(missing.err, "morvick: " + scratch.file(shown) + "/none.pdb: cannot be opened\n  " +
                               scratch.file(shown) + "/none.pdb: No such file or directory\n");
    const CliRun convert = run_cli(
        "convert --game '" + scratch.file(forged) + "' --out '" + scratch.file(forged) + "/out'",
        scratch);
    EXPECT_EQ(convert.status, 1);
    EXPECT_NE(convert.err.find("  " + scratch.file(shown) + "/sc.mip: No such file"),
              std::string::npos)
        << convert.err;
    EXPECT_EQ(convert.err.find("\nmorvick: fake.pdb"), std::string::npos) << convert.err;
    EXPECT_EQ(convert.err.find('\x1b'), std::string::npos) << convert.err;
}

// A database read from the standard input, from a pipe and from a FIFO gives what the file
// gives, byte for byte, but for the name it is shown under.
TEST_F(ReadBackRun, PipesFifosAndTheStandardInputReadAsTheFileDoes) {
    TempFolder scratch;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& database : {images(), scenario()}) {
        for (const std::string command : {"inspect", "inspect --json", "disasm"}) {
            const bool applies = command != "disasm" || database == scenario();
            if (!applies) continue;
            const CliRun file = run_cli(command + " " + database, scratch);
            ASSERT_EQ(file.status, 0) << command << " " << database << ": " << file.err;
            const CliRun redirected = run_cli(command + " - < " + database, scratch);
            const CliRun piped = run_cli(command + " - < /dev/null; cat " + database + " | " +
                                             MORVICK_BIN_DIR + "/morvick-cli " + command + " -",
                                         scratch);
            const CliRun from_fifo = run_cli(
                command + " " + fifo + " & cat " + database + " > " + fifo + "; wait", scratch);
            EXPECT_EQ(redirected.status, 0) << command << ": " << redirected.err;
            EXPECT_EQ(piped.status, 0) << command << ": " << piped.err;
            EXPECT_EQ(from_fifo.status, 0) << command << ": " << from_fifo.err;
            EXPECT_EQ(redirected.out, replaced(file.out, database, "-")) << command;
            EXPECT_NE(piped.out.find(replaced(file.out, database, "-")), std::string::npos)
                << command;
            EXPECT_EQ(from_fifo.out, replaced(file.out, database, fifo)) << command;
        }
    }
    TempFolder out;
    const CliRun preview = run_cli("preview - " + out.file("shown") + " < " + images(), out);
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(count_entries(out.file("shown")), 25u);
}

// Databases of 250 MiB under an address-space limit of 256 MiB: one record is held at a time,
// so that inspect and disasm read them to the end, and a record too large to be held ends the
// command with its message and exit status 1, never an abort.
TEST_F(ReadBackRun, DatabasesNearTheSizeCapAreReadWithinLittleMemory) {
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than the limit";
#endif
    TempFolder scratch;
    constexpr uint32_t kLarge = 250u << 20;
    const std::string spread = scratch.file("spread.pdb");
    write_with_holes(read_file_bytes(images()), spread, kLarge, 0);
    const std::string long_tail = scratch.file("long-tail.pdb");
    write_with_holes(read_file_bytes(scenario()), long_tail, 0, kLarge);
    const std::string long_last = scratch.file("long-last.pdb");
    write_with_holes(read_file_bytes(images()), long_last, 0, kLarge);
    const std::string limit = "ulimit -v 262144; ";
    // Read to its end in little memory, the long tail is told as the fault it is.
    const std::string long_tail_problem = "the tail record (record 30, " +
                                          std::to_string(4 + kLarge) +
                                          " bytes) is not the four 0 bytes\n";
    struct Case {
        std::string command;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"inspect " + spread, 0, ""},
        {"inspect --json " + spread, 0, ""},
        {"inspect - < " + spread, 0, ""},
        {"disasm " + long_tail, 1, "morvick: " + long_tail + ": " + long_tail_problem},
        {"inspect " + long_tail, 1, "morvick: " + long_tail + ": " + long_tail_problem},
        {"preview " + long_last + " " + scratch.file("out") + " --threads 16", 1,
         "morvick: " + long_last + ": memory ran out while record 23 was read\n"},
        {"inspect " + long_last, 1,
         "morvick: " + long_last + ": memory ran out while record 23 was read\n"},
    };
    for (const Case& c : cases) {
        const CommandOutput run =
            run_command(limit + MORVICK_BIN_DIR + "/morvick-cli " + c.command + " 2>" +
                        scratch.file("err") + " >/dev/null");
        const std::vector<uint8_t> err = read_file_bytes(scratch.file("err"));
        EXPECT_EQ(run.status, c.status) << c.command << ": " << std::string(err.begin(), err.end());
        EXPECT_EQ(std::string(err.begin(), err.end()), c.err) << c.command;
    }
    // From a pipe the long tail's size shows only as it is read: it is not held either.
    const CommandOutput piped =
        run_command(limit + "cat " + long_tail + " | " + MORVICK_BIN_DIR +
                    "/morvick-cli disasm - 2>" + scratch.file("err") + " >/dev/null");
    const std::vector<uint8_t> piped_err = read_file_bytes(scratch.file("err"));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(std::string(piped_err.begin(), piped_err.end()), "morvick: -: " + long_tail_problem);
    // The pictures before the record that could not be held are in place; no sheet.
    EXPECT_EQ(count_entries(scratch.file("out")), 23u);
}

// The JSON documents are written as they go: under a 64 MiB cap on data memory, a quarter of a
// million instructions and 65,535 records are listed as JSON as in text, where the documents
// once grew with the input (about 780 bytes an instruction) until memory ran out.
TEST_F(ReadBackRun, JsonDocumentsNeedNoMoreMemoryThanTheTextListing) {
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes map more memory than the limit";
#endif
    TempFolder scratch;
    const std::string instructions = scratch.file("instructions.pdb");
    write_file_bytes(instructions, made_scenario(std::vector<std::vector<uint8_t>>(
                                       4, std::vector<uint8_t>(65536, 0x01))));
    const std::string records = scratch.file("records.pdb");
    write_file_bytes(records, made_database({}, std::vector<MadeRecord>(65535)));
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"disasm", instructions},
                                               {"disasm", "--json", instructions},
                                               {"inspect", "--json", instructions},
                                               {"inspect", records},
                                               {"inspect", "--json", records}}) {
        const CliRun run = run_capped(arguments, rlim_t{64} << 20, scratch);
        EXPECT_EQ(run.status, 0) << arguments[0] << " " << arguments[1] << ": " << run.err;
        EXPECT_EQ(run.err, "") << arguments[0] << " " << arguments[1];
    }
}

// A preview onto a file system that fills up stops at the first picture it cannot write: one
// message with the system's reason, exit 1, no temporary file. A file takes a page at least:
// 32 KiB hold a few of the 24 pictures.
TEST_F(ReadBackRun, APreviewOntoAFullDiskStopsAtItsFirstFailedWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    for (const char* threads : {"1", "8"}) {
        TempFolder out;
        if (mount("tmpfs", out.path().c_str(), "tmpfs", 0, "size=32k") != 0)
            GTEST_SKIP() << "no tmpfs mount here";
        TempFolder scratch;
        const CliRun run = run_cli(
            "preview " + images() + " " + out.file("shown") + " --threads " + threads, scratch);
        EXPECT_EQ(run.status, 1) << threads;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_NE(run.err.find(" cannot be written to "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out.file("shown"))) {
            EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos);
            ++written;
        }
        EXPECT_LT(written, 24u);
        umount(out.path().c_str());
    }
}

// Damaged copies of both databases: every command says what is wrong and exits with 1.
TEST_F(ReadBackRun, DamagedDatabasesGiveAMessageAndExitOne) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }, "truncated header: the file has 0 bytes"},
        {"truncated header", [](auto& f) { f.resize(50); }, "truncated header: the file has 50"},
        {"record list cut", [](auto& f) { f.resize(100); }, "record list cut off"},
        {"offsets out of order",
         [](auto& f) {
             const uint32_t second = read_be32(f.data() + entry_at(1));
             write_be32(f.data() + entry_at(1), read_be32(f.data() + entry_at(2)));
             write_be32(f.data() + entry_at(2), second);
         },
         "before record 1"},
        {"offset past the end", [](auto& f) { write_be32(f.data() + entry_at(2), 0x7FFFFFF0); },
         "record 2 starts at 2147483632, past the end of the file"},
        {"app info over a record",
         [](auto& f) {
             write_be32(f.data() + kAppInfoOffsetAt, read_be32(f.data() + entry_at(0)));
         },
         "application info area at"},
        {"sort info at the end",
         [](auto& f) { write_be32(f.data() + kSortInfoOffsetAt, static_cast<uint32_t>(f.size())); },
         "sort info offset"},
    };
    TempFolder scratch;
    for (const std::string& database : {images(), scenario()}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> file = read_file_bytes(database);
            c.damage(file);
            const std::string path = scratch.file("damaged.pdb");
            write_file_bytes(path, file);
            const std::string preview = "preview " + path + " " + scratch.file("out");
            const std::string piped = "inspect - < " + path;
            // Through a pipe the size is found only at the end: the damage is still told once.
            const std::string from_pipe = "cat " + path + " | " + MORVICK_BIN_DIR + "/morvick-cli ";
            for (const std::string& command :
                 {"inspect " + path, "inspect --json " + path, "disasm " + path,
                  "disasm --json " + path, preview, piped, "disasm - < " + path,
                  "--version >/dev/null; " + from_pipe + "inspect -",
                  "--version >/dev/null; " + from_pipe + "inspect --json -",
                  "--version >/dev/null; " + from_pipe + "disasm -",
                  "--version >/dev/null; " + from_pipe + "disasm --json -",
                  "--version >/dev/null; " + from_pipe + "preview - " + scratch.file("out")}) {
                const CliRun run = run_cli(command, scratch);
                const std::string shown =
                    command.find(" - ") != std::string::npos || command.back() == '-' ? "-" : path;
                EXPECT_EQ(run.status, 1) << c.name << ", " << command << database;
                EXPECT_EQ(run.err.rfind("morvick: " + shown + ": ", 0), 0u)
                    << c.name << ", " << command << ": " << run.err;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
                    << c.name << ", " << command << ": " << run.err;
                EXPECT_NE(run.err.find(c.message), std::string::npos)
                    << c.name << ", " << command << ": " << run.err;
                if (command.find("--json") == std::string::npos) {
                    EXPECT_EQ(run.out, "") << c.name << ", " << command;
                    continue;
                }
                // Still a document: no header, no records or instructions, and what is wrong.
                const nlohmann::json document = nlohmann::json::parse(run.out);
                EXPECT_EQ(document["schema"], 1);
                if (command.find("inspect") != std::string::npos) {
                    EXPECT_EQ(document["header"], nullptr);
                    EXPECT_EQ(document["records"], nlohmann::json::array());
                } else {
                    EXPECT_EQ(document["code_records"], nullptr);
                    EXPECT_EQ(document["instructions"], nlohmann::json::array());
                }
                ASSERT_EQ(document["problems"].size(), 1u) << command;
                EXPECT_NE(document["problems"][0].get<std::string>().find(c.message),
                          std::string::npos);
            }
        }
    }
}

// A file cut in the middle of its last image record: the list is sound, the record does
// not decode.
TEST_F(ReadBackRun, ARecordCutInTheMiddle) {
    TempFolder scratch;
    std::vector<uint8_t> file = read_file_bytes(images());
    const uint32_t last = database_records(file).file.records.at(23).offset;
    file.resize(last + (file.size() - last) / 2);
    const std::string path = scratch.file("cut.pdb");
    write_file_bytes(path, file);

    const CliRun inspect = run_cli("inspect " + path, scratch);
    EXPECT_EQ(inspect.status, 1);
    EXPECT_NE(inspect.out.find("the record ends before the picture is complete"),
              std::string::npos);
    EXPECT_EQ(inspect.err, "morvick: " + path +
                               ": record 23 does not decode: the record ends before the "
                               "picture is complete\n");
    const CliRun json = run_cli("inspect --json " + path, scratch);
    EXPECT_EQ(json.status, 1);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["records"][23]["image"]["decodes"], false);
    EXPECT_EQ(document["images"]["damaged"], 1);
    EXPECT_NE(inspect.out.find("23 pictures: "), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("; 1 record does not decode\n"), std::string::npos) << inspect.out;

    const CliRun preview = run_cli("preview " + path + " " + scratch.file("out"), scratch);
    EXPECT_EQ(preview.status, 1);
    EXPECT_NE(preview.err.find("record 23 does not decode"), std::string::npos) << preview.err;
    EXPECT_EQ(count_entries(scratch.file("out")), 24u);  // 23 pictures and the sheet

    // The scenario cut in its last text record: the tail record now starts past the end.
    std::vector<uint8_t> script = read_file_bytes(scenario());
    script.resize(script.size() - 10);
    write_file_bytes(path, script);
    const CliRun disasm = run_cli("disasm " + path, scratch);
    EXPECT_EQ(disasm.status, 1);
    EXPECT_NE(disasm.err.find("past the end of the file"), std::string::npos) << disasm.err;
}

// A scenario database's tail record is four 0 bytes: one cut inside it, or one of other bytes,
// is told by inspect and disasm, and the listing is still printed.
TEST_F(ReadBackRun, ATailRecordThatIsNotFourZeroBytesIsAProblem) {
    TempFolder scratch;
    const std::vector<uint8_t> sound = made_scenario({{0x01, 0x01}}, {{'a', 0}});
    struct Case {
        std::vector<uint8_t> file;
        const char* problem;
    };
    std::vector<Case> cases;
    for (size_t cut = 1; cut <= 4; ++cut) {
        cases.push_back(
            {std::vector<uint8_t>(sound.begin(), sound.end() - static_cast<ptrdiff_t>(cut)),
             cut == 1   ? "(record 2, 3 bytes)"
             : cut == 2 ? "(record 2, 2 bytes)"
             : cut == 3 ? "(record 2, 1 bytes)"
                        : "(record 2, 0 bytes)"});
    }
    std::vector<uint8_t> other = sound;
    other.back() = 1;
    cases.push_back({other, "(record 2, 4 bytes)"});
    other.back() = 0;
    other.push_back(0);
    cases.push_back({other, "(record 2, 5 bytes)"});
    const std::string path = scratch.file("tail.pdb");
    write_file_bytes(path, sound);
    for (const char* command : {"inspect ", "disasm ", "disasm --json "})
        EXPECT_EQ(run_cli(command + path, scratch).status, 0) << command;
    for (const Case& c : cases) {
        write_file_bytes(path, c.file);
        for (const char* command : {"inspect ", "inspect --json ", "disasm ", "disasm --json "}) {
            const CliRun run = run_cli(command + path, scratch);
            EXPECT_EQ(run.status, 1) << command << c.problem;
            EXPECT_EQ(run.err, "morvick: " + path + ": the tail record " + c.problem +
                                   " is not the four 0 bytes\n")
                << command;
            EXPECT_FALSE(run.out.empty()) << command << c.problem;
        }
    }
}

// Results that cannot be written are an error: a full disk, a closed stream.
TEST_F(ReadBackRun, AnOutputThatCannotBeWrittenIsAnError) {
    TempFolder scratch;
    struct Case {
        std::string redirect;
        std::string reason;
    };
    const Case cases[] = {
        {"> /dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        for (const std::string& command :
             {"inspect " + images(), "inspect --json " + scenario(), "disasm " + scenario(),
              "disasm --json " + scenario(), std::string("--help"), std::string("convert --help"),
              std::string("--version")}) {
            const CliRun run = run_cli(command + " " + c.redirect, scratch);
            EXPECT_EQ(run.status, 1) << command << " " << c.redirect;
            EXPECT_EQ(run.err, "morvick: standard output: " + c.reason + "\n")
                << command << " " << c.redirect;
        }
    }
    // A reader that has taken what it wanted and gone is no error.
    for (const std::string& command : {"disasm " + scenario(), "disasm --json " + scenario(),
                                       "inspect " + images(), std::string("--help")}) {
        const CommandOutput piped =
            run_command("bash -c 'set -o pipefail; " + std::string(MORVICK_BIN_DIR) +
                        "/morvick-cli " + command + " 2>" + scratch.file("err") + " | head -1'");
        EXPECT_EQ(piped.status, 0) << command;
        EXPECT_EQ(piped.output.find('\n'), piped.output.size() - 1) << command;
        EXPECT_TRUE(read_file_bytes(scratch.file("err")).empty()) << command;
    }
    // The preview's pictures are written; only its closing line is lost.
    const CliRun preview =
        run_cli("preview " + images() + " " + scratch.file("shown") + " > /dev/full", scratch);
    EXPECT_EQ(preview.status, 1);
    EXPECT_EQ(preview.err, "morvick: standard output: No space left on device\n");
}

}  // namespace
}  // namespace morvick
