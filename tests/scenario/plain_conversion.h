/*
 * Turns a stored archive and its table of piece offsets into database bytes and messages. run
 * first walks all pieces to collect their texts, then layout gives each distinct text its
 * reference. Only then is each piece walked twice more, once to map its instruction offsets to
 * code positions and once to emit code using that map and the references. database finally joins
 * header, entries, code and texts. The steps communicate through members that run does not clear
 * at its start, so each conversion needs a fresh object.
 */
#pragma once

// The scenario conversion written the plain way, step by step as the format describes it:
// texts in fixed 256-byte slots compared one by one, an offset map of 262144 entries filled
// with all ones before each piece, every piece walked by its own simple walker. It works on
// the stored archive in memory and returns the database bytes and the messages it would
// show; the tests compare the converter's output with it. Of the converter it takes only the
// opcode names; every layout, size and constant it states again on its own, so that a
// mistake in the converter's opcode table shows as a difference.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scenario/byte_code.h"

namespace morvick::testing {

struct PlainResult {
    std::vector<uint8_t> database;  // empty when no database would be written
    // In the order they arose: those of the first walk over all pieces come before those of
    // encoding.
    std::vector<std::string> messages;
};

class PlainConversion {
  public:
    PlainResult run(const std::vector<uint8_t>& stored, const std::vector<int32_t>& table) {
        return run(stored, stored, table);
    }

    // Passes 2 and 3 reading the archive as `second` holds it, as when it changed after
    // pass 1 (a piece first found damaged there is not reported).
    PlainResult run(const std::vector<uint8_t>& stored, const std::vector<uint8_t>& second,
                    const std::vector<int32_t>& table) {
        // The table must contain -1, which ends it; the entries before it are the starts of the
        // pieces.
        size_t pieces = 0;
        while (table[pieces] != -1) ++pieces;
        // All pieces are collected before anything is encoded, because a reference depends on the
        // lengths of the texts laid out before it. A damaged piece still contributes the texts of
        // the instructions in front of the damage.
        for (size_t k = 0; k < pieces; ++k) {
            const std::vector<uint8_t> piece = load(stored, table, k);
            if (!walk(piece, Pass::collect)) damaged(k);
        }
        layout();
        for (size_t k = 0; k < pieces; ++k) {
            const std::vector<uint8_t> piece = load(second, table, k);
            // Refilling the map per piece keeps a jump from finding a position that belongs to the
            // piece before.
            map_.assign(262144, 0xFFFFFFFFu);
            position_ = 0;
            // Mapping is a pass of its own because a jump can lead forward, to an instruction
            // whose position is not known until the whole piece has been measured.
            walk(piece, Pass::map);
            code_starts_.push_back(static_cast<uint32_t>(code_.size()));
            const size_t before = code_.size();
            walk(piece, Pass::encode);  // a damaged piece was reported by the first pass
            // The padding makes every piece start at an even offset in code_. A piece of 3 bytes
            // is stored as 4, and the extra zero is not counted in any jump position, as it comes
            // after the last instruction.
            if ((code_.size() - before) % 2 != 0) code_.push_back(0);
        }
        // One more entry than there are pieces: the last is the total length of the code, which
        // database uses as the place where the texts begin.
        code_starts_.push_back(static_cast<uint32_t>(code_.size()));
        result_.database = database();
        return result_;
    }

  private:
    enum class Pass { collect, map, encode };

    // A piece runs up to the start of the next one, or to the end of the archive when -1 follows.
    // Each byte is stored inverted, so 0xFD becomes 2. Offsets beyond the archive give a shortened
    // or empty piece.
    static std::vector<uint8_t> load(const std::vector<uint8_t>& stored,
                                     const std::vector<int32_t>& table, size_t k) {
        const size_t start = static_cast<size_t>(table[k]);
        const size_t end = table[k + 1] == -1 ? stored.size() : static_cast<size_t>(table[k + 1]);
        std::vector<uint8_t> piece;
        for (size_t i = start; i < end && i < stored.size(); ++i) {
            piece.push_back(static_cast<uint8_t>(~stored[i]));
        }
        return piece;
    }

    void damaged(size_t k) {
        char text[64];
        // The number is the piece's index counted from zero, with at least two digits: k = 3
        // prints 03.
        std::snprintf(text, sizeof text, "sc.mipの%02d番のデータが壊れています",
                      static_cast<int>(k));
        result_.messages.emplace_back(text);
    }

    // One pass over a piece; false when an instruction runs past the end.
    bool walk(const std::vector<uint8_t>& piece, Pass pass) {
        size_t at = 4;
        const size_t end = piece.size();
        // Words are little-endian and need no alignment. On failure neither the position nor the
        // value changes.
        auto word = [&](int32_t& value) {
            if (at + 4 > end) return false;
            // The top byte is widened to unsigned before the shift, so that a value of 0x80 or
            // more is not shifted into the sign bit of an int.
            value = static_cast<int32_t>(piece[at] | piece[at + 1] << 8 | piece[at + 2] << 16 |
                                         static_cast<uint32_t>(piece[at + 3]) << 24);
            at += 4;
            return true;
        };
        // Takes the bytes up to the next zero and moves past that zero. An empty string succeeds
        // and uses one byte; without a zero before the end the text fails and the position stays.
        auto text = [&](std::string& value) {
            size_t stop = at;
            while (stop < end && piece[stop] != 0) ++stop;
            if (stop >= end) return false;
            value.assign(piece.begin() + static_cast<long>(at),
                         piece.begin() + static_cast<long>(stop));
            at = stop + 1;
            return true;
        };
        while (at < end) {
            const size_t offset = at;
            int32_t opcode = 0;
            int32_t w[4] = {};
            std::string s[2];
            bool marked = false;
            if (!word(opcode)) return false;
            bool ok = true;
            switch (opcode) {
                case opcode_word(Opcode::word_plus_one):
                case opcode_word(Opcode::long_word):
                case opcode_word(Opcode::byte_5):
                case opcode_word(Opcode::byte_6):
                case opcode_word(Opcode::jump_9):
                case opcode_word(Opcode::jump_15):
                case opcode_word(Opcode::byte_18):
                case opcode_word(Opcode::byte_22):
                case opcode_word(Opcode::byte_23):
                case opcode_word(Opcode::jump_31):
                case opcode_word(Opcode::jump_34):
                    ok = word(w[0]);
                    break;
                case opcode_word(Opcode::word_triple):
                    ok = word(w[0]) && word(w[1]) && word(w[2]);
                    break;
                case opcode_word(Opcode::word_and_byte):
                case opcode_word(Opcode::byte_pair):
                    ok = word(w[0]) && word(w[1]);
                    break;
                case opcode_word(Opcode::three_way_jump):
                    ok = word(w[0]) && word(w[1]) && word(w[2]) && word(w[3]);
                    break;
                case opcode_word(Opcode::text_list): {
                    int32_t count = 0;
                    ok = word(w[0]) && word(count);
                    // A count of zero or less reads no strings. A count that is too large ends at
                    // the first string without terminator, since ok stops the loop.
                    for (int32_t i = 0; ok && i < count; ++i) {
                        std::string part;
                        ok = text(part);
                        s[0] += part;
                    }
                    // Looks ahead one word. A 1 is the mark and is used up here; another value is
                    // the opcode of the next instruction, so the position is put back. With fewer
                    // than four bytes left there is no mark, and the remaining bytes are left to
                    // the next round of the loop.
                    if (ok && at + 4 <= end) {
                        int32_t following = 0;
                        const size_t keep = at;
                        word(following);
                        if (following == 1) {
                            marked = true;
                        } else {
                            at = keep;
                        }
                    }
                    break;
                }
                case opcode_word(Opcode::dropped_string):
                    ok = text(s[0]) && word(w[0]) && word(w[1]);
                    break;
                case opcode_word(Opcode::text):
                    ok = word(w[0]) && text(s[0]);
                    break;
                case opcode_word(Opcode::label_and_byte_30):
                case opcode_word(Opcode::label_and_byte_44):
                    ok = text(s[0]) && word(w[0]);
                    break;
                case opcode_word(Opcode::label):
                    ok = text(s[0]);
                    break;
                case opcode_word(Opcode::label_pair_43):
                case opcode_word(Opcode::label_pair_45):
                    ok = text(s[0]) && text(s[1]);
                    break;
                // An opcode not listed above has no operands, whatever its value, so the word
                // after it is read as the next opcode.
                default:
                    break;
            }
            if (!ok) return false;
            switch (pass) {
                case Pass::collect:
                    collect(opcode, s);
                    break;
                case Pass::map:
                    // Only offsets where an instruction starts get an entry; the others keep the
                    // all-ones value that jump turns into 0.
                    map_[offset] = position_;
                    position_ += size_of(opcode);
                    break;
                case Pass::encode:
                    encode(opcode, w, s, marked);
                    break;
            }
        }
        return true;
    }

    // The order of these calls fixes the order of the texts in the area. Labels are registered
    // here as well, although encode writes them as one-byte codes, so they take up room and shift
    // the references of later texts. The strings of dropped_string and label_and_byte_44 are not
    // registered.
    void collect(int32_t opcode, const std::string* s) {
        if (opcode == opcode_word(Opcode::text_list) || opcode == opcode_word(Opcode::text) ||
            opcode == opcode_word(Opcode::label_and_byte_30) ||
            opcode == opcode_word(Opcode::label))
            add(s[0]);
        if (opcode == opcode_word(Opcode::label_pair_43) ||
            opcode == opcode_word(Opcode::label_pair_45)) {
            add(s[0]);
            add(s[1]);
        }
    }

    // Must match the number of bytes encode emits for the same opcode, the opcode byte included.
    // For example, text_list gives 1 + 1 + 3 = 5. A difference would shift the jump targets behind
    // such an instruction.
    static uint32_t size_of(int32_t opcode) {
        switch (opcode) {
            case opcode_word(Opcode::word_plus_one):
            case opcode_word(Opcode::jump_9):
            case opcode_word(Opcode::byte_pair):
            case opcode_word(Opcode::jump_15):
            case opcode_word(Opcode::label_and_byte_30):
            case opcode_word(Opcode::jump_31):
            case opcode_word(Opcode::jump_34):
            case opcode_word(Opcode::label_pair_43):
            case opcode_word(Opcode::label_and_byte_44):
            case opcode_word(Opcode::label_pair_45):
                return 3;
            case opcode_word(Opcode::long_word):
            case opcode_word(Opcode::word_and_byte):
            case opcode_word(Opcode::text):
                return 4;
            case opcode_word(Opcode::word_triple):
                return 6;
            case opcode_word(Opcode::byte_5):
            case opcode_word(Opcode::byte_6):
            case opcode_word(Opcode::byte_18):
            case opcode_word(Opcode::byte_22):
            case opcode_word(Opcode::byte_23):
            case opcode_word(Opcode::label):
                return 2;
            case opcode_word(Opcode::text_list):
                return 5;
            case opcode_word(Opcode::three_way_jump):
                return 7;
            default:
                return 1;
        }
    }

    void u8(uint32_t v) { code_.push_back(static_cast<uint8_t>(v)); }
    // Multi-byte values go out high byte first, and bits above the width are dropped: u16(0x12345)
    // writes 23 45. The comma operator guarantees the order of the calls.
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u24(uint32_t v) { u8(v >> 16), u8(v >> 8), u8(v); }

    // The operand is a byte offset in the piece. With a word_plus_one at 4 the next instruction is
    // at 12, and a jump to 12 gives 3, the size of the first one's code. An operand outside the
    // map, an offset where no instruction starts, or a position whose low 16 bits are 0xFFFF gives
    // 0.
    uint32_t jump(int32_t operand) {
        if (operand < 0 || operand >= 262144) return 0;
        const uint32_t low = map_[static_cast<size_t>(operand)] & 0xFFFF;
        return low == 0xFFFF ? 0 : low;
    }

    static uint8_t label(const std::string& name) {
        static const char* const names[] = {
            "CLEAR", "me01",  "me02",  "me03",  "me04",  "me05",  "gameCLEAR", "CL",    "NEXT",
            "f0101", "f0201", "f0202", "f0301", "f0401", "f0501", "f0502",     "f0601", "f0801",
            "f0802", "f1001", "f1002", "f1003", "f1201", "f1202", "f1301",     "f1302", "f1401"};
        // Paired with names by index, so an entry must be added or removed in both arrays and in
        // the loop bound. The codes are not consecutive: 0x1E is left out between f1201 and f1202.
        static const uint8_t codes[] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x00, 0x01, 0x02,
                                        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                        0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F, 0x20, 0x21, 0x22};
        for (size_t i = 0; i < 27; ++i) {
            if (name == names[i]) return codes[i];
        }
        // The comparison is exact and uses the name as stored, not its normalised form, so an
        // unknown or empty name ends here. 0x00 is the code of gameCLEAR and could not serve for
        // this.
        return 0xFF;
    }

    void encode(int32_t opcode, const int32_t* w, const std::string* s, bool marked) {
        const auto v = [&](int i) { return static_cast<uint32_t>(w[i]); };
        // The opcode shrinks to its low byte: 300 is written as 0x2C and -1 as 0xFF.
        u8(static_cast<uint32_t>(opcode));
        switch (opcode) {
            case opcode_word(Opcode::word_plus_one):
                // The addition is unsigned and keeps the low 16 bits, so an operand of -1 is
                // written as 0.
                u16(v(0) + 1);
                break;
            case opcode_word(Opcode::long_word):
                u24(v(0));
                break;
            case opcode_word(Opcode::word_triple):
                // The division is signed and rounds toward zero: 12 gives 2, and -12 gives -2,
                // written as FF FE. Dividing after the cast to unsigned would give another result
                // for negative operands.
                u8(v(0)), u16(v(1) + 1), u16(static_cast<uint32_t>(w[2] / 5));
                break;
            case opcode_word(Opcode::byte_5):
            case opcode_word(Opcode::byte_6):
            case opcode_word(Opcode::byte_18):
            case opcode_word(Opcode::byte_22):
            case opcode_word(Opcode::byte_23):
                u8(v(0));
                break;
            case opcode_word(Opcode::text_list):
                // The mark travels as the top bit of the 24-bit reference. A marked list whose
                // text is the first of the area, at reference 2, ends in 80 00 02.
                u8(v(0)), u24(reference(s[0]) + (marked ? 0x800000u : 0));
                break;
            case opcode_word(Opcode::jump_9):
            case opcode_word(Opcode::jump_15):
            case opcode_word(Opcode::jump_31):
            case opcode_word(Opcode::jump_34):
                u16(jump(w[0]));
                break;
            case opcode_word(Opcode::word_and_byte):
                u16(v(0)), u8(v(1));
                break;
            case opcode_word(Opcode::byte_pair):
                u8(v(0)), u8(v(1));
                break;
            case opcode_word(Opcode::text):
                u24(reference(s[0]));
                break;
            case opcode_word(Opcode::three_way_jump):
                // The fourth word was read so that the walk finds the next instruction, but it is
                // not written.
                u16(jump(w[0])), u16(jump(w[1])), u16(jump(w[2]));
                break;
            case opcode_word(Opcode::label_and_byte_30):
            case opcode_word(Opcode::label_and_byte_44):
                u8(label(s[0])), u8(v(0));
                break;
            case opcode_word(Opcode::label):
                u8(label(s[0]));
                break;
            case opcode_word(Opcode::label_pair_43):
            case opcode_word(Opcode::label_pair_45):
                u8(label(s[0])), u8(label(s[1]));
                break;
            // Opcodes without a case, dropped_string among them, consist of their opcode byte
            // alone, as size_of also assumes.
            default:
                break;
        }
    }

    // The character table, row by row.
    static int mapped(int code) {
        struct Row {
            std::vector<int> codes;
            int first;
        };
        static const std::vector<Row> rows = {{{0x8140}, 0xA0},
                                              {{0x8142}, 0xA1},
                                              {{0x8175, 0x8176}, 0xA2},
                                              {{0x8141}, 0xA4},
                                              {{0x8163}, 0xA5},
                                              {{0x82F0}, 0xA6},
                                              {{0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7}, 0xA7},
                                              {{0x82E1, 0x82E3, 0x82E5}, 0xAC},
                                              {{0x82C1}, 0xAF},
                                              {{0x815B}, 0xB0},
                                              {{0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8}, 0xB1},
                                              {{0x82A9, 0x82AB, 0x82AD, 0x82AF, 0x82B1}, 0xB6},
                                              {{0x82B3, 0x82B5, 0x82B7, 0x82B9, 0x82BB}, 0xBB},
                                              {{0x82BD, 0x82BF, 0x82C2, 0x82C4, 0x82C6}, 0xC0},
                                              {{0x82C8, 0x82C9, 0x82CA, 0x82CB, 0x82CC}, 0xC5},
                                              {{0x82CD, 0x82D0, 0x82D3, 0x82D6, 0x82D9}, 0xCA},
                                              {{0x82DC, 0x82DD, 0x82DE, 0x82DF, 0x82E0}, 0xCF},
                                              {{0x82E2, 0x82E4, 0x82E6}, 0xD4},
                                              {{0x82E7, 0x82E8, 0x82E9, 0x82EA, 0x82EB}, 0xD7},
                                              {{0x82ED}, 0xDC},
                                              {{0x82F1}, 0xDD},
                                              {{0x8149}, 0x21},
                                              {{0x8148}, 0x3F},
                                              {{0x8169, 0x816A}, 0x28},
                                              {{0x8177}, 0x5B},
                                              {{0x8178}, 0x5D},
                                              {{0x815C}, 0x2D}};
        // Digits, capitals and small letters lie in three unbroken ranges, so an offset is enough:
        // 0x8261 gives 0x41 + 1, the letter B.
        if (code >= 0x824F && code <= 0x8258) return 0x30 + code - 0x824F;
        if (code >= 0x8260 && code <= 0x8279) return 0x41 + code - 0x8260;
        if (code >= 0x8281 && code <= 0x829A) return 0x61 + code - 0x8281;
        for (const Row& row : rows) {
            for (size_t i = 0; i < row.codes.size(); ++i) {
                if (row.codes[i] == code) return row.first + static_cast<int>(i);
            }
        }
        return -1;
    }

  public:
    // The handheld form of a text, one character at a time.
    static std::string normalise(const std::string& text) {
        std::string out;
        bool ruby = false;
        for (size_t i = 0; i < text.size();) {
            const int c = static_cast<uint8_t>(text[i]);
            // Both bytes of a pair are consumed together, so a second byte that equals '{', '|' or
            // '}' is not taken for markup.
            if ((c >= 0x80 && c <= 0x9F) || c >= 0xE0) {
                // A first byte at the very end has no partner and is copied as it is.
                if (i + 1 == text.size()) {
                    out += text[i];
                    ++i;
                    continue;
                }
                const int code = c * 256 + static_cast<uint8_t>(text[i + 1]);
                const int one = mapped(code);
                if (one >= 0) {
                    out += static_cast<char>(one);
                } else {
                    out += text.substr(i, 2);
                }
                i += 2;
            } else if (c == '{') {
                ruby = true;
                ++i;
            } else if (c == '}') {
                ruby = false;
                ++i;
            } else if (c == '|' && ruby) {
                // Skips the reading up to and including the closing brace. Without one, the rest
                // of the text is dropped.
                ++i;
                while (i < text.size() && text[i] != '}') ++i;
                if (i < text.size()) ++i;
                ruby = false;
            } else {
                out += text[i];
                ++i;
            }
        }
        return out;
    }

  private:
    // Registers a text and returns its index counted from zero, one less than its slot. Texts that
    // are equal after normalising share an index, so the first text added twice gives 0 both
    // times, yet each accepted call counts as a registration. The count runs on from the
    // collecting pass into the encoding pass.
    int32_t add(const std::string& text) {
        if (registrations_ >= 65536) return refuse("Print回数オーバー");
        // The limit applies to the bytes before normalising, so a text of 256 bytes is refused
        // even if its shortened form would fit.
        if (text.size() > 255) return refuse("文字列長オーバー");
        const std::string normal = normalise(text);
        if (normal.empty()) return refuse("NULL文字列");
        ++registrations_;
        for (size_t slot = 1; slot < slots_.size(); ++slot) {
            if (slots_[slot] == normal) return static_cast<int32_t>(slot - 1);
        }
        slots_.push_back(normal);
        return static_cast<int32_t>(slots_.size() - 2);
    }

    // The 0 returned is also the index of the first text, so a refused text ends up pointing there
    // if a first text exists.
    int32_t refuse(const char* message) {
        result_.messages.emplace_back(message);
        return 0;
    }

    // Registers the text again to find its index, so a text refused while collecting adds its
    // message a second time here. A text first met while encoding gets a slot but no reference,
    // because layout has already run, and yields 0.
    uint32_t reference(const std::string& text) {
        const auto index = static_cast<size_t>(add(text));
        return index < references_.size() ? references_[index] : 0;
    }

    // A reference holds the number of a block in its high bits and the offset within that block in
    // its low 16 bits, while area_ stores the blocks without gaps. The first text starts at 2,
    // behind two zero bytes.
    void layout() {
        area_ = {0, 0};
        text_starts_ = {0};
        uint32_t r = 2;
        for (size_t slot = 1; slot < slots_.size(); ++slot) {
            references_.push_back(r);
            area_.insert(area_.end(), slots_[slot].begin(), slots_[slot].end());
            area_.push_back(0);
            r += static_cast<uint32_t>(slots_[slot].size() + 1);
            // A block is closed after the text that carries it past 32768. If r is then 32773, one
            // zero makes the area 32774 bytes long, the next block starts there, and r becomes
            // 65536.
            if (r % 65536 > 32768) {
                if (area_.size() % 2 != 0) {
                    area_.push_back(0);
                    ++r;
                }
                text_starts_.push_back(static_cast<uint32_t>(area_.size()));
                r = r - r % 65536 + 65536;
            }
        }
        if (area_.size() % 2 != 0) area_.push_back(0);
        // The end of the area closes the list, so text_starts_ has one entry more than there are
        // blocks.
        text_starts_.push_back(static_cast<uint32_t>(area_.size()));
    }

    std::vector<uint8_t> database() const {
        const size_t h = code_starts_.size() - 1;
        const size_t n = text_starts_.size() - 1;
        // Where the code begins: 78 bytes of header, 8 for each of h + n + 1 entries and 2 zero
        // bytes. One piece and one block give 78 + 24 + 2 = 104, the same as 88 + 16.
        const uint32_t d = static_cast<uint32_t>(88 + 8 * (h + n));
        std::vector<uint8_t> file(78, 0);
        std::memcpy(file.data(), "PalmQRV sc File", 15);
        for (size_t at : {36, 40}) file[at] = 0xAF;
        std::memcpy(file.data() + 60, "aSNXpQRV", 8);
        file[76] = static_cast<uint8_t>((h + n + 1) >> 8);
        file[77] = static_cast<uint8_t>(h + n + 1);
        // An entry is two 32-bit numbers, high byte first: the offset from the start of the file,
        // then the id.
        auto entry = [&](uint32_t offset, uint32_t id) {
            for (int shift = 24; shift >= 0; shift -= 8)
                file.push_back(static_cast<uint8_t>(offset >> shift));
            for (int shift = 24; shift >= 0; shift -= 8)
                file.push_back(static_cast<uint8_t>(id >> shift));
        };
        for (size_t i = 0; i < h; ++i)
            entry(d + code_starts_[i], 0x34F300 + static_cast<uint32_t>(i));
        const uint32_t lc = code_starts_[h];
        // Runs to n inclusive. The additional entry points to the end of the texts, where the four
        // zero bytes appended last stand.
        for (size_t j = 0; j <= n; ++j) {
            entry(d + lc + text_starts_[j], 0x34F400 + static_cast<uint32_t>(j));
        }
        file.push_back(0);
        file.push_back(0);
        file.insert(file.end(), code_.begin(), code_.end());
        file.insert(file.end(), area_.begin(), area_.end());
        file.insert(file.end(), 4, 0);
        return file;
    }

    PlainResult result_;
    std::vector<std::string> slots_ = {std::string()};  // slot 0 stays empty
    int32_t registrations_ = 0;
    // Indexed by slot minus one, like the result of add, and filled once by layout.
    std::vector<uint32_t> references_;
    std::vector<uint8_t> area_;
    std::vector<uint32_t> text_starts_;
    // From the byte offset of an instruction in the current piece to its position in that piece's
    // code.
    std::vector<uint32_t> map_;
    uint32_t position_ = 0;
    std::vector<uint8_t> code_;
    std::vector<uint32_t> code_starts_;
};

}  // namespace morvick::testing
