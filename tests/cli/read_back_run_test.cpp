// Runs inspect, preview and disasm of the real morvick-cli on the databases of a small
// sample game, sound and damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect/contact_sheet.h"
#include "inspect/pdb_reader.h"
#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/command_output.h"
#include "support/testing/sanitizer_build.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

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
    const std::string command = arguments.substr(0, arguments.find(" "));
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

uint32_t be32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void put_be32_at(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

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
    std::vector<uint8_t> head(database.begin(), database.begin() + 78);
    const size_t count = size_t{head[76]} << 8 | head[77];
    head.insert(head.end(), database.begin() + 78,
                database.begin() + 78 + static_cast<ptrdiff_t>(8 * count));
    for (size_t i = 0; i < count; ++i)
        put_be32_at(head, 78 + 8 * i, be32_at(head, 78 + 8 * i) + gap);
    const uint32_t first = be32_at(database, 78);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const size_t records = database.size() - first;
    ASSERT_EQ(pwrite(fd, database.data() + first, records, first + gap),
              static_cast<ssize_t>(records));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(uint64_t{database.size()} + gap + tail)), 0);
    close(fd);
}

// The sample game with the small image archive, converted once in 8-bit colour.
class ReadBackRun : public ::testing::Test {
  protected:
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
    file[33] = 0x08;              // the header's attributes: backup
    file[78 + 8 * 2 + 4] = 0xD3;  // record 2: deleted, dirty, secret, category 3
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
    const CliRun run =
        run_cli("preview " + images() + " " + out.file("shown") + " --threads 2", out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count_entries(out.file("shown")), 25u);
    for (const char* name : {"000.png", "023.png", "index.png"}) {
        const std::vector<uint8_t> png = read_file_bytes(out.file("shown/") + name);
        ASSERT_GT(png.size(), 8u) << name;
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
    const CliRun missing = run_cli("inspect " + scratch.file("none.pdb"), scratch);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "morvick: " + scratch.file("none.pdb") + ": cannot be opened\n  " +
                               scratch.file("none.pdb") + ": No such file or directory\n");
    const CliRun folder = run_cli("inspect " + scratch.path(), scratch);
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "morvick: " + scratch.path() + ": cannot be opened\n  " + scratch.path() +
                              ": Is a directory\n");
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
    struct Case {
        std::string command;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"inspect " + spread, 0, ""},
        {"inspect --json " + spread, 0, ""},
        {"inspect - < " + spread, 0, ""},
        {"disasm " + long_tail, 0, ""},
        {"inspect " + long_tail, 0, ""},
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
    // The pictures before the record that could not be held are in place; no sheet.
    EXPECT_EQ(count_entries(scratch.file("out")), 23u);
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
        {"truncated header", [](auto& f) { f.resize(50); }, "truncated header: the file has 50"},
        {"record list cut", [](auto& f) { f.resize(100); }, "record list cut off"},
        {"offsets out of order",
         [](auto& f) {
             const uint32_t second = be32_at(f, 78 + 8);
             put_be32_at(f, 78 + 8, be32_at(f, 78 + 16));
             put_be32_at(f, 78 + 16, second);
         },
         "before record 1"},
        {"offset past the end", [](auto& f) { put_be32_at(f, 78 + 16, 0x7FFFFFF0); },
         "record 2 starts at 2147483632, past the end of the file"},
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
            for (const std::string& command :
                 {"inspect " + path, "inspect --json " + path, "disasm " + path,
                  "disasm --json " + path, preview, piped, "disasm - < " + path}) {
                const CliRun run = run_cli(command, scratch);
                const std::string shown = command.find(" - ") != std::string::npos ? "-" : path;
                EXPECT_EQ(run.status, 1) << c.name << ", " << command << database;
                EXPECT_EQ(run.err.rfind("morvick: " + shown + ": ", 0), 0u)
                    << c.name << ", " << command << ": " << run.err;
                EXPECT_NE(run.err.find(c.message), std::string::npos)
                    << c.name << ", " << command << ": " << run.err;
                if (command.rfind("inspect --json", 0) != 0) {
                    EXPECT_EQ(run.out, "") << c.name << ", " << command;
                    continue;
                }
                // Still a document: no header, no records, and what is wrong.
                const nlohmann::json document = nlohmann::json::parse(run.out);
                EXPECT_EQ(document["schema"], 1);
                EXPECT_EQ(document["header"], nullptr);
                EXPECT_EQ(document["records"], nlohmann::json::array());
                ASSERT_EQ(document["problems"].size(), 1u);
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
    const uint32_t last = be32_at(file, 78 + 8 * 23);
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
