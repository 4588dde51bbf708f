// A synthetic scenario archive in the layout of "sc.mip": 26 pieces at the game's fixed
// offsets, each a header word and a stream of instructions, every byte stored complemented.
// The script is made up from a seeded vocabulary of Shift_JIS words; nothing of it comes
// from a real game.
#include "support/sample_game/sample_scenario.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "scenario/segment_table.h"

namespace morvick {

namespace {

// splitmix64: the same sequence on every platform and library.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int32_t between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(below(static_cast<uint32_t>(high - low + 1)));
    }
    bool percent(uint32_t p) { return below(100) < p; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<uint32_t>(items.size()))];
    }

  private:
    uint64_t state_;
};

// Shift_JIS codes, written as two bytes each.
void put_code(std::string& text, uint16_t code) {
    text += static_cast<char>(code >> 8);
    text += static_cast<char>(code & 0xFF);
}

constexpr uint16_t kIdeographicSpace = 0x8140;
constexpr uint16_t kComma = 0x8141;        // 、
constexpr uint16_t kFullStop = 0x8142;     // 。
constexpr uint16_t kQuestion = 0x8148;     // ？
constexpr uint16_t kExclamation = 0x8149;  // ！
constexpr uint16_t kLongVowel = 0x815B;    // ー
constexpr uint16_t kDash = 0x815C;         // ―
constexpr uint16_t kEllipsis = 0x8163;     // …
constexpr uint16_t kOpenParen = 0x8169;    // （
constexpr uint16_t kCloseParen = 0x816A;   // ）
constexpr uint16_t kOpenQuote = 0x8175;    // 「
constexpr uint16_t kCloseQuote = 0x8176;   // 」
constexpr uint16_t kOpenTitle = 0x8177;    // 『
constexpr uint16_t kCloseTitle = 0x8178;   // 』

// Hiragana run from ぁ (0x829F) to ん (0x82F1); katakana from ァ (0x8340) to ヶ (0x8396),
// without the unused code 0x837F.
uint16_t random_hiragana(Random& random) {
    return static_cast<uint16_t>(0x829F + random.below(83));
}
uint16_t random_katakana(Random& random) {
    uint16_t code = static_cast<uint16_t>(0x8340 + random.below(86));
    return code >= 0x837F ? static_cast<uint16_t>(code + 1) : code;
}
// Kanji of the first level with lead bytes 0x89 to 0x97, where every trail byte 0x40 to
// 0xFC except 0x7F is assigned.
uint16_t random_kanji(Random& random) {
    const uint16_t lead = static_cast<uint16_t>(0x89 + random.below(15));
    uint16_t trail = static_cast<uint16_t>(0x40 + random.below(188));
    if (trail >= 0x7F) ++trail;
    return static_cast<uint16_t>(lead << 8 | trail);
}

struct Vocabulary {
    std::vector<uint16_t> kanji;      // the kanji this script uses
    std::vector<std::string> words;   // kana and kanji words
    std::vector<std::string> rubies;  // "{kanji|reading}"
    std::vector<std::string> names;   // katakana names
    std::vector<std::string> lines;   // lines said more than once
};

std::string make_word(Random& random, const Vocabulary& vocabulary) {
    std::string word;
    switch (random.below(4)) {
        case 0:  // kanji with a kana ending
            for (int i = random.between(1, 2); i > 0; --i)
                put_code(word, random.pick(vocabulary.kanji));
            for (int i = random.between(0, 2); i > 0; --i) put_code(word, random_hiragana(random));
            break;
        case 1:  // katakana word, sometimes with a long vowel
            for (int i = random.between(2, 4); i > 0; --i) put_code(word, random_katakana(random));
            if (random.percent(30)) put_code(word, kLongVowel);
            break;
        default:  // hiragana
            for (int i = random.between(1, 4); i > 0; --i) put_code(word, random_hiragana(random));
            break;
    }
    return word;
}

std::string make_full_width_token(Random& random) {
    std::string token;
    const int length = random.between(1, 3);
    for (int i = 0; i < length; ++i) {
        switch (random.below(3)) {
            case 0:
                put_code(token, static_cast<uint16_t>(0x824F + random.below(10)));  // ０-９
                break;
            case 1:
                put_code(token, static_cast<uint16_t>(0x8260 + random.below(26)));  // Ａ-Ｚ
                break;
            default:
                put_code(token, static_cast<uint16_t>(0x8281 + random.below(26)));  // ａ-ｚ
                break;
        }
    }
    return token;
}

Vocabulary make_vocabulary(Random& random) {
    Vocabulary vocabulary;
    for (int i = 0; i < 240; ++i) vocabulary.kanji.push_back(random_kanji(random));
    for (int i = 0; i < 700; ++i) vocabulary.words.push_back(make_word(random, vocabulary));
    for (int i = 0; i < 60; ++i) {
        std::string ruby = "{";
        for (int k = random.between(1, 3); k > 0; --k)
            put_code(ruby, random.pick(vocabulary.kanji));
        ruby += '|';
        for (int k = random.between(2, 5); k > 0; --k) put_code(ruby, random_hiragana(random));
        ruby += '}';
        vocabulary.rubies.push_back(ruby);
    }
    for (int i = 0; i < 14; ++i) {
        std::string name;
        for (int k = random.between(2, 4); k > 0; --k) put_code(name, random_katakana(random));
        vocabulary.names.push_back(name);
    }
    return vocabulary;
}

std::string make_line(Random& random, const Vocabulary& vocabulary) {
    std::string line;
    const bool quoted = random.percent(40);
    const bool titled = !quoted && random.percent(5);
    if (quoted) put_code(line, kOpenQuote);
    if (titled) put_code(line, kOpenTitle);
    const int words = random.between(2, 9);
    for (int i = 0; i < words; ++i) {
        const uint32_t roll = random.below(100);
        if (roll < 6) {
            line += random.pick(vocabulary.rubies);
        } else if (roll < 10) {
            line += make_full_width_token(random);
        } else if (roll < 12) {
            line += random.pick(vocabulary.names);
        } else {
            line += random.pick(vocabulary.words);
        }
        if (i + 1 < words && random.percent(18)) put_code(line, kComma);
        if (i + 1 < words && random.percent(3)) put_code(line, kIdeographicSpace);
    }
    if (titled) put_code(line, kCloseTitle);
    if (random.percent(5)) {
        put_code(line, kOpenParen);
        line += random.pick(vocabulary.words);
        put_code(line, kCloseParen);
    }
    switch (random.below(8)) {
        case 0:
            put_code(line, kExclamation);
            break;
        case 1:
            put_code(line, kQuestion);
            break;
        case 2:
            put_code(line, kEllipsis);
            put_code(line, kEllipsis);
            break;
        case 3:
            put_code(line, kDash);
            put_code(line, kDash);
            break;
        default:
            put_code(line, kFullStop);
            break;
    }
    if (quoted) put_code(line, kCloseQuote);
    return line;
}

// A line of the script: often one already said, otherwise a new one that may come back.
std::string next_line(Random& random, Vocabulary& vocabulary) {
    if (!vocabulary.lines.empty() && random.percent(38)) return random.pick(vocabulary.lines);
    std::string line = make_line(random, vocabulary);
    if (line.size() > 200) line.resize(200);  // within whole characters: all are two bytes
    if (random.percent(30)) vocabulary.lines.push_back(line);
    return line;
}

// Splits a line into 1 to 3 non-empty strings at character boundaries; the braces of ruby
// markup are single bytes, so a cut may fall inside the markup.
std::vector<std::string> split_line(Random& random, const std::string& line) {
    std::vector<std::string> parts;
    const int count = line.size() >= 8 ? random.between(1, 3) : 1;
    size_t at = 0;
    for (int i = 1; i < count; ++i) {
        const auto room = static_cast<uint32_t>((line.size() - at) / 2);
        const size_t cut = at + 2 + (room > 0 ? random.below(room) : 0);
        // Step to the next character start: lead bytes of two-byte codes are >= 0x80.
        size_t p = at;
        while (p < cut && p < line.size()) {
            p += static_cast<uint8_t>(line[p]) >= 0x80 ? 2 : 1;
        }
        if (p >= line.size()) break;
        parts.push_back(line.substr(at, p - at));
        at = p;
    }
    parts.push_back(line.substr(at));
    return parts;
}

constexpr std::array<std::string_view, 27> kTableLabels = {
    "CLEAR", "me01",  "me02",  "me03",  "me04",  "me05",  "gameCLEAR", "CL",    "NEXT",
    "f0101", "f0201", "f0202", "f0301", "f0401", "f0501", "f0502",     "f0601", "f0801",
    "f0802", "f1001", "f1002", "f1003", "f1201", "f1202", "f1301",     "f1302", "f1401"};
constexpr std::array<std::string_view, 8> kOtherLabels = {"clear", "me06", "f0901", "Next",
                                                          "f1501", "END",  "cl",    "f0203"};

std::string random_label(Random& random) {
    if (random.percent(75)) return std::string(kTableLabels[random.below(kTableLabels.size())]);
    return std::string(kOtherLabels[random.below(kOtherLabels.size())]);
}

std::string random_file_name(Random& random) {
    static constexpr std::array<std::string_view, 4> kKinds = {"bg", "ch", "ev", "se"};
    char name[32];
    std::snprintf(name, sizeof name, "%s%03u.%s", kKinds[random.below(4)].data(),
                  static_cast<unsigned>(random.below(200)), random.percent(80) ? "bmp" : "wav");
    return name;
}

// One operand of a generated instruction.
struct Field {
    enum Kind { word, jump, string } kind = word;
    int32_t value = 0;  // word value; for a jump the distance in instructions to its target
    std::string text;
};

// Jumps that name no instruction: -1, and an offset inside an instruction.
constexpr int32_t kJumpNowhere = 1 << 30;
constexpr int32_t kJumpInside = kJumpNowhere + 1;

struct Generated {
    std::vector<Field> fields;  // the opcode word first
    size_t size() const {
        size_t bytes = 0;
        for (const Field& field : fields)
            bytes += field.kind == Field::string ? field.text.size() + 1 : 4;
        return bytes;
    }
};

Field word(int32_t value) {
    return {Field::word, value, {}};
}
Field text(std::string value) {
    return {Field::string, 0, std::move(value)};
}

// A jump to an instruction up to 60 before or after this one; rarely to nowhere.
Field jump(Random& random) {
    if (random.percent(2))
        return {Field::jump, random.percent(50) ? kJumpNowhere : kJumpInside, {}};
    return {Field::jump, random.between(-60, 60), {}};
}

// Opcodes that take no operands in the source layout. Their low bytes, which become the
// target opcode, are no target opcode with operands, so that the byte code stays readable.
constexpr std::array<int32_t, 24> kBareOpcodes = {0,  1,  7,  10, 11, 12,   16,   19,
                                                  20, 21, 24, 27, 28, 29,   32,   33,
                                                  35, 36, 38, 40, 46, 1000, 4103, -2};

struct PieceState {
    bool after_unmarked_list = false;  // a 1 here would be taken as the mark word
};

Generated next_instruction(Random& random, Vocabulary& vocabulary, PieceState& state) {
    Generated g;
    auto& f = g.fields;
    const uint32_t roll = random.below(1000);
    if (roll < 50) {
        f = {word(8), word(random.between(0, 3))};
        const std::vector<std::string> parts = split_line(random, next_line(random, vocabulary));
        f.push_back(word(static_cast<int32_t>(parts.size())));
        for (const std::string& part : parts) f.push_back(text(part));
        if (random.percent(35)) f.push_back(word(1));
    } else if (roll < 60) {
        f = {word(25), word(random.between(0, 20)),
             text(random.percent(70) ? random.pick(vocabulary.names)
                                     : next_line(random, vocabulary))};
    } else if (roll < 64) {
        f = {word(30), text(random_label(random)), word(random.between(0, 9))};
    } else if (roll < 68) {
        f = {word(37), text(random_label(random))};
    } else if (roll < 70) {
        f = {word(43), text(random_label(random)), text(random_label(random))};
    } else if (roll < 73) {
        f = {word(44), text(random_label(random)), word(random.between(0, 9))};
    } else if (roll < 75) {
        f = {word(45), text(random_label(random)), text(random_label(random))};
    } else if (roll < 155) {
        f = {word(2), word(random.between(-1, 600))};
    } else if (roll < 225) {
        f = {word(3), word(random.percent(10) ? -random.between(1, 5) : random.between(0, 70000))};
    } else if (roll < 375) {
        f = {word(4), word(random.between(0, 7)), word(random.between(-1, 400)),
             word(random.percent(15) ? -random.between(1, 40) : random.between(0, 1500))};
    } else if (roll < 435) {
        f = {word(5), word(random.between(0, 255))};
    } else if (roll < 495) {
        f = {word(6), word(random.between(0, 255))};
    } else if (roll < 555) {
        f = {word(13), word(random.between(0, 5000)), word(random.between(0, 255))};
    } else if (roll < 615) {
        f = {word(14), word(random.between(0, 40)), word(random.between(0, 40))};
    } else if (roll < 655) {
        f = {word(18), word(random.between(0, 30))};
    } else if (roll < 695) {
        f = {word(22), word(random.between(0, 30))};
    } else if (roll < 735) {
        f = {word(23), word(random.between(0, 30))};
    } else if (roll < 795) {
        f = {word(17), text(random_file_name(random)), word(random.between(0, 640)),
             word(random.between(0, 480))};
    } else if (roll < 845) {
        static constexpr std::array<int32_t, 4> kJumps = {9, 15, 31, 34};
        f = {word(kJumps[random.below(4)]), jump(random)};
    } else if (roll < 850) {
        Field third = jump(random);
        if (random.percent(40)) third.value = kJumpNowhere;  // a choice of two
        f = {word(26), jump(random), jump(random), third, word(random.between(0, 3))};
    } else {
        int32_t opcode = kBareOpcodes[random.below(kBareOpcodes.size())];
        if (opcode == 1 && state.after_unmarked_list) opcode = 7;
        f = {word(opcode)};
    }
    state.after_unmarked_list = f[0].value == 8 && f.back().kind == Field::string;
    return g;
}

void put_word(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One piece of exactly `length` bytes (at least 4): the header word, generated instructions
// and a filler that ends exactly at the piece end.
void build_piece(Random& random, Vocabulary& vocabulary, uint32_t number, size_t length,
                 std::vector<uint8_t>& out) {
    put_word(out, static_cast<int32_t>(0x53430000u + number));
    if (length <= 4) return;

    std::vector<Generated> program;
    PieceState state;
    size_t used = 4;
    constexpr size_t kFillerRoom = 32;
    while (true) {
        Generated g = next_instruction(random, vocabulary, state);
        if (used + g.size() + kFillerRoom > length) break;
        used += g.size();
        program.push_back(std::move(g));
    }
    // The filler: an opcode 17 whose file name brings the rest to whole words, then bare
    // opcode words (never 1, which could be read as a mark word).
    size_t rest = length - used;
    if (rest % 4 != 0) {
        const size_t name_length = (rest - 13) % 4 == 0 ? 4 : (rest - 13) % 4;
        program.push_back({{word(17), text(std::string(name_length, 'z')), word(0), word(0)}});
        rest -= 13 + name_length;
    }
    for (; rest > 0; rest -= 4) program.push_back({{word(random.percent(50) ? 0 : 46)}});

    // Jump operands name instruction indices; turn them into byte offsets in the piece.
    std::vector<int32_t> offsets;
    int32_t offset = 4;
    for (const Generated& g : program) {
        offsets.push_back(offset);
        offset += static_cast<int32_t>(g.size());
    }
    const auto last = static_cast<int64_t>(program.size()) - 1;
    for (size_t here = 0; here < program.size(); ++here) {
        for (const Field& field : program[here].fields) {
            switch (field.kind) {
                case Field::word:
                    put_word(out, field.value);
                    break;
                case Field::jump: {
                    int32_t target = -1;
                    if (field.value == kJumpInside) {
                        target = offsets[random.below(static_cast<uint32_t>(offsets.size()))] + 2;
                    } else if (field.value != kJumpNowhere) {
                        const int64_t index = static_cast<int64_t>(here) + field.value;
                        target = offsets[static_cast<size_t>(std::clamp<int64_t>(index, 0, last))];
                    }
                    put_word(out, target);
                    break;
                }
                case Field::string:
                    out.insert(out.end(), field.text.begin(), field.text.end());
                    out.push_back(0);
                    break;
            }
        }
    }
}

// Length of the last piece, which runs to the end of the file.
constexpr size_t kLastPieceLength = 23517;

}  // namespace

// Pieces per copy of the game's layout; the table ends with -1.
constexpr size_t kPieces = kScenarioSegmentTable.size() - 1;
constexpr size_t kCopyLength =
    static_cast<size_t>(kScenarioSegmentTable[kPieces - 1]) + kLastPieceLength;

std::vector<int32_t> sample_segment_table(int text_scale) {
    std::vector<int32_t> table;
    for (int copy = 0; copy < text_scale; ++copy) {
        for (size_t k = 0; k < kPieces; ++k) {
            table.push_back(static_cast<int32_t>(kCopyLength * static_cast<size_t>(copy)) +
                            kScenarioSegmentTable[k]);
        }
    }
    table.push_back(-1);
    return table;
}

SampleScenario build_sample_scenario(uint32_t seed, int text_scale) {
    SampleScenario sample;
    sample.segment_table = sample_segment_table(text_scale);
    sample.bytes.reserve(kCopyLength * static_cast<size_t>(text_scale));
    for (int copy = 0; copy < text_scale; ++copy) {
        Random random(static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(copy));
        Vocabulary vocabulary = make_vocabulary(random);
        for (size_t k = 0; k < kPieces; ++k) {
            const size_t start = static_cast<size_t>(kScenarioSegmentTable[k]);
            const size_t end =
                k + 1 < kPieces ? static_cast<size_t>(kScenarioSegmentTable[k + 1]) : kCopyLength;
            build_piece(random, vocabulary, static_cast<uint32_t>(k), end - start, sample.bytes);
        }
    }
    for (uint8_t& byte : sample.bytes) byte = static_cast<uint8_t>(~byte);
    return sample;
}

bool write_sample_scenario(const std::string& path, uint32_t seed) {
    const SampleScenario sample = build_sample_scenario(seed, 1);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written =
        std::fwrite(sample.bytes.data(), 1, sample.bytes.size(), file) == sample.bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace morvick
