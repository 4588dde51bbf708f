#include "image/check_deflate.h"

#include <bit>
#include <cstring>

#include "image/deflate_format.h"

namespace morvick {

namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kLiteralLengthSymbols = 288;  // of which 286 and 287 are never valid
constexpr int kDistanceSymbols = 32;        // of which 30 and 31 are never valid
constexpr int kMostLiteralLengthCodes = 286;
constexpr int kMostDistanceCodes = 30;
constexpr int kLiteralLengthBits = 10;  // codewords up to this long are found in one look-up
constexpr int kDistanceBits = 8;
constexpr int kCodeLengthBits = 7;  // the longest a code-length codeword can be

// A look-up entry: the bits the symbol takes with its extra bits in bits 0-5 (0 when the
// codeword is longer than the table's bits, or no symbol has it), the kind in bits 6-7, the
// codeword's length in bits 8-11, the count of extra bits in bits 12-15 and the symbol's base
// value (a length, a distance, a code length) in bits 16-31. The code-length code repeats the
// length before, or zeros, in the kinds of lengths and ends.
enum Kind : uint32_t { kValue = 0, kLength = 1, kEndOfBlock = 2, kInvalid = 3 };
constexpr Kind kRepeatBefore = kLength;
constexpr Kind kRepeatZero = kEndOfBlock;

constexpr uint32_t entry(unsigned bits, Kind kind, unsigned extra, unsigned base) {
    return (bits + extra) | (uint32_t{kind} << 6) | (bits << 8) | (extra << 12) | (base << 16);
}
constexpr unsigned taken_of(uint32_t e) {
    return e & 63;
}
constexpr Kind kind_of(uint32_t e) {
    return static_cast<Kind>((e >> 6) & 3);
}
constexpr unsigned bits_of(uint32_t e) {
    return (e >> 8) & 15;
}
constexpr unsigned extra_of(uint32_t e) {
    return (e >> 12) & 15;
}
constexpr unsigned base_of(uint32_t e) {
    return e >> 16;
}

uint32_t literal_length_entry(unsigned symbol, unsigned bits) {
    if (symbol < 256) return entry(bits, kValue, 0, 0);
    if (symbol == 256) return entry(bits, kEndOfBlock, 0, 0);
    if (symbol < 286)
        return entry(bits, kLength, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
    return entry(bits, kInvalid, 0, 0);
}

uint32_t distance_entry(unsigned symbol, unsigned bits) {
    if (symbol < 30) return entry(bits, kValue, kDistanceExtra[symbol], kDistanceBase[symbol]);
    return entry(bits, kInvalid, 0, 0);
}

// The code-length symbols: lengths 0 to 15 as they are, 16 the one before repeated 3 to 6
// times, 17 and 18 zeros 3 to 10 and 11 to 138 times.
uint32_t code_length_entry(unsigned symbol, unsigned bits) {
    if (symbol < 16) return entry(bits, kValue, 0, symbol);
    if (symbol == 16) return entry(bits, kRepeatBefore, 2, 3);
    return symbol == 17 ? entry(bits, kRepeatZero, 3, 3) : entry(bits, kRepeatZero, 7, 11);
}

unsigned reversed_bits(unsigned value, int count) {
    unsigned out = 0;
    for (int i = 0; i < count; ++i, value >>= 1) out = (out << 1) | (value & 1);
    return out;
}

// A canonical Huffman code: how many codewords each length has, the symbols in the order of
// their codewords, and how far the codewords fill the code space.
struct Code {
    uint16_t count[kMaxCodeLength + 1] = {};
    uint16_t symbols[kLiteralLengthSymbols] = {};
    int left = 0;     // unused code space, in codewords of the longest length; < 0: over-full
    int longest = 0;  // the longest codeword's length, 0 for no codeword at all
    uint32_t (*make_entry)(unsigned, unsigned) = nullptr;
};

// Builds the code of lengths[0, n) and its look-up table of 2^table_bits entries. Entries
// that no codeword of at most table_bits fills are left 0, for slow_entry.
void build_code(const uint8_t* lengths, int n, uint32_t (*make_entry)(unsigned, unsigned),
                Code& code, uint32_t* table, int table_bits) {
    code.make_entry = make_entry;
    std::memset(code.count, 0, sizeof code.count);
    for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
    code.count[0] = 0;
    code.left = 1;
    code.longest = 0;
    uint16_t offsets[kMaxCodeLength + 2] = {};
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code.left = 2 * code.left - code.count[len];
        if (code.count[len] != 0) code.longest = len;
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + code.count[len]);
        if (code.left < 0) return;
    }
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) code.symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);

    std::memset(table, 0, sizeof(uint32_t) << table_bits);
    unsigned codeword = 0;
    int index = 0;
    for (int len = 1; len <= table_bits; ++len) {
        for (int k = 0; k < code.count[len]; ++k, ++codeword, ++index) {
            // The stream holds a codeword from its first bit on; the table is indexed by the
            // next bits as they come, lowest first.
            const unsigned reversed = reversed_bits(codeword, len);
            const uint32_t e = make_entry(code.symbols[index], static_cast<unsigned>(len));
            for (unsigned at = reversed; at < (1u << table_bits); at += 1u << len) table[at] = e;
        }
        codeword <<= 1;
    }
}

// The entry of the codeword at the start of bits, found bit by bit through the counts: for a
// codeword longer than the table's, or 0 for one that no symbol has (the unused half of a code
// of a single codeword, any codeword of a code of none).
uint32_t slow_entry(const Code& code, uint64_t bits) {
    int codeword = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        codeword |= static_cast<int>(bits & 1);
        bits >>= 1;
        const int count = code.count[len];
        if (codeword - count < first)
            return code.make_entry(code.symbols[index + (codeword - first)],
                                   static_cast<unsigned>(len));
        index += count;
        first = (first + count) << 1;
        codeword <<= 1;
    }
    return 0;
}

// The stream read from its lowest bit on, a word at a time while eight bytes are left and a
// byte at a time after that. Past the end it reads zeros, and counts them: a walk that takes
// more bits than the data has has failed, which consumed() shows at the end, and one that
// reads more than eight zero bytes is stopped at once.
struct Bits {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t next = 0;  // the first byte not yet in buffer
    uint64_t buffer = 0;
    unsigned count = 0;  // bits held in buffer
    size_t zeros = 0;    // bytes put in past the end

    // At least 56 bits in the buffer, or false when the data has run out long since.
    bool refill() {
        if (size - next >= 8) {
            uint64_t word;
            std::memcpy(&word, data + next, 8);
            if constexpr (std::endian::native == std::endian::big) word = byteswap(word);
            buffer |= word << count;
            next += (63 - count) >> 3;
            count |= 56;
            return true;
        }
        while (count <= 56) {
            uint64_t byte = 0;
            if (next < size)
                byte = data[next++];
            else if (++zeros > 8)
                return false;
            buffer |= byte << count;
            count += 8;
        }
        return true;
    }
    static uint64_t byteswap(uint64_t v) {
        uint64_t out = 0;
        for (int i = 0; i < 8; ++i, v >>= 8) out = (out << 8) | (v & 0xFF);
        return out;
    }
    uint32_t take(unsigned n) {
        const uint32_t value = static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
        buffer >>= n;
        count -= n;
        return value;
    }
    // The symbol of the entry with its extra bits taken; returns its value.
    uint32_t take_entry(uint32_t e) {
        const uint32_t extra =
            static_cast<uint32_t>((buffer >> bits_of(e)) & ((uint64_t{1} << extra_of(e)) - 1));
        buffer >>= taken_of(e);
        count -= taken_of(e);
        return base_of(e) + extra;
    }
    // Bits taken from the data so far, the zeros past its end among them.
    uint64_t consumed() const { return (uint64_t{next} + zeros) * 8 - count; }
    bool overrun() const { return consumed() > uint64_t{size} * 8; }
};

// The tables of the block being walked.
struct Tables {
    Code literal_length;
    Code distance;
    uint32_t literal_length_table[1u << kLiteralLengthBits];
    uint32_t distance_table[1u << kDistanceBits];
    // By the same bits as the literal/length table: the bits of a literal, or of a whole match
    // whose length and distance codewords both lie in them, with the extra bits of both; 0 for
    // any other symbol.
    uint8_t whole_bits[1u << kLiteralLengthBits];
    bool fixed = false;  // they hold the fixed codes
};

void build_whole_bits(Tables& tables) {
    for (unsigned i = 0; i < (1u << kLiteralLengthBits); ++i) {
        const uint32_t e = tables.literal_length_table[i];
        const unsigned taken = taken_of(e);
        unsigned whole = 0;
        if (taken != 0 && kind_of(e) == kValue) {
            whole = taken;
        } else if (taken != 0 && kind_of(e) == kLength && taken < kLiteralLengthBits) {
            const uint32_t d = tables.distance_table[(i >> taken) & ((1u << kDistanceBits) - 1)];
            if (taken_of(d) != 0 && kind_of(d) == kValue &&
                bits_of(d) <= kLiteralLengthBits - taken)
                whole = taken + taken_of(d);
        }
        tables.whole_bits[i] = static_cast<uint8_t>(whole);
    }
}

// The entry of the next codeword, or 0 for one that no symbol has.
inline uint32_t next_entry(const Code& code, const uint32_t* table, int table_bits,
                           const Bits& bits) {
    const uint32_t e = table[bits.buffer & ((1u << table_bits) - 1)];
    return taken_of(e) != 0 ? e : slow_entry(code, bits.buffer);
}

// A stored block: its length and the length's complement, from the next whole byte on, and
// its bytes, which the walk steps over.
bool walk_stored(Bits& bits) {
    bits.take(bits.count % 8);
    if (!bits.refill()) return false;
    const uint32_t length = bits.take(16);
    const uint32_t complement = bits.take(16);
    if (bits.overrun() || length != (~complement & 0xFFFF)) return false;
    const uint64_t at = bits.consumed() / 8;
    if (length > bits.size - at) return false;
    bits.next = static_cast<size_t>(at) + length;
    bits.buffer = 0;
    bits.count = 0;
    bits.zeros = 0;
    return true;
}

void load_fixed(Tables& tables) {
    if (tables.fixed) return;
    uint8_t lengths[kLiteralLengthSymbols];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    build_code(lengths, kLiteralLengthSymbols, literal_length_entry, tables.literal_length,
               tables.literal_length_table, kLiteralLengthBits);
    std::memset(lengths, 5, kDistanceSymbols);
    build_code(lengths, kDistanceSymbols, distance_entry, tables.distance, tables.distance_table,
               kDistanceBits);
    build_whole_bits(tables);
    tables.fixed = true;
}

// The code lengths of a dynamic block, read through its code-length code, into lengths.
bool read_code_lengths(Bits& bits, uint8_t* lengths, int total) {
    if (!bits.refill()) return false;
    const unsigned codes = bits.take(4) + 4;
    uint8_t code_lengths[kCodeLengthSymbols] = {};
    for (unsigned i = 0; i < codes; ++i) {
        if (!bits.refill()) return false;
        code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.take(3));
    }
    Code code;
    uint32_t table[1u << kCodeLengthBits];
    build_code(code_lengths, kCodeLengthSymbols, code_length_entry, code, table, kCodeLengthBits);
    // Complete, or inflate takes it not: an empty one reads every length as 0, and then no code
    // ends the block.
    if (code.left != 0) return false;
    for (int have = 0; have < total;) {
        if (!bits.refill()) return false;
        const uint32_t e = table[bits.buffer & ((1u << kCodeLengthBits) - 1)];
        const Kind kind = kind_of(e);
        const unsigned value = bits.take_entry(e);
        if (kind == kValue) {
            lengths[have++] = static_cast<uint8_t>(value);
            continue;
        }
        if (kind == kRepeatBefore && have == 0) return false;
        const uint8_t repeated = kind == kRepeatBefore ? lengths[have - 1] : 0;
        if (value > static_cast<unsigned>(total - have)) return false;
        std::memset(lengths + have, repeated, value);
        have += static_cast<int>(value);
    }
    return !bits.overrun();
}

// The header of a dynamic block: its counts of codes, its code lengths, and the codes built
// from them as inflate takes them.
bool load_dynamic(Bits& bits, Tables& tables) {
    if (!bits.refill()) return false;
    const int literal_lengths = static_cast<int>(bits.take(5)) + 257;
    const int distances = static_cast<int>(bits.take(5)) + 1;
    if (literal_lengths > kMostLiteralLengthCodes || distances > kMostDistanceCodes) return false;
    uint8_t lengths[kMostLiteralLengthCodes + kMostDistanceCodes];
    if (!read_code_lengths(bits, lengths, literal_lengths + distances)) return false;
    if (lengths[256] == 0) return false;
    tables.fixed = false;
    Code& literal_length = tables.literal_length;
    build_code(lengths, literal_lengths, literal_length_entry, literal_length,
               tables.literal_length_table, kLiteralLengthBits);
    if (literal_length.left < 0 || (literal_length.left > 0 && literal_length.longest != 1))
        return false;
    Code& distance = tables.distance;
    build_code(lengths + literal_lengths, distances, distance_entry, distance,
               tables.distance_table, kDistanceBits);
    if (distance.left < 0 || (distance.left > 0 && distance.longest > 1)) return false;
    build_whole_bits(tables);
    return true;
}

// The symbols of a block up to its end. Literals and the common matches take a single look-up;
// the others are decoded codeword by codeword. The reader is worked on in a copy of its own,
// which stays in registers.
bool walk_codes(Bits& stream, const Tables& tables) {
    Bits bits = stream;
    bool sound = false;
    for (;;) {
        if (!bits.refill()) break;
        const unsigned whole = tables.whole_bits[bits.buffer & ((1u << kLiteralLengthBits) - 1)];
        if (whole != 0) {
            bits.take(whole);
            continue;
        }
        const uint32_t e = next_entry(tables.literal_length, tables.literal_length_table,
                                      kLiteralLengthBits, bits);
        const Kind kind = kind_of(e);
        if (taken_of(e) == 0 || kind == kInvalid) break;
        bits.take(taken_of(e));
        if (kind == kEndOfBlock) {
            sound = true;
            break;
        }
        if (kind == kValue) continue;
        const uint32_t d = next_entry(tables.distance, tables.distance_table, kDistanceBits, bits);
        if (taken_of(d) == 0 || kind_of(d) == kInvalid) break;
        bits.take(taken_of(d));
    }
    stream = bits;
    return sound;
}

}  // namespace

bool check_deflate(const uint8_t* data, size_t size, size_t& end) {
    Bits bits;
    bits.data = data;
    bits.size = size;
    Tables tables;
    for (bool final = false; !final;) {
        if (!bits.refill()) return false;
        final = bits.take(1) == 1;
        const uint32_t type = bits.take(2);
        bool sound = false;
        if (type == 0) {
            sound = walk_stored(bits);
        } else if (type == 1) {
            load_fixed(tables);
            sound = walk_codes(bits, tables);
        } else if (type == 2) {
            sound = load_dynamic(bits, tables) && walk_codes(bits, tables);
        }
        if (!sound || bits.overrun()) return false;
    }
    end = static_cast<size_t>((bits.consumed() + 7) / 8);
    return true;
}

}  // namespace morvick
