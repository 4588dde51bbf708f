#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvick {

// A piece whose start offset in the archive is fixed in advance.
struct SampleStart {
    int32_t piece = 0;
    uint64_t offset = 0;
};

// The shape of a synthetic image archive. Pieces between two fixed starts fill the space
// between them exactly (a private ancillary chunk pads them); the pieces after the last fixed
// start take the room they need.
struct SampleImageOptions {
    int32_t piece_count = 0;
    std::vector<SampleStart> fixed_starts;  // increasing in piece and offset; piece 0 at 0
    int32_t screen_width = 800;             // size of a full-screen background
    int32_t screen_height = 600;
    int32_t threads = 0;  // 0: one per core; the bytes never depend on it
    // Every noise_every-th piece, and the last, is a full-screen picture of random pixels, too
    // costly to code into one record at the high resolution; 0: none.
    int32_t noise_every = 0;
    // The other pieces are small flat pictures instead of the ordinary mix (but for the
    // variants every archive holds).
    bool flat_rest = false;
};

// The game's archive: 537 pieces, mostly 800 x 600, with the ten starts the converter knows.
SampleImageOptions game_image_options();

// A quick archive for tests: the same mix of kinds with fewer and smaller pictures.
SampleImageOptions small_image_options();

// An archive of the game's piece count whose pictures differ widely in cost: full-screen noise
// pictures among many small flat ones.
SampleImageOptions mixed_cost_image_options();

// What a piece of a generated archive holds.
enum class SampleKind : uint8_t {
    background,      // truecolour scene
    character,       // truecolour figure with alpha on a transparent ground
    palette_scene,   // palette scene, opaque
    palette_sprite,  // palette figure whose ground entry is transparent (tRNS)
    small,           // one of the odd or small sizes: icons, buttons, partial screens
    noise,           // truecolour, every pixel random: the costliest picture there is
};

struct SamplePiece {
    uint64_t start = 0;
    uint64_t length = 0;
    SampleKind kind = SampleKind::background;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colour_type = 2;      // PNG colour type: 2, 3 or 6, always 8 bits per sample
    int32_t palette_entries = 0;  // colour type 3 only
    bool transparency = false;    // carries a tRNS chunk
    bool interlaced = false;
    bool complemented = false;  // stored with every byte complemented
    uint32_t pad_length = 0;    // bytes of the padding chunk, header and CRC included; 0: none
};

struct SampleArchive {
    bool ok = false;
    std::string error;  // why the archive could not be made
    std::vector<uint8_t> bytes;
    std::vector<SamplePiece> pieces;
};

SampleArchive make_sample_archive(const SampleImageOptions& options, uint32_t seed);

// Writes a synthetic "res.mip" made from the seed; false when the file cannot be written.
bool write_sample_images(const std::string& path, uint32_t seed);
bool write_sample_images(const std::string& path, uint32_t seed, const SampleImageOptions& options);

}  // namespace morvick
