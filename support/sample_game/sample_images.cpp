/*
 * Builds a reproducible archive of synthetic pictures from a seed: scenes, figures, palette
 * pictures and noise are drawn in memory, encoded as PNG streams and joined end to end.
 * make_sample_archive checks the options, cuts the piece numbers into stretches between fixed
 * starts, and gives each piece a plan that alone decides its pixels. The plans are then encoded in
 * parallel, and the bounded stretches are adjusted in detail, size and padding until their lengths
 * match the room between two starts. Layout carries the plans, streams and lengths through these
 * steps, and a plan that changes has to be encoded again before its length is used. Only then are
 * the streams padded, converted to pieces and appended in order, with a last check that the fixed
 * starts were hit.
 */
#include "support/sample_game/sample_images.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <thread>

#include "platform/file_access.h"
#include "support/sample_game/sample_png.h"

namespace morvick {

namespace {

// ---------------------------------------------------------------------------------------------
// Random numbers. Every piece draws from its own stream derived from the seed and its number,
// so pieces can be made in any order, on any thread, and come out the same.

uint64_t mix64(uint64_t z) {
    // The finaliser of SplitMix64. Each xor-shift and each multiplication by an odd constant can
    // be undone in 64 bits, so two different inputs never give the same output.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Turns a seed and a label into a new seed. For one value of a, different labels b give different
// results. The result equals draw number b, counted from 0, of Rng(a), because both add the same
// constant b + 1 times before mixing. The labels used in the renderers are thus part of the
// output: renumbering one changes the pictures.
uint64_t derive(uint64_t a, uint64_t b) {
    return mix64(a + 0x9E3779B97F4A7C15ull * (b + 1));
}

// SplitMix64: the state moves by a fixed odd step and the output is the mixed state. Any seed
// works, zero included.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    // Steps before mixing, so the first draw is not simply mix64 of the seed.
    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return mix64(state_);
    }
    // Inclusive range.
    int uniform(int lo, int hi) {
        // Needs hi >= lo; with hi = lo - 1 the divisor would be zero, which is why callers wrap
        // computed upper bounds in std::max. For lo = -5 and hi = 5 the remainder is 0..10 and the
        // result -5..5. A range of one value still uses up a draw.
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result lies in [0, 1) and never reaches 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Since unit() stays below 1, p = 0 never succeeds and p = 1 always does. One draw is used
    // either way.
    bool chance(double p) { return unit() < p; }

  private:
    // Changes with each draw, so adding, removing or reordering a draw alters whatever is drawn
    // later from the same stream.
    uint64_t state_;
};

// Cheap per-pixel noise: one xorshift stream per row.
class Grain {
  public:
    // The low bit is forced on because an xorshift state of zero would stay zero for good.
    explicit Grain(uint64_t seed) : state_(static_cast<uint32_t>(mix64(seed)) | 1u) {}
    uint32_t next() {
        // The 13, 17, 5 shifts run through all nonzero 32-bit states before repeating, so the
        // returned value is never 0.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

  private:
    uint32_t state_;
};

// Saturates instead of wrapping: a channel of 250 with noise of 14 gives 264 and is stored as 255,
// not 8.
uint8_t clamp_byte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Channels are ints rather than bytes so that a colour may leave 0..255 during arithmetic, for
// example after scaled() with more than 100 percent. The range is restored when a pixel or palette
// entry is written.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// t / range of the way from a to b.
Rgb lerp(Rgb a, Rgb b, int t, int range) {
    // An empty range would divide by zero, so it yields a. Otherwise t = 0 gives a and t = range
    // gives exactly b; from 40 to 170 with t = 1 and range = 4, the channel is 40 + 130 / 4 = 72.
    if (range <= 0) return a;
    return {a.r + (b.r - a.r) * t / range, a.g + (b.g - a.g) * t / range,
            a.b + (b.b - a.b) * t / range};
}

// Rounds towards zero and does not clamp: 220 at 120 percent is 264, left for clamp_byte to limit.
Rgb scaled(Rgb c, int percent) {
    return {c.r * percent / 100, c.g * percent / 100, c.b * percent / 100};
}

// Braces evaluate their elements from left to right, so red, green and blue take their draws in
// that order. Plain function arguments would not promise this.
Rgb random_colour(Rng& rng, int lo, int hi) {
    return {rng.uniform(lo, hi), rng.uniform(lo, hi), rng.uniform(lo, hi)};
}

// Takes one draw. The list must not be empty, since uniform would then be called with an upper
// bound of -1.
Rgb pick(Rng& rng, std::span<const Rgb> colours) {
    return colours[static_cast<size_t>(rng.uniform(0, static_cast<int>(colours.size()) - 1))];
}

// ---------------------------------------------------------------------------------------------
// Canvases and drawing. A canvas holds rows of 1 (palette index), 3 (RGB) or 4 (RGBA) bytes
// per pixel without gaps, the layout the PNG writer takes.

struct Canvas {
    // The dimensions must stay as constructed, because row() and at() compute offsets from them
    // into the buffer sized once below.
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    // Starts as zeros, which means fully transparent black on an RGBA canvas and palette entry 0
    // on an index canvas.
    std::vector<uint8_t> bytes;

    // The first factor is widened to size_t so the whole product is computed in that type rather
    // than in int.
    Canvas(int32_t w, int32_t h, int32_t c)
        : width(w), height(h), channels(c), bytes(static_cast<size_t>(w) * h * c, 0) {}
    // Neither row() nor at() checks its coordinates; the drawing functions clip their rectangles
    // first.
    uint8_t* row(int y) { return bytes.data() + static_cast<size_t>(y) * width * channels; }
    uint8_t* at(int x, int y) { return row(y) + static_cast<size_t>(x) * channels; }
};

// Width is x1 - x0 and height is y1 - y0. A rectangle with x1 <= x0 or y1 <= y0 is empty.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
};

// A rectangle outside the canvas comes back with its ends crossed: x from 250 to 260 on a canvas
// 200 wide becomes 250 to 200. The callers loop while x < x1, so they draw nothing and need no
// special case.
Rect clip(Rect r, const Canvas& c) {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, c.width),
            std::min(r.y1, c.height)};
}

// Smooth noise: random values on a coarse grid, bilinearly interpolated.
class ValueNoise {
  public:
    // Cell sizes below 1 are raised to 1 so at() never divides by zero. The grid has two more
    // points per axis than whole cells: a pixel in the last, partial cell still reads a neighbour
    // to the right and below. The initialisers rely on the members being declared in this order,
    // as the grid size uses the cells. The amplitude must not be negative and must fit 16 bits.
    ValueNoise(uint64_t seed, int width, int height, int cell_x, int cell_y, int amplitude)
        : cell_x_(std::max(cell_x, 1)),
          cell_y_(std::max(cell_y, 1)),
          grid_w_(width / cell_x_ + 2),
          grid_h_(height / cell_y_ + 2),
          grid_(static_cast<size_t>(grid_w_) * grid_h_) {
        Rng rng(seed);
        for (int16_t& v : grid_) v = static_cast<int16_t>(rng.uniform(-amplitude, amplitude));
    }
    // Blends the four surrounding grid values, weighted by how close the pixel is to each. With
    // cells 4 wide, x = 5 falls in cell 1 at offset 1 and takes 3/4 of the left value and 1/4 of
    // the right. The result stays within the amplitude. Coordinates must lie inside the width and
    // height given to the constructor, since nothing is checked here.
    int at(int x, int y) const {
        const int gx = x / cell_x_, fx = x % cell_x_;
        const int gy = y / cell_y_, fy = y % cell_y_;
        const int16_t* top = grid_.data() + static_cast<size_t>(gy) * grid_w_ + gx;
        const int16_t* bottom = top + grid_w_;
        const int upper = top[0] * (cell_x_ - fx) + top[1] * fx;
        const int lower = bottom[0] * (cell_x_ - fx) + bottom[1] * fx;
        return (upper * (cell_y_ - fy) + lower * fy) / (cell_x_ * cell_y_);
    }

  private:
    int cell_x_, cell_y_, grid_w_, grid_h_;
    std::vector<int16_t> grid_;
};

// For RGB and RGBA canvases only; on an index canvas it would write over the neighbouring pixels.
// On RGBA the pixel becomes opaque whatever it was before.
void set_pixel(uint8_t* p, int channels, Rgb c) {
    p[0] = clamp_byte(c.r);
    p[1] = clamp_byte(c.g);
    p[2] = clamp_byte(c.b);
    if (channels == 4) p[3] = 255;
}

// Composites colour c with coverage a (0..255) over the pixel; on an RGBA canvas this is the
// usual "over" operation with straight alpha.
void blend_pixel(uint8_t* p, int channels, Rgb c, int a) {
    // Zero coverage leaves the pixel exactly as it was, and this also keeps the divisor of the
    // RGBA case above zero.
    if (a <= 0) return;
    if (channels == 3) {
        // On an opaque canvas this is a plain step towards the colour; a = 255 lands on it
        // exactly.
        p[0] = clamp_byte(p[0] + (c.r - p[0]) * a / 255);
        p[1] = clamp_byte(p[1] + (c.g - p[1]) * a / 255);
        p[2] = clamp_byte(p[2] + (c.b - p[2]) * a / 255);
        return;
    }
    // The share of the old pixel that still shows through. Over a fully transparent pixel it is 0,
    // so the new colour is stored unmixed with alpha a. Over an opaque pixel with a = 100 it is
    // 155, and the alpha stays 100 + 155 = 255.
    const int below = p[3] * (255 - a) / 255;
    const int out = a + below;
    if (out == 0) return;
    // Colours are weighted by their share and divided by the total alpha, because straight alpha
    // stores the colour without multiplying it by the opacity.
    p[0] = clamp_byte((c.r * a + p[0] * below) / out);
    p[1] = clamp_byte((c.g * a + p[1] * below) / out);
    p[2] = clamp_byte((c.b * a + p[2] * below) / out);
    p[3] = clamp_byte(out);
}

void fill_gradient_rows(Canvas& c, int y0, int y1, Rgb top, Rgb bottom) {
    // The limits are cut to the canvas before the gradient is measured, so the colours run over
    // the visible rows.
    y0 = std::max(y0, 0);
    y1 = std::min(y1, c.height);
    for (int y = y0; y < y1; ++y) {
        // Dividing by one less than the number of rows puts the bottom colour exactly on the last
        // row: of 5 rows, the last has t = 4 and range = 4. A single row uses range 1 and shows
        // the top colour.
        const Rgb colour = lerp(top, bottom, y - y0, std::max(y1 - y0 - 1, 1));
        uint8_t* p = c.row(y);
        for (int x = 0; x < c.width; ++x, p += c.channels) set_pixel(p, c.channels, colour);
    }
}

// Also serves for solid fills: with alpha 255 or more it skips the blending and stores the colour
// directly.
void blend_rect(Canvas& c, Rect r, Rgb colour, int alpha) {
    r = clip(r, c);
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = c.at(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += c.channels) {
            if (alpha >= 255)
                set_pixel(p, c.channels, colour);
            else
                blend_pixel(p, c.channels, colour, alpha);
        }
    }
}

// Centre and radii in pixels. The radii must be above zero, because the coverage divides by them.
struct Ellipse {
    double cx = 0, cy = 0, rx = 1, ry = 1;
};

// Coverage (0..1) of a pixel centre by an ellipse whose border fades over `edge` pixels.
double ellipse_coverage(const Ellipse& e, double x, double y, double edge) {
    // The distance is scaled so that 1 is the border, and the smaller radius turns the remainder
    // back into roughly pixels. On the border the coverage is 0.5. With both radii 10 and an edge
    // of 2, a point 9.5 from the centre gives 0.05 * 10 = 0.5 inside, hence 0.5 / 2 + 0.5 = 0.75.
    // The edge must be above zero.
    const double dx = (x - e.cx) / e.rx, dy = (y - e.cy) / e.ry;
    const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(e.rx, e.ry);
    return std::clamp(inside / edge + 0.5, 0.0, 1.0);
}

// An ellipse shaded from `top` to `bottom` over its height, with opacity alpha and a soft
// border.
void blend_ellipse(Canvas& c, const Ellipse& e, Rgb top, Rgb bottom, int alpha, double edge) {
    // The box is widened by the soft edge, and the added 1 makes the truncated right and bottom
    // limits exclusive.
    const Rect box =
        clip({static_cast<int>(e.cx - e.rx - edge), static_cast<int>(e.cy - e.ry - edge),
              static_cast<int>(e.cx + e.rx + edge) + 1, static_cast<int>(e.cy + e.ry + edge) + 1},
             c);
    // Measured on the clipped box, so an ellipse cut off by the canvas still shows the whole run
    // from top to bottom colour in its visible part.
    const int span = std::max(box.y1 - box.y0 - 1, 1);
    for (int y = box.y0; y < box.y1; ++y) {
        const Rgb colour = lerp(top, bottom, y - box.y0, span);
        uint8_t* p = c.at(box.x0, y);
        for (int x = box.x0; x < box.x1; ++x, p += c.channels) {
            // Adding 0.5 samples at the pixel centre. The product with alpha below is truncated,
            // so very faint coverage can become 0, which blend_pixel ignores.
            const double cover = ellipse_coverage(e, x + 0.5, y + 0.5, edge);
            if (cover > 0.0) blend_pixel(p, c.channels, colour, static_cast<int>(cover * alpha));
        }
    }
}

// Adds smooth noise to the colour of every pixel of the rectangle (that is not transparent).
void add_noise(Canvas& c, Rect r, const ValueNoise& noise) {
    // The noise is read at canvas coordinates, not relative to the rectangle, so it must have been
    // built for the full canvas size. One value goes to all three channels, which changes
    // brightness and leaves the hue mostly alone.
    r = clip(r, c);
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* p = c.at(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += c.channels) {
            if (c.channels == 4 && p[3] == 0) continue;
            const int n = noise.at(x, y);
            p[0] = clamp_byte(p[0] + n);
            p[1] = clamp_byte(p[1] + n);
            p[2] = clamp_byte(p[2] + n);
        }
    }
}

// A grain: its amplitude and the share of pixels it touches (of 256).
struct GrainLevel {
    // The largest change of a channel in either direction; 0 switches the grain off.
    int amplitude = 0;
    // Compared with a random byte of 0..255: 256 touches each pixel, 128 about half of them, 0
    // none.
    int density = 0;
};

// Adds per-pixel grain in [-amplitude, amplitude] to a share (density of 256) of the pixels of
// the rectangle that are not transparent: a brightness grain shared by the channels, the
// texture of painted art.
void add_grain(Canvas& c, Rect r, GrainLevel level, uint64_t seed) {
    // With nothing to add, the pixels and the random streams are left alone.
    if (level.amplitude <= 0 || level.density <= 0) return;
    r = clip(r, c);
    const uint32_t levels = static_cast<uint32_t>(2 * level.amplitude + 1);
    const uint32_t density = static_cast<uint32_t>(level.density);
    for (int y = r.y0; y < r.y1; ++y) {
        // A stream for each row, derived from its canvas row number, so a row does not depend on
        // how many rows came before it.
        Grain grain(derive(seed, static_cast<uint64_t>(y)));
        uint8_t* p = c.at(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, p += c.channels) {
            // Drawn before either test can skip the pixel, so a pixel's grain depends on its place
            // in the row and not on what is drawn to its left.
            const uint32_t bits = grain.next();
            if ((bits & 0xFF) >= density) continue;
            // The low byte chose the pixel; the next byte is mapped evenly onto the 2 * amplitude
            // + 1 possible values. With amplitude 1 there are 3: bytes 0..85 give -1, 86..170 give
            // 0 and 171..255 give +1, so about a third of the chosen pixels do not change.
            const int n = static_cast<int>(((bits >> 8) & 0xFF) * levels >> 8) - level.amplitude;
            if (c.channels == 4 && p[3] == 0) continue;
            p[0] = clamp_byte(p[0] + n);
            p[1] = clamp_byte(p[1] + n);
            p[2] = clamp_byte(p[2] + n);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What each piece is to be.

struct PiecePlan {
    // Selects noise, the palette sprite and some small cases. The other renderers are chosen by
    // the colour type.
    SampleKind kind = SampleKind::background;
    int32_t width = 0;
    int32_t height = 0;
    // The PNG colour type number: 2 is RGB, 3 is palette indices and 6 is RGBA.
    int32_t colour_type = 2;
    // Stays 0 unless the colour type is 3.
    int32_t palette_entries = 0;
    // Concerns palette pictures alone: whether they get alpha entries. RGBA pieces leave it false
    // although they have an alpha channel.
    bool transparency = false;
    bool interlaced = false;
    // Does not affect the picture or its PNG stream; it is handed to png_as_piece when the archive
    // is put together.
    bool complemented = false;
    int32_t detail = 2;  // 0 flat .. kMaxDetail busiest: the strength of the grain
    // Root of the piece's random streams. Each use derives its own stream from it with a fixed
    // label, so two uses that should differ must not share a label.
    uint64_t seed = 0;
};

// The grain of each detail level (kGrainOfDetail): what makes a picture expensive to compress,
// so these levels set the sizes.
constexpr GrainLevel kGrainOfDetail[] = {{0, 0},   {1, 16},  {1, 32},  {1, 64}, {1, 128},
                                         {1, 256}, {2, 128}, {2, 256}, {3, 256}};
// Nine levels give a highest index of 8. The search in fit_single takes its upper limit from here,
// so a level added to the table is used without further change.
constexpr int32_t kMaxDetail = static_cast<int32_t>(std::size(kGrainOfDetail)) - 1;

// Indexes without a check; the detail has to stay within 0..kMaxDetail.
GrainLevel grain_of(const PiecePlan& plan) {
    return kGrainOfDetail[static_cast<size_t>(plan.detail)];
}

// Halves the share of pixels and keeps the amplitude, because half of 1 would round to 0 and
// remove the grain altogether.
GrainLevel halved(GrainLevel g) {
    return {g.amplitude, g.density / 2};
}

// ---------------------------------------------------------------------------------------------
// Backgrounds: outdoor scenes by day, at dusk and by night, and rooms.

constexpr Rgb kSkyTops[] = {{40, 90, 190}, {70, 130, 220}, {30, 60, 150}, {90, 150, 230}};
constexpr Rgb kSkyHorizons[] = {{170, 210, 245}, {200, 225, 250}, {150, 190, 235}};
constexpr Rgb kDuskTops[] = {{60, 40, 110}, {90, 50, 120}, {40, 30, 90}};
constexpr Rgb kDuskHorizons[] = {{250, 150, 80}, {240, 120, 90}, {255, 190, 120}};
constexpr Rgb kGrounds[] = {{70, 130, 60}, {110, 100, 70}, {120, 120, 125}, {90, 140, 80}};
constexpr Rgb kWalls[] = {{220, 205, 180}, {200, 210, 215}, {235, 225, 200}, {190, 170, 150}};
constexpr Rgb kWoods[] = {{140, 95, 60}, {120, 80, 50}, {170, 130, 90}};

// Draws 2 to 8 blocks from left to right in no order, later ones over earlier ones. Uses the
// caller's stream, so the number of windows affects what is drawn afterwards.
void draw_buildings(Canvas& c, Rng& rng, int horizon, bool night) {
    const int w = c.width, h = c.height;
    const int count = rng.uniform(2, 8);
    for (int i = 0; i < count; ++i) {
        const int bw = std::max(w * rng.uniform(6, 18) / 100, 2);
        const int bh = std::max(h * rng.uniform(10, 40) / 100, 2);
        // Lets a building hang over either side of the canvas by up to half its width; the
        // clipping in blend_rect cuts it.
        const int x0 = rng.uniform(-bw / 2, std::max(w - bw / 2, 0));
        // The foot lies on the horizon or up to 8 percent of the height below it, which keeps sky
        // from showing under the block.
        const int base = horizon + h * rng.uniform(0, 8) / 100;
        const Rect body{x0, base - bh, x0 + bw, base};
        const Rgb wall = night ? random_colour(rng, 25, 60) : random_colour(rng, 120, 210);
        blend_rect(c, body, wall, 255);
        // A lighter edge on one side gives the block some volume.
        blend_rect(c, {body.x0, body.y0, body.x0 + std::max(bw / 10, 1), body.y1},
                   scaled(wall, 120), 255);
        // At least 3 pixels, so the window size cell / 2 and the inset cell / 3 are at least 1 and
        // both loops advance. A building 36 wide with a divisor of 4 gets cells of 9: windows of 4
        // x 4 pixels that start 3 from the left and repeat each 9.
        const int cell = std::max(bw / rng.uniform(3, 6), 3);
        const Rgb lit = night ? Rgb{250, 220, 120} : Rgb{170, 200, 230};
        const Rgb dark = night ? Rgb{20, 20, 35} : scaled(wall, 70);
        for (int wy = body.y0 + cell / 2; wy + cell / 2 < body.y1; wy += cell) {
            for (int wx = body.x0 + cell / 3; wx + cell / 2 < body.x1; wx += cell) {
                // One draw is spent per window, even for windows that end up off the canvas. By
                // night 40 percent are lit, by day 80 percent.
                const Rgb glass = rng.chance(night ? 0.4 : 0.8) ? lit : dark;
                blend_rect(c, {wx, wy, wx + cell / 2, wy + cell / 2}, glass, 255);
            }
        }
    }
}

// May draw no tree at all. The shapes use the caller's stream, while the foliage noise has a
// stream of its own derived from the piece seed.
void draw_trees(Canvas& c, Rng& rng, int horizon, const PiecePlan& plan) {
    const int w = c.width, h = c.height;
    const int count = rng.uniform(0, 5);
    for (int i = 0; i < count; ++i) {
        const double cx = rng.uniform(0, w);
        const double base = horizon + h * rng.uniform(5, 30) / 100.0;
        const double size = h * rng.uniform(8, 18) / 100.0;
        const int trunk = std::max(static_cast<int>(size / 6), 1);
        blend_rect(c,
                   {static_cast<int>(cx) - trunk, static_cast<int>(base - size),
                    static_cast<int>(cx) + trunk, static_cast<int>(base)},
                   {90, 60, 40}, 255);
        // The crown reaches down to 0.55 sizes above the base and the trunk up to 1 size above it,
        // so they overlap. The crown is drawn second and hides the top of the trunk.
        const Ellipse crown{cx, base - size * 1.3, size * 0.9, size * 0.75};
        const Rgb leaf{rng.uniform(30, 80), rng.uniform(100, 160), rng.uniform(30, 70)};
        blend_ellipse(c, crown, scaled(leaf, 130), scaled(leaf, 80), 255, 1.5);
        const Rect box{static_cast<int>(crown.cx - crown.rx), static_cast<int>(crown.cy - crown.ry),
                       static_cast<int>(crown.cx + crown.rx) + 1,
                       static_cast<int>(crown.cy + crown.ry) + 1};
        // Foliage: fine smooth noise only where the crown is.
        const ValueNoise leaves(derive(plan.seed, 100 + i), w, h, 4, 4, 22);
        const Rect clipped = clip(box, c);
        for (int y = clipped.y0; y < clipped.y1; ++y) {
            uint8_t* p = c.at(clipped.x0, y);
            for (int x = clipped.x0; x < clipped.x1; ++x, p += c.channels) {
                // Full coverage means at least about half a pixel inside the border, so the soft
                // rim keeps its blended colour.
                if (ellipse_coverage(crown, x + 0.5, y + 0.5, 1.0) < 1.0) continue;
                const int n = leaves.at(x, y);
                // Red and blue change half as much as green, which varies the leaves between
                // lighter and darker green rather than grey.
                p[0] = clamp_byte(p[0] + n / 2);
                p[1] = clamp_byte(p[1] + n);
                p[2] = clamp_byte(p[2] + n / 2);
            }
        }
    }
}

// Paints from back to front: sky, ground, stars and moon or clouds, ground noise, buildings,
// trees, path, then grain. Scene 1 is dusk, 2 is night and 0 is day.
void render_outdoor(Canvas& c, Rng& rng, const PiecePlan& plan, int scene) {
    const int w = c.width, h = c.height;
    const int horizon = h * rng.uniform(38, 62) / 100;
    const bool night = scene == 2;
    // The day colours are drawn for each scene and then replaced at dusk and by night. Dusk takes
    // two draws more, so the scenes part ways in the stream from here on.
    Rgb top = pick(rng, kSkyTops), low = pick(rng, kSkyHorizons);
    if (scene == 1) top = pick(rng, kDuskTops), low = pick(rng, kDuskHorizons);
    if (night) top = {5, 8, 30}, low = {30, 40, 80};
    fill_gradient_rows(c, 0, horizon, top, low);
    const Rgb ground = pick(rng, kGrounds);
    fill_gradient_rows(c, horizon, h, scaled(ground, night ? 35 : 90),
                       scaled(ground, night ? 20 : 60));

    if (night) {
        // One star per 2500 pixels: a canvas of 800 x 600 gets 192. They go in before the moon,
        // which covers those behind it.
        const int stars = w * h / 2500;
        for (int i = 0; i < stars; ++i) {
            // The two declarations are evaluated in turn, x before y, so each star takes its draws
            // in a fixed order. The upper bound is held at 0 for canvases too low to have any sky
            // rows.
            const int x = rng.uniform(0, w - 1), y = rng.uniform(0, std::max(horizon - 1, 0));
            if (y < h) set_pixel(c.at(x, y), c.channels, random_colour(rng, 180, 255));
        }
        const double r = h * rng.uniform(4, 8) / 100.0;
        blend_ellipse(c, {w * rng.uniform(10, 90) / 100.0, horizon * 0.3, r, r}, {250, 250, 220},
                      {230, 230, 200}, 255, 1.5);
    } else {
        const int clouds = rng.uniform(1, 6);
        for (int i = 0; i < clouds; ++i) {
            // The border fades over more than half the cloud's vertical radius, and the opacity
            // stays below 255, so the sky shows through.
            const Ellipse cloud{static_cast<double>(rng.uniform(0, w)),
                                horizon * rng.uniform(10, 70) / 100.0,
                                w * rng.uniform(6, 16) / 100.0, h * rng.uniform(3, 7) / 100.0};
            const Rgb white = scene == 1 ? Rgb{255, 200, 180} : Rgb{255, 255, 255};
            blend_ellipse(c, cloud, white, scaled(white, 90), rng.uniform(120, 220),
                          cloud.ry * 0.6 + 1);
        }
    }
    const Rect ground_area{0, horizon, w, h};
    // Two layers: a coarse one with cells of about a twentieth of the width and amplitude 14, and
    // a fine one with amplitude 6 on top. Both are applied before buildings and trees, which
    // therefore do not pick up the ground's pattern.
    add_noise(c, ground_area,
              ValueNoise(derive(plan.seed, 1), w, h, std::max(w / 20, 2), std::max(h / 30, 2), 14));
    add_noise(c, ground_area,
              ValueNoise(derive(plan.seed, 2), w, h, std::max(w / 80, 2), std::max(h / 120, 2), 6));
    if (rng.chance(0.7)) draw_buildings(c, rng, horizon, night);
    draw_trees(c, rng, horizon, plan);
    // A flat path or pavement across the foreground.
    if (rng.chance(0.5)) {
        // Covers the full width from here to the bottom, including any building or tree that
        // reaches that far. The thin lines that follow are at least 3 rows apart, so the loop
        // always advances.
        const int y0 = h * rng.uniform(78, 90) / 100;
        blend_rect(c, {0, y0, w, h}, night ? Rgb{40, 40, 45} : random_colour(rng, 140, 190), 255);
        for (int y = y0 + 4; y < h; y += std::max(h / 40, 3))
            blend_rect(c, {0, y, w, y + 1}, {90, 90, 90}, 160);
    }
    // Grain comes last so it also lies on the objects. The two areas meet at the horizon without
    // overlapping, and no pixel receives grain twice; the sky gets half the density of the ground.
    add_grain(c, ground_area, grain_of(plan), derive(plan.seed, 3));
    add_grain(c, {0, 0, w, horizon}, halved(grain_of(plan)), derive(plan.seed, 4));
}

// Paints from back to front as well: wall, floor, window, furniture, lamp light and grain.
// Everything is measured from floor_y, the row where wall and floor meet.
void render_room(Canvas& c, Rng& rng, const PiecePlan& plan) {
    const int w = c.width, h = c.height;
    const int floor_y = h * rng.uniform(60, 75) / 100;
    const Rgb wall = pick(rng, kWalls);
    fill_gradient_rows(c, 0, floor_y, wall, scaled(wall, 85));
    // Wallpaper stripes: two close tones.
    const int period = std::max(w / rng.uniform(20, 50), 2);
    // The period is at least 2, so each stripe is at least one pixel wide and the loop moves on.
    // Stripes fill half of each period.
    for (int x = 0; x < w; x += period)
        blend_rect(c, {x, 0, x + period / 2, floor_y}, scaled(wall, 93), 255);
    // Wood floor: planks of slightly different tones with a stretched grain.
    const Rgb wood = pick(rng, kWoods);
    // At least 2 rows, which keeps the loop over the planks moving even on a tiny canvas.
    const int plank = std::max(h / rng.uniform(25, 45), 2);
    for (int y = floor_y; y < h; y += plank)
        blend_rect(c, {0, y, w, y + plank}, scaled(wood, rng.uniform(85, 110)), 255);
    // Cells a twelfth of the width wide but only 2 rows high stretch the noise into horizontal
    // streaks.
    add_noise(c, {0, floor_y, w, h},
              ValueNoise(derive(plan.seed, 5), w, h, std::max(w / 12, 2), 2, 10));
    // A window showing the sky, with a frame.
    const int win_w = w * rng.uniform(15, 30) / 100, win_h = floor_y * rng.uniform(30, 55) / 100;
    const int win_x = rng.uniform(0, std::max(w - win_w, 0)),
              win_y = floor_y * rng.uniform(8, 25) / 100;
    const Rgb sky_top = pick(rng, kSkyTops), sky_low = pick(rng, kSkyHorizons);
    // Drawn one row at a time because blend_rect takes a single colour. A window of no height
    // skips the loop, so lerp is not called with an empty range.
    for (int y = win_y; y < win_y + win_h && y < h; ++y)
        blend_rect(c, {win_x, y, win_x + win_w, y + 1}, lerp(sky_top, sky_low, y - win_y, win_h),
                   255);
    const int frame = std::max(w / 160, 1);
    const Rgb frame_colour = random_colour(rng, 200, 250);
    // Strips above and below the window, then a bar down its middle. They are drawn after the sky
    // so the bar lies over it.
    blend_rect(c, {win_x - frame, win_y - frame, win_x + win_w + frame, win_y}, frame_colour, 255);
    blend_rect(c, {win_x - frame, win_y + win_h, win_x + win_w + frame, win_y + win_h + frame},
               frame_colour, 255);
    blend_rect(c, {win_x + win_w / 2 - frame / 2, win_y, win_x + win_w / 2 + frame, win_y + win_h},
               frame_colour, 255);
    // Furniture: flat blocks with a darker side.
    const int items = rng.uniform(1, 4);
    for (int i = 0; i < items; ++i) {
        const int iw = w * rng.uniform(10, 30) / 100, ih = h * rng.uniform(10, 35) / 100;
        const int ix = rng.uniform(0, std::max(w - iw, 0));
        // Places the item by its foot, on the wall line or up to 15 percent of the height below
        // it, and works back up to its top edge.
        const int iy = floor_y + h * rng.uniform(0, 15) / 100 - ih;
        const Rgb colour = random_colour(rng, 60, 200);
        blend_rect(c, {ix, iy, ix + iw, iy + ih}, colour, 255);
        // The right fifth is painted again at 75 percent to suggest a side face.
        blend_rect(c, {ix + iw * 4 / 5, iy, ix + iw, iy + ih}, scaled(colour, 75), 255);
    }
    // Lamp light falling on the wall.
    const double r = w * rng.uniform(15, 30) / 100.0;
    // A large ellipse of low opacity, 30 to 70 of 255, whose border fades over most of its radius,
    // so it tints what is beneath without a visible outline.
    blend_ellipse(c, {static_cast<double>(rng.uniform(0, w)), floor_y * 0.4, r, r * 0.8},
                  {255, 240, 200}, {255, 230, 180}, rng.uniform(30, 70), r * 0.7);
    add_grain(c, {0, 0, w, h}, grain_of(plan), derive(plan.seed, 6));
}

// Serves each RGB picture that is not noise, small ones included. The four scenes are equally
// likely, and the chosen renderer carries on with the same stream.
void render_background(Canvas& c, const PiecePlan& plan) {
    Rng rng(derive(plan.seed, 0));
    const int scene = rng.uniform(0, 3);
    if (scene == 3)
        render_room(c, rng, plan);
    else
        render_outdoor(c, rng, plan, scene);
}

// ---------------------------------------------------------------------------------------------
// Characters: a figure with soft edges on a transparent ground, with some half-transparent
// parts (a glow, a veil, a ribbon).

constexpr Rgb kHairs[] = {{30, 25, 30},    {110, 70, 40},  {230, 200, 120},
                          {240, 150, 180}, {80, 100, 200}, {200, 200, 210}};
constexpr Rgb kSkins[] = {{255, 225, 205}, {245, 210, 185}, {225, 185, 150}};
constexpr Rgb kEyes[] = {{60, 90, 170}, {120, 60, 40}, {60, 140, 80}, {150, 40, 60}};

// Builds the figure from overlapping ellipses, each covering the earlier ones: glow, back hair,
// body, arms, neck, face, fringe, eyes, mouth, ribbon and veil. Changing the order would hide
// parts, for instance the eyes behind the face.
void render_character(Canvas& c, const PiecePlan& plan) {
    Rng rng(derive(plan.seed, 0));
    const double w = c.width, h = c.height;
    // Horizontal sizes are in units of 1/60 of the width or 1/80 of the height, whichever is
    // smaller, so the figure keeps its shape on narrow canvases. At 400 x 600 the unit is 6.67
    // pixels, set by the width.
    const double u = std::min(w / 60.0, h / 80.0);  // figure unit
    const double cx = w / 2 + rng.uniform(-5, 5) * w / 100.0;
    const double head_y = h * 0.27;
    const Rgb hair = pick(rng, kHairs), skin = pick(rng, kSkins), eyes = pick(rng, kEyes);
    const Rgb cloth = random_colour(rng, 40, 230), accent = random_colour(rng, 60, 255);
    // Never below 1.2 pixels, so small figures still get a blended border and the edge passed on
    // is never zero.
    const double soft = std::max(1.2, u * 0.15);

    // Drawn first, on the clear ground, so its partial alpha survives wherever the figure does not
    // cover it.
    if (rng.chance(0.4))
        blend_ellipse(c, {cx, h * 0.62, 34 * u, h * 0.42}, {255, 250, 220}, {255, 230, 200},
                      rng.uniform(40, 110), 10 * u);
    const bool long_hair = rng.chance(0.6);
    blend_ellipse(c, {cx, head_y + (long_hair ? 12 : 3) * u, 15 * u, (long_hair ? 26 : 15) * u},
                  scaled(hair, 110), scaled(hair, 75), 255, soft);
    blend_ellipse(c, {cx, h * 0.86, 22 * u, h * 0.42}, cloth, scaled(cloth, 55), 255, soft);
    // Runs twice, for side -1 and +1, mirroring the arm about the centre line; the eyes further
    // down use the same loop.
    for (int side = -1; side <= 1; side += 2)
        blend_ellipse(c, {cx + side * 19 * u, h * 0.72, 5 * u, 17 * u}, scaled(cloth, 90),
                      scaled(cloth, 60), 255, soft);
    blend_ellipse(c, {cx, head_y + 13 * u, 4 * u, 6 * u}, scaled(skin, 90), scaled(skin, 85), 255,
                  soft);
    blend_ellipse(c, {cx, head_y, 11 * u, 13 * u}, skin, scaled(skin, 92), 255, soft);
    blend_ellipse(c, {cx, head_y - 8 * u, 12.5 * u, 7 * u}, scaled(hair, 120), hair, 255, soft);
    for (int side = -1; side <= 1; side += 2) {
        const double ex = cx + side * 4.5 * u, ey = head_y + 1.5 * u;
        blend_ellipse(c, {ex, ey, 2.2 * u, 2.8 * u}, scaled(eyes, 60), eyes, 255, soft);
        // The highlight is shifted to the upper left in both eyes rather than mirrored, as from
        // one light source.
        blend_ellipse(c, {ex - 0.6 * u, ey - 1.0 * u, 0.7 * u, 0.7 * u}, {255, 255, 255},
                      {255, 255, 255}, 255, soft);
    }
    blend_ellipse(c, {cx, head_y + 7.5 * u, 1.8 * u, 0.7 * u}, {200, 110, 110}, {180, 90, 90}, 255,
                  soft);
    // Slightly transparent where it stands out over the clear ground. Over opaque hair the colours
    // mix but the pixel stays opaque.
    blend_ellipse(c, {cx + 9 * u, head_y - 11 * u, 5 * u, 3 * u}, accent, scaled(accent, 80),
                  rng.uniform(180, 240), soft);
    if (rng.chance(0.5))
        blend_ellipse(c, {cx, h * 0.75, 20 * u, 9 * u}, {255, 255, 255}, {240, 240, 255},
                      rng.uniform(90, 170), 2 * u);

    // Hair strands and cloth folds: noise stretched along one axis, then the grain.
    const int iw = c.width, ih = c.height;
    // Cells one unit wide and six high give vertical streaks. Fully clear pixels are skipped here
    // and by the grain, so the ground stays uniform.
    add_noise(c, {0, 0, iw, ih},
              ValueNoise(derive(plan.seed, 1), iw, ih, std::max(static_cast<int>(u), 1),
                         std::max(static_cast<int>(6 * u), 2), 10));
    add_grain(c, {0, 0, iw, ih}, grain_of(plan), derive(plan.seed, 2));
}

// ---------------------------------------------------------------------------------------------
// Palette pictures: drawn directly as indices into ramps of shades, as a posterised painting
// is. Entry 0 is the ground of a sprite, which its tRNS chunk makes transparent.

struct Palette {
    // Entry number ramp * shades + shade, so each ramp takes up a run of neighbouring entries from
    // dark to light.
    std::vector<uint8_t> rgb;    // entries x 3
    std::vector<uint8_t> alpha;  // tRNS entries; empty: no tRNS
    // Palette colour families; palette_index takes ramp numbers modulo this, so it must not be 0.
    int ramps = 1;
    int shades = 1;
};

// Expects at least one entry and at most 256, as the indices are bytes.
Palette make_palette(Rng& rng, const PiecePlan& plan) {
    Palette palette;
    const int entries = plan.palette_entries;
    // One ramp for each 16 entries, between 1 and 16. With 200 entries that is 12 ramps of 16
    // shades, and entries 192..199 are left over.
    palette.ramps = std::clamp(entries / 16, 1, 16);
    palette.shades = entries / palette.ramps;
    palette.rgb.assign(static_cast<size_t>(entries) * 3, 0);
    for (int r = 0; r < palette.ramps; ++r) {
        const Rgb base = random_colour(rng, 60, 255);
        for (int s = 0; s < palette.shades; ++s) {
            // Brightness runs from 30 to 105 percent of the base colour over the ramp. The top
            // shade can pass 255 and is limited when stored.
            const Rgb c = scaled(base, 30 + 75 * s / std::max(palette.shades - 1, 1));
            uint8_t* e = palette.rgb.data() + static_cast<size_t>(r * palette.shades + s) * 3;
            e[0] = clamp_byte(c.r), e[1] = clamp_byte(c.g), e[2] = clamp_byte(c.b);
        }
    }
    // Entries past the ramps (when the count is not a multiple) get a grey scale.
    for (int i = palette.ramps * palette.shades; i < entries; ++i) {
        // The grey follows the entry's place in the whole palette: entry 192 of 200 gets 192 * 255
        // / 199 = 246. The pictures do not use these entries, since palette_index stays within the
        // ramps.
        uint8_t* e = palette.rgb.data() + static_cast<size_t>(i) * 3;
        e[0] = e[1] = e[2] = clamp_byte(i * 255 / std::max(entries - 1, 1));
    }
    if (plan.transparency) {
        // The ground entry is clear, a few more are half transparent; the rest are opaque and
        // need no entry.
        const int count = std::min(entries, rng.uniform(1, 8));
        palette.alpha.assign(static_cast<size_t>(count), 255);
        // Entry 0 has to be the clear one, because the sprites leave their ground at index 0.
        palette.alpha[0] = 0;
        for (int i = 1; i < count; ++i)
            palette.alpha[static_cast<size_t>(i)] = clamp_byte(rng.uniform(64, 255));
    }
    return palette;
}

// The ramp wraps round and the shade is clamped, so callers may pass numbers past the end. With 12
// ramps of 16 shades, ramp 14 and shade 20 become ramp 2 and shade 15, index 47.
uint8_t palette_index(const Palette& p, int ramp, int shade) {
    return static_cast<uint8_t>((ramp % p.ramps) * p.shades + std::clamp(shade, 0, p.shades - 1));
}

// Fills a rectangle of an index canvas with one ramp, shaded by row, with noise dithering.
void shade_rect(Canvas& c, const Palette& p, Rect r, int ramp, int shade_top, int shade_bottom,
                const ValueNoise* noise, GrainLevel grain, uint64_t seed) {
    // A null noise pointer or a zero amplitude leaves out that part. Whatever they add to the
    // shade, palette_index keeps the pixel in its own ramp.
    r = clip(r, c);
    const int span = std::max(r.y1 - r.y0 - 1, 1);
    for (int y = r.y0; y < r.y1; ++y) {
        const int base = shade_top + (shade_bottom - shade_top) * (y - r.y0) / span;
        Grain g(derive(seed, static_cast<uint64_t>(y)));
        uint8_t* q = c.at(r.x0, y);
        for (int x = r.x0; x < r.x1; ++x, ++q) {
            int shade = base;
            if (noise) shade += noise->at(x, y);
            if (grain.amplitude > 0) {
                // Low byte and higher bits are used for separate choices: whether the pixel moves,
                // and by how much within the amplitude.
                const uint32_t bits = g.next();
                if (static_cast<int>(bits & 0xFF) < grain.density)
                    shade += static_cast<int>((bits >> 8) % (2u * grain.amplitude + 1)) -
                             grain.amplitude;
            }
            *q = palette_index(p, ramp, shade);
        }
    }
}

void shade_ellipse(Canvas& c, const Palette& p, const Ellipse& e, int ramp, int shade_top,
                   int shade_bottom) {
    // An index cannot hold a blend of two colours, so the border is hard: a pixel belongs to the
    // ellipse when its centre is on or inside the border. The box therefore needs no margin for a
    // soft edge.
    const Rect box = clip({static_cast<int>(e.cx - e.rx), static_cast<int>(e.cy - e.ry),
                           static_cast<int>(e.cx + e.rx) + 1, static_cast<int>(e.cy + e.ry) + 1},
                          c);
    const int span = std::max(box.y1 - box.y0 - 1, 1);
    for (int y = box.y0; y < box.y1; ++y) {
        const int shade = shade_top + (shade_bottom - shade_top) * (y - box.y0) / span;
        for (int x = box.x0; x < box.x1; ++x)
            if (ellipse_coverage(e, x + 0.5, y + 0.5, 1.0) >= 0.5)
                *c.at(x, y) = palette_index(p, ramp, shade);
    }
}

// Ramp 0 is the sky, ramp 1 the ground, and shapes use the ramps from 2 up. In a palette with a
// single ramp these numbers all wrap to ramp 0, and only the shades tell the parts apart.
void render_palette_scene(Canvas& c, const Palette& p, const PiecePlan& plan) {
    Rng rng(derive(plan.seed, 10));
    const int w = c.width, h = c.height, top = p.shades - 1;
    const int horizon = h * rng.uniform(40, 65) / 100;
    // Shade jitter, the dithering of a posterised picture: one step at most.
    const GrainLevel grain{std::min(grain_of(plan).amplitude, 1), grain_of(plan).density};
    // With 16 shades, top is 15 and the sky brightens from shade 5 at the upper edge to 15 at the
    // horizon. The ground below goes the other way, from 11 down to 3.
    shade_rect(c, p, {0, 0, w, horizon}, 0, top / 3, top, nullptr, grain, derive(plan.seed, 11));
    const ValueNoise ground(derive(plan.seed, 12), w, h, std::max(w / 30, 2), std::max(h / 30, 2),
                            std::max(p.shades / 5, 1));
    shade_rect(c, p, {0, horizon, w, h}, 1, top * 3 / 4, top / 4, &ground, grain,
               derive(plan.seed, 13));
    const int shapes = rng.uniform(3, 10);
    for (int i = 0; i < shapes; ++i) {
        // Cycles through the remaining ramps: with 4 ramps the shapes alternate between 2 and 3.
        // The std::max avoids a remainder by zero when there are only 1 or 2.
        const int ramp = 2 + i % std::max(p.ramps - 2, 1);
        if (rng.chance(0.5)) {
            const int sw = w * rng.uniform(5, 25) / 100, sh = h * rng.uniform(10, 45) / 100;
            const int x0 = rng.uniform(0, std::max(w - sw, 0));
            const int base = horizon + h * rng.uniform(0, 10) / 100;
            // An empty grain level draws nothing from the row streams, so the seed of 0 has no
            // effect.
            shade_rect(c, p, {x0, base - sh, x0 + sw, base}, ramp, top, top / 2, nullptr, {}, 0);
        } else {
            const double r = h * rng.uniform(4, 15) / 100.0;
            shade_ellipse(c, p,
                          {static_cast<double>(rng.uniform(0, w)),
                           static_cast<double>(rng.uniform(0, h)), r * 1.3, r},
                          ramp, top, top / 3);
        }
    }
}

// Moves a share of the figure's pixels one shade up or down within their ramp, never onto the
// ground entry: the dithering of a posterised figure.
void jitter_figure(Canvas& c, const Palette& p, GrainLevel grain, uint64_t seed) {
    // The shade is kept between 1 and shades - 1, so with fewer than 3 shades there would be no
    // second value to move to.
    if (grain.amplitude <= 0 || grain.density <= 0 || p.shades < 3) return;
    for (int y = 0; y < c.height; ++y) {
        Grain g(derive(seed, static_cast<uint64_t>(y)));
        uint8_t* q = c.row(y);
        for (int x = 0; x < c.width; ++x, ++q) {
            // Drawn for ground pixels too, which keeps the stream in step with the column.
            const uint32_t bits = g.next();
            if (*q == 0 || static_cast<int>(bits & 0xFF) >= grain.density) continue;
            // Undoes palette_index: with 16 shades, index 37 is ramp 2 and shade 5, and it moves
            // to 36 or 38. The lower limit of 1 matters in ramp 0, where shade 0 is the clear
            // entry.
            const int ramp = *q / p.shades, shade = *q % p.shades;
            *q = palette_index(p, ramp,
                               std::clamp(shade + ((bits & 0x100) ? 1 : -1), 1, p.shades - 1));
        }
    }
}

// Uses the same figure unit as render_character but only body, hair, face and eyes. Small palette
// pictures with transparency come here as well.
void render_palette_sprite(Canvas& c, const Palette& p, const PiecePlan& plan) {
    Rng rng(derive(plan.seed, 20));
    const double w = c.width, h = c.height;
    const double u = std::min(w / 60.0, h / 80.0);
    const double cx = w / 2;
    const int top = p.shades - 1;
    // Index 0, the clear entry, is the ground; a figure drawn from the other ramps stands on it.
    // Shades start at 1 so that no part of the figure uses it.
    std::fill(c.bytes.begin(), c.bytes.end(), uint8_t{0});
    // Ramp 0 may be chosen too. It shares its first entry with the ground, hence the std::max(...,
    // 1) on the lower shades.
    const int skin = rng.uniform(0, p.ramps - 1);
    shade_ellipse(c, p, {cx, h * 0.86, 22 * u, h * 0.42}, rng.uniform(0, p.ramps - 1), top,
                  std::max(top / 3, 1));
    shade_ellipse(c, p, {cx, h * 0.3, 14 * u, 17 * u}, rng.uniform(0, p.ramps - 1), top,
                  std::max(top / 2, 1));
    shade_ellipse(c, p, {cx, h * 0.28, 11 * u, 13 * u}, skin, top, std::max(top * 3 / 4, 1));
    for (int side = -1; side <= 1; side += 2)
        shade_ellipse(c, p, {cx + side * 4.5 * u, h * 0.29, 2 * u, 2.6 * u}, skin,
                      std::max(top / 3, 1), std::max(top / 4, 1));
    jitter_figure(c, p, grain_of(plan), derive(plan.seed, 21));
}

// ---------------------------------------------------------------------------------------------
// Choosing what each piece is.

struct Size {
    int32_t width = 0, height = 0;
};

// Partial screens, buttons, icons and a few awkward sizes (a single pixel, a one-pixel column,
// widths that are not multiples of the scaling step).
constexpr Size kSmallSizes[] = {{640, 480}, {330, 401}, {781, 301}, {799, 599},
                                {320, 240}, {200, 48},  {48, 48},   {32, 32},
                                {17, 3},    {1, 1},     {1, 9},     {120, 600}};

// 200 is not a multiple of the ramps times 16, so it exercises the leftover entries in
// make_palette.
constexpr int32_t kPaletteSizes[] = {64, 128, 200, 256};
constexpr int32_t kSpritePaletteSizes[] = {32, 64, 128, 256};

// Limits each side on its own, so proportions may change: 330 x 401 on a screen of 200 x 150
// becomes 200 x 150. Sides of 0 are raised to 1. The screen itself must be at least 1 x 1, which
// check_options ensures.
Size fit_screen(Size size, const SampleImageOptions& options) {
    return {std::clamp(size.width, 1, options.screen_width),
            std::clamp(size.height, 1, options.screen_height)};
}

// The array length is deduced from the argument, so a longer list needs no change at the call.
template <size_t N>
int32_t pick_int(Rng& rng, const int32_t (&values)[N]) {
    return values[static_cast<size_t>(rng.uniform(0, static_cast<int>(N) - 1))];
}

// Overwrites kind, size, colour type, palette size and transparency. Seed, detail, interlacing and
// complementing keep the values the caller's plan already has.
void set_small(PiecePlan& plan, Rng& rng, Size size) {
    plan.kind = SampleKind::small;
    plan.width = size.width;
    plan.height = size.height;
    const int type = rng.uniform(0, 2);
    plan.colour_type = type == 0 ? 2 : type == 1 ? 6 : 3;
    plan.palette_entries = 0;
    plan.transparency = false;
    if (plan.colour_type == 3) {
        // The palette size is drawn a second time only when the first draw does not settle on 16,
        // so the number of draws varies.
        plan.palette_entries = rng.chance(0.5) ? 16 : pick_int(rng, kSpritePaletteSizes);
        plan.transparency = rng.chance(0.5);
    }
}

// A piece of the ordinary mix: mostly full-screen backgrounds and characters.
PiecePlan plan_ordinary(uint64_t seed, const SampleImageOptions& options) {
    // The order of draws here fixes the plan: kind first, then its size or palette, then
    // interlacing, complementing and detail.
    Rng rng(seed);
    PiecePlan plan;
    plan.seed = seed;
    const int32_t w = options.screen_width, h = options.screen_height;
    // The limits are cumulative: 56 percent backgrounds, 26 characters, 8 palette scenes, 5
    // palette sprites and 5 small pictures.
    const double r = rng.unit();
    if (r < 0.56) {
        plan.kind = SampleKind::background;
        plan.width = w, plan.height = h, plan.colour_type = 2;
    } else if (r < 0.82) {
        plan.kind = SampleKind::character;
        const double shape = rng.unit();
        // Full width for 45 percent of the characters, half width for 35 and seven tenths for the
        // rest.
        plan.width = shape < 0.45 ? w : shape < 0.8 ? w / 2 : w * 7 / 10;
        plan.height = h, plan.colour_type = 6;
    } else if (r < 0.90) {
        plan.kind = SampleKind::palette_scene;
        plan.width = w, plan.height = h, plan.colour_type = 3;
        plan.palette_entries = pick_int(rng, kPaletteSizes);
        plan.transparency = rng.chance(0.25);
    } else if (r < 0.95) {
        plan.kind = SampleKind::palette_sprite;
        plan.width = w / 2, plan.height = h, plan.colour_type = 3;
        plan.palette_entries = pick_int(rng, kSpritePaletteSizes);
        plan.transparency = true;
    } else {
        const Size size = kSmallSizes[static_cast<size_t>(
            rng.uniform(0, static_cast<int>(std::size(kSmallSizes)) - 1))];
        set_small(plan, rng, fit_screen(size, options));
    }
    // Needed for very small screens: half of a width of 1 is 0, which fit_screen raises back to 1.
    const Size fitted = fit_screen({plan.width, plan.height}, options);
    plan.width = fitted.width, plan.height = fitted.height;
    plan.interlaced = rng.chance(0.04);
    plan.complemented = rng.chance(0.33);
    const double busy = rng.unit();
    // Cumulative again: 22 percent have no grain, 44 have level 3, 24 level 4, 7 level 5 and 3
    // level 7.
    plan.detail = busy < 0.22 ? 0 : busy < 0.66 ? 3 : busy < 0.90 ? 4 : busy < 0.97 ? 5 : 7;
    return plan;
}

// A piece that must fit a fixed length: a small picture of any colour type; fit_single
// chooses its size and detail.
PiecePlan plan_for_length(uint64_t seed, const SampleImageOptions& options) {
    // Interlacing and complementing come from the ordinary plan. The rest is redrawn from a
    // separate stream, and the size of 1 x 1 only holds the place until fit_single tries real
    // ones.
    Rng rng(derive(seed, 50));
    PiecePlan plan = plan_ordinary(seed, options);
    set_small(plan, rng, {1, 1});
    plan.detail = 0;
    return plan;
}

// The sizes of the flat pictures of a mixed-cost archive.
constexpr Size kFlatSizes[] = {{160, 120}, {96, 96},  {64, 64}, {48, 48},
                               {32, 32},   {200, 48}, {17, 3}};

// Whether piece `number` of a mixed-cost archive is a noise picture: every noise_every-th one
// and the last.
bool is_noise_piece(size_t number, size_t count, const SampleImageOptions& options) {
    // Zero or a negative setting turns noise pieces off.
    const size_t every = static_cast<size_t>(std::max(options.noise_every, 0));
    // Counts from 1: with noise_every = 4, pieces 3, 7, 11 and so on are noise, and the last piece
    // is too wherever it falls.
    return every > 0 && ((number + 1) % every == 0 || number + 1 == count);
}

// Detail and seed are left as they are; the seed still decides the noise. The palette fields are
// cleared so that they agree with an RGB picture.
void make_noise(PiecePlan& plan, const SampleImageOptions& options) {
    plan.kind = SampleKind::noise;
    plan.width = options.screen_width, plan.height = options.screen_height;
    plan.colour_type = 2, plan.palette_entries = 0;
    plan.transparency = false, plan.interlaced = false;
}

// Replaces what the ordinary plan chose with a small picture without grain. The size comes from a
// stream of its own, so it does not depend on how many draws the first plan made.
void make_flat(PiecePlan& plan, const SampleImageOptions& options) {
    Rng rng(derive(plan.seed, 60));
    const Size size = kFlatSizes[static_cast<size_t>(
        rng.uniform(0, static_cast<int>(std::size(kFlatSizes)) - 1))];
    set_small(plan, rng, fit_screen(size, options));
    plan.detail = 0;
}

// The sizes a piece of fixed length chooses from, largest first.
constexpr Size kFittingSizes[] = {{800, 600}, {640, 480}, {560, 420}, {480, 360}, {400, 300},
                                  {330, 401}, {320, 240}, {240, 320}, {200, 150}, {160, 120},
                                  {120, 160}, {96, 96},   {64, 64},   {48, 48},   {32, 32},
                                  {24, 24},   {16, 16},   {8, 8},     {1, 1}};

// Variants every archive holds at least once, placed across its first stretch of ordinary
// pieces so that even a small archive shows the whole mix.
struct Variant {
    SampleKind kind;
    int32_t colour_type;
    Size size;  // 0 x 0: the kind's usual size
    bool transparency;
    bool interlaced;
};

constexpr Variant kVariants[] = {
    {SampleKind::background, 2, {0, 0}, false, true},
    {SampleKind::character, 6, {0, 0}, false, true},
    {SampleKind::palette_scene, 3, {0, 0}, false, false},
    {SampleKind::palette_scene, 3, {0, 0}, true, true},
    {SampleKind::palette_sprite, 3, {0, 0}, true, false},
    {SampleKind::small, 6, {1, 9}, false, false},
    {SampleKind::small, 2, {17, 3}, false, false},
    {SampleKind::small, 3, {1, 1}, false, false},
    {SampleKind::small, 6, {330, 401}, false, false},
    {SampleKind::small, 2, {781, 301}, false, true},
};

// Complementing alternates with the variant's number, so both forms occur. The size is cut to the
// screen afterwards, which can turn a large fixed size into a smaller one.
void apply_variant(PiecePlan& plan, const Variant& v, size_t number,
                   const SampleImageOptions& options) {
    Rng rng(derive(plan.seed, 77));
    plan.kind = v.kind;
    plan.colour_type = v.colour_type;
    plan.transparency = v.transparency;
    plan.interlaced = v.interlaced;
    plan.complemented = number % 2 == 1;
    Size size = v.size;
    // A width of 0 marks the usual size: the full screen, or half its width for a palette sprite.
    if (size.width == 0) {
        size = {options.screen_width, options.screen_height};
        if (v.kind == SampleKind::palette_sprite) size.width /= 2;
    }
    size = fit_screen(size, options);
    plan.width = size.width, plan.height = size.height;
    plan.palette_entries = 0;
    if (v.colour_type == 3)
        plan.palette_entries = v.kind == SampleKind::small ? 16 : pick_int(rng, kPaletteSizes);
}

// ---------------------------------------------------------------------------------------------
// Rendering and encoding one piece.

struct Picture {
    // Holds 3, 4 or 1 bytes per pixel according to the colour type.
    Canvas canvas;
    // Empty for RGB, RGBA and noise pictures.
    Palette palette;
};

// Noise is tested first; after that the colour type decides, not the kind. A small picture
// therefore goes to the background, character or palette renderer that matches its pixel format.
Picture render_picture(const PiecePlan& plan) {
    const int channels = plan.colour_type == 2 ? 3 : plan.colour_type == 6 ? 4 : 1;
    Picture picture{Canvas(plan.width, plan.height, channels), Palette{}};
    if (plan.kind == SampleKind::noise) {
        Grain grain(derive(plan.seed, 40));
        // Takes the top byte of each draw. Such data hardly compresses, so the stream is about as
        // long as the raw pixels.
        for (uint8_t& byte : picture.canvas.bytes) byte = static_cast<uint8_t>(grain.next() >> 24);
    } else if (plan.colour_type == 2) {
        render_background(picture.canvas, plan);
    } else if (plan.colour_type == 6) {
        render_character(picture.canvas, plan);
    } else {
        // The palette has its own stream, apart from those of the shapes, so the two can change
        // independently.
        Rng rng(derive(plan.seed, 30));
        picture.palette = make_palette(rng, plan);
        if (plan.kind == SampleKind::palette_sprite ||
            (plan.kind == SampleKind::small && plan.transparency))
            render_palette_sprite(picture.canvas, picture.palette, plan);
        else
            render_palette_scene(picture.canvas, picture.palette, plan);
    }
    return picture;
}

// Fast settings: the archive is made in seconds, and the filters keep gradients small.
constexpr int kCompressionLevel = 2;

// The PNG stream of the piece, signature included, without padding.
std::vector<uint8_t> encode_piece(const PiecePlan& plan) {
    // Depends on nothing but the plan, so it can run on any thread and be repeated: the same plan
    // gives the same stream.
    Picture picture = render_picture(plan);
    PngPicture png;
    png.width = plan.width;
    png.height = plan.height;
    // The number is cast without translation, so the enumerators of PngColour have to carry the
    // PNG colour type values.
    png.colour = static_cast<PngColour>(plan.colour_type);
    png.bit_depth = 8;
    // The buffers are moved out, so the picture must not be used after these lines.
    png.samples = std::move(picture.canvas.bytes);
    png.palette = std::move(picture.palette.rgb);
    png.palette_alpha = std::move(picture.palette.alpha);
    PngOptions options;
    options.interlaced = plan.interlaced;
    options.compression_level = kCompressionLevel;
    options.filters = true;
    return encode_png(png, options);
}

// Length of a stream once its signature is dropped.
uint64_t piece_length(const std::vector<uint8_t>& stream) {
    // A stream no longer than the signature counts as 0, which make_sample_archive and fit_single
    // treat as a failed encoding.
    return stream.size() >= sizeof(kPngSignature) ? stream.size() - sizeof(kPngSignature) : 0;
}

// ---------------------------------------------------------------------------------------------
// Laying the pieces out.

// Runs fn(i) for i in [0, count) on up to `threads` threads (0: one per core). Each call
// writes only its own slot, so the results do not depend on the number of threads.
template <typename Fn>
void parallel_for(size_t count, int32_t threads, Fn fn) {
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    size_t workers = threads > 0 ? static_cast<size_t>(threads)
                                 : std::max<size_t>(std::thread::hardware_concurrency(), 1);
    // No more threads than items. With a count of 0 the plain loop is taken and nothing runs.
    workers = std::min(workers, count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    // Threads fetch the next number when they are done with the last, so a few slow pieces do not
    // hold up a fixed share of the work. The increment is atomic, so no index is handed out twice.
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (size_t t = 0; t < workers; ++t)
        pool.emplace_back([&] {
            // All threads call the same fn object, which must therefore allow calls at the same
            // time.
            for (size_t i = next++; i < count; i = next++) fn(i);
        });
    // Waits for the threads before the counter and fn go out of scope; after it the caller can
    // read the results.
    for (std::thread& thread : pool) thread.join();
}

// A run of pieces from one fixed start up to the next (bounded) or to the end (open).
struct Stretch {
    int32_t first = 0;
    int32_t count = 0;
    uint64_t start = 0;
    // Meaningful only when bounded is true; an open stretch leaves it at 0.
    uint64_t end = 0;
    bool bounded = false;
};

constexpr uint64_t kPadShare = 32768;  // padding is spread in shares of about this size
constexpr size_t kShrinkBatch = 16;    // pieces that lose detail together when a stretch overflows

// Returns an empty string when the options can be used, otherwise the reason they cannot.
std::string check_options(const SampleImageOptions& o) {
    if (o.piece_count < 1) return "no pieces";
    if (o.screen_width < 1 || o.screen_height < 1) return "empty screen size";
    if (o.fixed_starts.empty() || o.fixed_starts[0].piece != 0 || o.fixed_starts[0].offset != 0)
        return "piece 0 must start at offset 0";
    for (size_t i = 1; i < o.fixed_starts.size(); ++i) {
        const SampleStart& a = o.fixed_starts[i - 1];
        const SampleStart& b = o.fixed_starts[i];
        // Strictly increasing starts guarantee that each stretch has at least one piece and each
        // bounded one some room, so later code can subtract them without checking.
        if (b.piece <= a.piece || b.offset <= a.offset || b.piece >= o.piece_count)
            return "fixed starts must increase and name existing pieces";
    }
    return {};
}

// Expects options that passed check_options. Together the stretches cover each piece exactly once.
// Starts {5, 141119} and {533, 99831937} make a bounded stretch of 528 pieces with 99690818 bytes
// to fill.
std::vector<Stretch> make_stretches(const SampleImageOptions& o) {
    std::vector<Stretch> stretches;
    for (size_t i = 0; i < o.fixed_starts.size(); ++i) {
        Stretch s;
        s.first = o.fixed_starts[i].piece;
        s.start = o.fixed_starts[i].offset;
        if (i + 1 < o.fixed_starts.size()) {
            s.count = o.fixed_starts[i + 1].piece - s.first;
            s.end = o.fixed_starts[i + 1].offset;
            s.bounded = true;
        } else {
            s.count = o.piece_count - s.first;
        }
        stretches.push_back(s);
    }
    return stretches;
}

// Four lists of the same length, indexed by piece number. They are sized once before any thread
// runs and must not be resized while threads encode.
struct Layout {
    std::vector<PiecePlan> plans;
    std::vector<std::vector<uint8_t>> streams;  // PNG streams with signature, unpadded
    std::vector<uint64_t> natural;              // piece length without padding
    std::vector<uint32_t> pad;                  // padding chunk length, overhead included

    // Has to be called after a plan changes, or stream and length describe the old picture. Calls
    // for different pieces touch different elements and may run at the same time.
    void encode(size_t i) {
        streams[i] = encode_piece(plans[i]);
        natural[i] = piece_length(streams[i]);
    }
};

// Chooses the picture that best fills a lone piece of fixed length while leaving room for its
// padding chunk. Among the largest sizes that fit at all (at no detail), each gets the most
// detail that still fits, and the longest stream wins; a close fill ends the search early.
bool fit_single(Layout& layout, size_t i, uint64_t length, const SampleImageOptions& options) {
    PiecePlan& plan = layout.plans[i];
    const int channels = plan.colour_type == 2 ? 3 : plan.colour_type == 6 ? 4 : 1;
    // Room for the picture once the padding chunk's overhead is set aside. A length too short even
    // for that gives 0, and then nothing fits.
    const uint64_t room = length >= kChunkOverhead ? length - kChunkOverhead : 0;
    // Encodes the piece as it is currently planned, so each call overwrites its stream and length.
    // The stream left behind belongs to the last attempt, not to the best one.
    auto fits = [&] {
        layout.encode(i);
        return layout.natural[i] > 0 && layout.natural[i] <= room;
    };
    PiecePlan best = plan;
    uint64_t best_length = 0;
    int sizes_tried = 0;
    for (const Size& candidate : kFittingSizes) {
        // The test below compares raw bytes with 16 times the length. For an RGB piece of 3550
        // bytes the limit is 56800: 160 x 120 needs 57600 and is skipped, 96 x 96 needs 27648 and
        // is tried. A size of 1 x 1 is never skipped.
        const Size size = fit_screen(candidate, options);
        // Skip sizes whose raw pixels could not possibly compress into the room.
        if (static_cast<uint64_t>(size.width) * size.height * channels > 16 * length &&
            size.width * size.height > 1)
            continue;
        plan.width = size.width, plan.height = size.height, plan.detail = 0;
        if (!fits()) continue;
        uint64_t fitted = layout.natural[i];
        PiecePlan chosen = plan;
        // The stream grows with the detail: a binary search finds the most that fits.
        int32_t lo = 1, hi = kMaxDetail;
        // Starts with level 4 of 1..8 and needs at most four encodings per size. Level 0 is
        // already known to fit and is kept if nothing higher does.
        while (lo <= hi) {
            plan.detail = (lo + hi) / 2;
            if (fits()) {
                fitted = layout.natural[i], chosen = plan;
                lo = plan.detail + 1;
            } else {
                hi = plan.detail - 1;
            }
        }
        // Only a strictly longer stream replaces the best, so on a tie the size tried earlier
        // stays.
        if (fitted > best_length) best_length = fitted, best = chosen;
        // Stops at 85 percent of the room, or after the fourth size that fits; sizes that were
        // skipped or too long do not count towards the four.
        if (best_length * 100 >= room * 85 || ++sizes_tried == 4) break;
    }
    // No candidate fitted. The plan is then left at the last one tried, and the caller gives up on
    // the archive.
    if (best_length == 0) return false;
    plan = best;
    // Made again because the stored stream comes from the last attempt, which may not be the
    // chosen one.
    layout.encode(i);
    // At least kChunkOverhead, since the picture was held to length minus that overhead; a padding
    // chunk therefore always has space for its frame.
    layout.pad[i] = static_cast<uint32_t>(length - layout.natural[i]);
    return true;
}

// Makes the pieces of a bounded stretch fill it exactly: takes detail from the largest pieces
// while they overflow, then spreads the rest as padding over evenly spaced pieces, the last
// piece always among them.
bool fit_stretch(Layout& layout, const Stretch& s, int32_t threads) {
    const size_t first = static_cast<size_t>(s.first), count = static_cast<size_t>(s.count);
    const uint64_t room = s.end - s.start;
    auto total = [&] {
        uint64_t sum = 0;
        for (size_t i = first; i < first + count; ++i) sum += layout.natural[i];
        return sum;
    };
    uint64_t used = total();
    // Asks for space for one padding chunk beyond the pictures, because the remainder is filled by
    // padding and a chunk cannot be smaller than its overhead.
    while (used + kChunkOverhead > room) {
        // The largest pieces that can still lose detail, a fixed number per round (so the
        // choice does not depend on the number of threads), made again together.
        std::vector<size_t> order;
        for (size_t i = first; i < first + count; ++i)
            if (layout.plans[i].detail > 0) order.push_back(i);
        // The pieces have no detail left to give, so the stretch cannot be made to fit. Each round
        // lowers at least one piece, so the loop always ends here or by fitting.
        if (order.empty()) return false;
        const size_t batch = std::min<size_t>(order.size(), kShrinkBatch);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(batch),
                          order.end(), [&](size_t a, size_t b) {
                              // Longest first, with the piece number settling ties, so the
                              // selection is the same on each run.
                              return layout.natural[a] != layout.natural[b]
                                         ? layout.natural[a] > layout.natural[b]
                                         : a < b;
                          });
        order.resize(batch);
        // Lowered before the threads start; they only read the order and encode separate pieces.
        for (size_t i : order) --layout.plans[i].detail;
        parallel_for(batch, threads, [&](size_t k) { layout.encode(order[k]); });
        used = total();
    }
    const uint64_t spare = room - used;
    // With 100000 bytes to spare there are 3 shares of 33333, and the last piece takes the odd
    // byte as well, 33334. More than one share occurs only from 65536 bytes up, so a share is
    // never smaller than a chunk's overhead.
    const uint64_t shares = std::clamp<uint64_t>(spare / kPadShare, 1, count);
    const uint64_t share = spare / shares;
    for (uint64_t k = 0; k < shares; ++k) {
        // Counts back from the last piece in even steps: for 10 pieces and 3 shares, the pieces 0,
        // 3 and 6 places before the last. There are at most as many shares as pieces, so no piece
        // is chosen twice.
        const size_t i = first + count - 1 - static_cast<size_t>(k * count / shares);
        layout.pad[i] = static_cast<uint32_t>(k == 0 ? spare - share * (shares - 1) : share);
    }
    return true;
}

// Takes the plan as it stands after fitting, so the recorded size is the one really encoded. The
// length includes the padding.
SamplePiece describe(const PiecePlan& plan, uint64_t start, uint64_t length, uint32_t pad) {
    SamplePiece piece;
    piece.start = start;
    piece.length = length;
    piece.kind = plan.kind;
    piece.width = plan.width;
    piece.height = plan.height;
    piece.colour_type = plan.colour_type;
    piece.palette_entries = plan.palette_entries;
    piece.transparency = plan.transparency;
    piece.interlaced = plan.interlaced;
    piece.complemented = plan.complemented;
    piece.pad_length = pad;
    return piece;
}

}  // namespace

SampleImageOptions game_image_options() {
    SampleImageOptions o;
    o.piece_count = 537;
    // Pieces 0 to 4 and 533 to 535 stand alone between two starts and are fitted singly. Pieces 5
    // to 532 form one long stretch, the first with space for the variants, and piece 536 is open
    // at the end.
    o.fixed_starts = {{0, 0},           {1, 3550},       {2, 9216},       {3, 10319},
                      {4, 14165},       {5, 141119},     {533, 99831937}, {534, 99982987},
                      {535, 100032056}, {536, 100118866}};
    return o;
}

SampleImageOptions small_image_options() {
    SampleImageOptions o;
    o.piece_count = 24;
    o.screen_width = 200;
    o.screen_height = 150;
    // Pieces 3 to 19 share 389681 bytes; at 17 pieces the stretch is just long enough to hold the
    // ten variants side by side, from piece 3 to 12. Pieces 22 and 23 are open.
    o.fixed_starts = {{0, 0},       {1, 3550},    {2, 9216},   {3, 10319},
                      {20, 400000}, {21, 430000}, {22, 436000}};
    return o;
}

SampleImageOptions mixed_cost_image_options() {
    SampleImageOptions o;
    o.piece_count = 537;
    // A single open stretch, so no piece is fitted or padded.
    o.fixed_starts = {{0, 0}};
    // With 537 pieces this makes 135 noise pictures: 134 at each fourth place, and the last piece.
    o.noise_every = 4;
    o.flat_rest = true;
    return o;
}

// On failure the result carries an error text and may already hold some bytes and pieces, so
// callers should look at ok before using it.
SampleArchive make_sample_archive(const SampleImageOptions& options, uint32_t seed) {
    SampleArchive archive;
    archive.error = check_options(options);
    if (!archive.error.empty()) return archive;
    const std::vector<Stretch> stretches = make_stretches(options);
    const size_t n = static_cast<size_t>(options.piece_count);

    Layout layout;
    layout.plans.resize(n);
    layout.streams.resize(n);
    layout.natural.assign(n, 0);
    layout.pad.assign(n, 0);
    // Each piece seed is derived from this base and the piece number, so a plan's starting point
    // does not depend on the other pieces.
    const uint64_t base = derive(0x6D6F7276696B0000ull, seed);
    bool variants_placed = false;
    for (const Stretch& s : stretches) {
        for (int32_t k = 0; k < s.count; ++k) {
            const size_t i = static_cast<size_t>(s.first + k);
            const uint64_t piece_seed = derive(base, i);
            // The steps of this loop override one another in order: first the plan, then the flat
            // form, then the variants, then noise. A variant that falls on a noise place is
            // replaced by it.
            layout.plans[i] = s.bounded && s.count == 1 ? plan_for_length(piece_seed, options)
                                                        : plan_ordinary(piece_seed, options);
            if (options.flat_rest && !(s.bounded && s.count == 1))
                make_flat(layout.plans[i], options);
        }
        // More pieces than variants gives a spacing of at least 1 and keeps the last place inside
        // the stretch. For 528 pieces the spacing is 52 and the variants sit at 26, 78 and so on
        // up to 494.
        if (!variants_placed && s.count > static_cast<int32_t>(std::size(kVariants))) {
            const size_t spacing = static_cast<size_t>(s.count) / std::size(kVariants);
            for (size_t v = 0; v < std::size(kVariants); ++v)
                apply_variant(
                    layout.plans[static_cast<size_t>(s.first) + v * spacing + spacing / 2],
                    kVariants[v], v, options);
            variants_placed = true;
        }
        // A lone piece of fixed length keeps its plan, because fit_single must be free to vary its
        // size and detail, and noise ignores the detail.
        if (s.bounded && s.count == 1) continue;
        for (int32_t k = 0; k < s.count; ++k) {
            const size_t i = static_cast<size_t>(s.first + k);
            if (is_noise_piece(i, n, options)) make_noise(layout.plans[i], options);
        }
    }
    // The first piece is stored plain and the second complemented, whatever the draw.
    layout.plans[0].complemented = false;
    if (n > 1) layout.plans[1].complemented = true;

    // Encodes each piece once at its planned detail; the fitting steps start from these lengths
    // and encode again only what they change.
    parallel_for(n, options.threads, [&](size_t i) { layout.encode(i); });
    for (size_t i = 0; i < n; ++i) {
        // Checked after the threads have finished, so the lowest failing piece is reported
        // whatever order they ran in.
        if (layout.natural[i] == 0) {
            archive.error = "piece " + std::to_string(i) + " could not be encoded";
            return archive;
        }
    }

    // Lone pieces of fixed length are fitted side by side, then the longer stretches in turn.
    std::vector<char> fitted(stretches.size(), 1);
    // The flags are chars and not a vector<bool>, whose packed bits could not be written by
    // several threads at once. They start at 1, so open stretches count as fitted.
    parallel_for(stretches.size(), options.threads, [&](size_t k) {
        const Stretch& s = stretches[k];
        if (s.bounded && s.count == 1)
            fitted[k] = fit_single(layout, static_cast<size_t>(s.first), s.end - s.start, options);
    });
    for (size_t k = 0; k < stretches.size(); ++k) {
        const Stretch& s = stretches[k];
        // Run one after another because fit_stretch starts threads of its own.
        if (s.bounded && s.count > 1) fitted[k] = fit_stretch(layout, s, options.threads);
        if (!fitted[k]) {
            archive.error = "pieces " + std::to_string(s.first) + " to " +
                            std::to_string(s.first + s.count - 1) + " do not fit their room";
            return archive;
        }
    }

    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) total += layout.natural[i] + layout.pad[i];
    archive.bytes.reserve(total);
    for (size_t i = 0; i < n; ++i) {
        std::vector<uint8_t>& stream = layout.streams[i];
        // Pieces without padding keep their stream untouched. The target is the natural length
        // plus the padding, with the signature still counted on both sides.
        if (layout.pad[i] > 0 && !pad_png_to(stream, stream.size() + layout.pad[i])) {
            archive.error = "piece " + std::to_string(i) + " could not be padded";
            return archive;
        }
        const std::vector<uint8_t> piece = png_as_piece(stream, layout.plans[i].complemented);
        // Swapping with an empty vector releases the memory, which clear() would not do, so the
        // streams shrink away as the archive grows.
        std::vector<uint8_t>().swap(stream);
        // Recorded before the bytes are appended, since the current size of the archive is the
        // start of this piece.
        archive.pieces.push_back(
            describe(layout.plans[i], archive.bytes.size(), piece.size(), layout.pad[i]));
        archive.bytes.insert(archive.bytes.end(), piece.begin(), piece.end());
    }
    for (const SampleStart& fixed : options.fixed_starts) {
        // Confirms on the finished archive that fitting and padding added up; any wrong length
        // earlier on would shift the starts behind it.
        if (archive.pieces[static_cast<size_t>(fixed.piece)].start != fixed.offset) {
            archive.error = "piece " + std::to_string(fixed.piece) + " missed its start";
            return archive;
        }
    }
    // The only place that reports success, after all checks have passed.
    archive.ok = true;
    return archive;
}

bool write_sample_images(const std::string& path, uint32_t seed,
                         const SampleImageOptions& options) {
    const SampleArchive archive = make_sample_archive(options, seed);
    // The archive is complete in memory before the file is created, so a failed build leaves an
    // existing file as it was.
    if (!archive.ok) return false;
    std::optional<OutputFile> file = create_for_write(path);
    if (!file) return false;
    write_bytes(*file, archive.bytes);
    return close_file(*file);
}

bool write_sample_images(const std::string& path, uint32_t seed) {
    return write_sample_images(path, seed, game_image_options());
}

}  // namespace morvick
