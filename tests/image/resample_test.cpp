/*
 * Tests the area average that shrinks a plane of bytes by a step of 5 or 2.5, both in place on a
 * whole plane and fed one source row at a time. Small planes with hand-computed results pin down
 * truncation, shared pixels, edges and padding. A plain floating-point version then serves as the
 * reference for random planes of many sizes, and both ways of resampling have to match it byte for
 * byte. Marker values in the buffers make bytes that were never written visible.
 */
#include "image/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace morvick {
namespace {

// The area average computed the plain way: single-precision accumulators over the window's
// rows with fractional weights, then the columns, each sample multiplied by scale x scale and
// truncated; into a separate output buffer.
struct Reference {
    // The padded size, which is also the row stride of bytes; the samples proper may cover less of
    // it.
    PlaneSize size;
    std::vector<uint8_t> bytes;
};

// Sample n covers the stretch from n x k to (n + 1) x k, along both axes. Sample counts are
// rounded up, so a partly covered window still gives a sample; the output is then padded to a
// width divisible by 4 and an even height. For 781 x 301 at step 5 that is 157 x 61 samples in 160
// x 62.
Reference reference_resample(const std::vector<uint8_t>& source, int channels, int width,
                             int height, ResampleScale scale) {
    const float k = scale == ResampleScale::one_fifth ? 5.0f : 2.5f;
    const float s = 1.0f / k;
    const float factor = s * s;
    const int nx = static_cast<int>(std::ceil(width / k));
    const int ny = static_cast<int>(std::ceil(height / k));
    Reference out;
    out.size = {(nx + 3) / 4 * 4, (ny + 1) / 2 * 2};
    // The loops below write samples only, so this zero fill is what gives the padding its value.
    out.bytes.assign(static_cast<size_t>(out.size.width) * out.size.height * channels, 0);
    const int row_bytes = width * channels;
    // The last window may reach below the picture; such rows count as 0 while the divisor stays
    // the full window area.
    auto source_byte = [&](int row, int j) -> float {
        return row < height ? source[static_cast<size_t>(row) * row_bytes + j] : 0.0f;
    };
    // A window starts inside the picture and reaches at most 4 columns past its first one, so 4
    // spare columns suffice. They are never written and stay 0, which makes columns beyond the
    // right edge count as zero.
    std::vector<float> scratch(static_cast<size_t>(row_bytes + 4 * channels), 0.0f);
    for (int oy = 0; oy < ny; ++oy) {
        const float y = oy * k;
        const int fy = static_cast<int>(std::floor(y));
        const float fr = y - fy;
        for (int j = 0; j < row_bytes; ++j) {
            // The first row gets what is left of it after the fraction fr, and g holds the weight
            // still to hand out, so the weights add up to k. At step 2.5, output row 0 weighs rows
            // 0, 1, 2 by 1, 1, 1/2, and output row 1 starts at 2.5 and weighs rows 2, 3, 4 by 1/2,
            // 1, 1.
            float acc = (1.0f - fr) * source_byte(fy, j);
            float g = fr + k - 1.0f;
            int r = fy;
            while (g >= 1.0f) {
                acc += source_byte(++r, j);
                g -= 1.0f;
            }
            if (g > 0.0f) acc += g * source_byte(++r, j);
            scratch[static_cast<size_t>(j)] = acc;
        }
        for (int ox = 0; ox < nx; ++ox) {
            const float x = ox * k;
            const int fx = static_cast<int>(std::floor(x));
            const float fr_x = x - fx;
            for (int c = 0; c < channels; ++c) {
                auto entry = [&](int col) {
                    return scratch[static_cast<size_t>(col * channels + c)];
                };
                // The same weighting along the columns, applied to the row sums, so acc ends up as
                // the sum over a window of k x k.
                float acc = (1.0f - fr_x) * entry(fx);
                float h = fr_x + k - 1.0f;
                int col = fx;
                while (h >= 1.0f) {
                    acc += entry(++col);
                    h -= 1.0f;
                }
                if (h > 0.0f) acc += h * entry(++col);
                out.bytes[(static_cast<size_t>(oy) * out.size.width + ox) * channels + c] =
                    static_cast<uint8_t>(acc * factor);
            }
        }
    }
    return out;
}

// Runs resample_area in place on a buffer large enough for both the input and the output,
// and returns the output bytes.
std::vector<uint8_t> resample_copy(const std::vector<uint8_t>& source, int channels, int width,
                                   int height, ResampleScale scale, PlaneSize& size) {
    const PlaneSize output = resample_output(width, height, scale);
    const size_t out_bytes = static_cast<size_t>(output.width) * output.height * channels;
    // The output can be larger than the input: a 1 x 1 plane gives 4 x 2, 8 bytes. Bytes past the
    // source start as 0xEE, so padding left unwritten there shows up as a mismatch.
    std::vector<uint8_t> plane(std::max(source.size(), out_bytes), 0xEE);
    std::copy(source.begin(), source.end(), plane.begin());
    size = resample_area(plane.data(), channels, width, height, scale);
    // Drops the source bytes that remain behind a smaller output.
    plane.resize(out_bytes);
    return plane;
}

// The same through a RowResampler fed one source row at a time, into an output buffer of its
// own that starts filled with a marker, so that a byte it fails to write shows.
std::vector<uint8_t> resample_by_rows(const std::vector<uint8_t>& source, int channels, int width,
                                      int height, ResampleScale scale, PlaneSize& size) {
    const PlaneSize output = resample_output(width, height, scale);
    std::vector<uint8_t> target(static_cast<size_t>(output.width) * output.height * channels, 0xEE);
    // The sums start as garbage too, so a resampler that relied on the caller to clear them would
    // give wrong bytes.
    std::vector<uint16_t> sums(row_resampler_sums(width, channels), 0xBEEF);
    // The resampler gets target and sums only here, so both buffers have to outlive the calls up
    // to finish_rows.
    RowResampler rows =
        start_row_resampler(target.data(), sums.data(), channels, width, height, scale);
    const size_t row_bytes = static_cast<size_t>(width) * channels;
    for (int r = 0; r < height; ++r) add_source_row(rows, source.data() + r * row_bytes);
    size = finish_rows(rows);
    return target;
}

std::vector<uint8_t> filled(int width, int height, int channels, uint8_t value) {
    return std::vector<uint8_t>(static_cast<size_t>(width) * height * channels, value);
}

TEST(ResampleArea, SizesOfSamplesAndPaddedOutput) {
    struct Case {
        int width, height;
        PlaneSize samples5, output5, samples25, output25;
    };
    // The sizes cover exact division, rounding up and padding. For example, 17 columns at step 2.5
    // are 6.8 windows, so 7 samples padded to 8.
    const Case cases[] = {
        {800, 600, {160, 120}, {160, 120}, {320, 240}, {320, 240}},
        {640, 480, {128, 96}, {128, 96}, {256, 192}, {256, 192}},
        {799, 599, {160, 120}, {160, 120}, {320, 240}, {320, 240}},
        {781, 301, {157, 61}, {160, 62}, {313, 121}, {316, 122}},
        {330, 401, {66, 81}, {68, 82}, {132, 161}, {132, 162}},
        {17, 3, {4, 1}, {4, 2}, {7, 2}, {8, 2}},
        {1, 1, {1, 1}, {4, 2}, {1, 1}, {4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        auto same = [](PlaneSize a, PlaneSize b) {
            return a.width == b.width && a.height == b.height;
        };
        EXPECT_TRUE(
            same(resample_samples(c.width, c.height, ResampleScale::one_fifth), c.samples5));
        EXPECT_TRUE(same(resample_output(c.width, c.height, ResampleScale::one_fifth), c.output5));
        EXPECT_TRUE(
            same(resample_samples(c.width, c.height, ResampleScale::two_fifths), c.samples25));
        EXPECT_TRUE(
            same(resample_output(c.width, c.height, ResampleScale::two_fifths), c.output25));
    }
}

TEST(ResampleArea, WorkedWindowsTruncateTheWeightedMean) {
    PlaneSize size;
    // Step 5: 24 bytes 255 and one 0 sum to 6120; 6120 / 25 = 244.8 is stored as 244.
    std::vector<uint8_t> plane = filled(5, 5, 1, 255);
    plane[12] = 0;
    EXPECT_EQ(resample_copy(plane, 1, 5, 5, ResampleScale::one_fifth, size)[0], 244);

    // Step 2.5: bytes 100 with the quarter-weighted corner pixel (2, 2) at 0: 600 / 6.25 = 96.
    plane = filled(3, 3, 1, 100);
    // The corner pixel lies half inside the window both ways, so its weight is 1/4 and clearing it
    // takes 25 from the full sum of 625.
    plane[2 * 3 + 2] = 0;
    EXPECT_EQ(resample_copy(plane, 1, 3, 3, ResampleScale::two_fifths, size)[0], 96);

    // Step 2.5: source column 2 counts half for output columns 0 and 1:
    // 200 x 1/2 x (1 + 1 + 1/2) = 250, and 250 / 6.25 = 40 in both.
    plane = filled(5, 5, 1, 0);
    for (int r = 0; r < 5; ++r) plane[r * 5 + 2] = 200;
    const std::vector<uint8_t> out = resample_copy(plane, 1, 5, 5, ResampleScale::two_fifths, size);
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[1], 40);
}

TEST(ResampleArea, LastSampleCountsColumnsAndRowsBeyondThePictureAsZero) {
    PlaneSize size;
    // A 17-pixel-wide row band of 200: the last sample averages two columns of five.
    std::vector<uint8_t> out =
        resample_copy(filled(17, 5, 1, 200), 1, 17, 5, ResampleScale::one_fifth, size);
    EXPECT_EQ(size.width, 4);
    // Columns 15 and 16 fill two fifths of the last window: 200 x 2 / 5 = 80.
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)),
              (std::vector<uint8_t>{200, 200, 200, 80}));
    // The same along the height, in three channels: 5 wide, 7 high leaves two rows of five.
    out = resample_copy(filled(5, 7, 3, 200), 3, 5, 7, ResampleScale::one_fifth, size);
    EXPECT_EQ(out[0], 200);
    // First and third channel of the first pixel in output row 1, whose window holds only source
    // rows 5 and 6.
    EXPECT_EQ(out[size.width * 3], 80);
    EXPECT_EQ(out[size.width * 3 + 2], 80);
}

// 800 x 600 divides evenly by both steps, so no window crosses an edge and there is no padding:
// every output byte must equal the input value. At 255, a factor slightly too small would truncate
// to 254.
TEST(ResampleArea, UniformPlanesKeepTheirValueAtBothSteps) {
    for (const ResampleScale scale : {ResampleScale::one_fifth, ResampleScale::two_fifths}) {
        for (const int value : {0, 1, 127, 128, 254, 255}) {
            for (const int channels : {1, 3}) {
                SCOPED_TRACE(testing::Message() << "value " << value << ", channels " << channels);
                PlaneSize size;
                const std::vector<uint8_t> out =
                    resample_copy(filled(800, 600, channels, static_cast<uint8_t>(value)), channels,
                                  800, 600, scale, size);
                ASSERT_EQ(out.size(), static_cast<size_t>(size.width) * size.height * channels);
                EXPECT_EQ(out,
                          filled(size.width, size.height, channels, static_cast<uint8_t>(value)));
            }
        }
    }
}

TEST(ResampleArea, PaddingColumnsAndRowsAreZero) {
    for (const ResampleScale scale : {ResampleScale::one_fifth, ResampleScale::two_fifths}) {
        PlaneSize size;
        const std::vector<uint8_t> out =
            resample_copy(filled(781, 301, 3, 255), 3, 781, 301, scale, size);
        const PlaneSize samples = resample_samples(781, 301, scale);
        // Makes sure that this size has padding in both directions; otherwise the zero check would
        // test nothing.
        ASSERT_LT(samples.width, size.width);
        ASSERT_LT(samples.height, size.height);
        for (int r = 0; r < size.height; ++r) {
            for (int c = 0; c < size.width; ++c) {
                const uint8_t byte = out[(static_cast<size_t>(r) * size.width + c) * 3];
                if (r >= samples.height || c >= samples.width) {
                    ASSERT_EQ(byte, 0) << "row " << r << ", column " << c;
                } else if (r < samples.height - 1 && c < samples.width - 1) {
                    // The last sample row and column are left out, because their windows reach
                    // past the picture and average below 255: 781 columns leave one column for the
                    // last window at step 5.
                    ASSERT_EQ(byte, 255) << "row " << r << ", column " << c;
                }
            }
        }
    }
}

TEST(ResampleArea, InPlaceIntegerVersionMatchesTheFloatReference) {
    // The fixed seed repeats the same planes on every run. One generator serves all the loops, so
    // changing the sizes or their order changes the planes that follow.
    std::mt19937 random(20240611);
    // Sizes below one window, every remainder modulo 5, and some longer runs.
    const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 17, 23, 24, 41, 63, 160};
    for (const ResampleScale scale : {ResampleScale::one_fifth, ResampleScale::two_fifths}) {
        for (const int channels : {1, 3}) {
            for (const int width : sizes) {
                for (const int height : sizes) {
                    std::vector<uint8_t> source(static_cast<size_t>(width) * height * channels);
                    // Mostly random bytes; every third plane near the top of the range, where a
                    // factor below 1/k² would show.
                    const bool bright = (width + height) % 3 == 0;
                    for (uint8_t& byte : source)
                        byte = static_cast<uint8_t>(bright ? 250 + random() % 6 : random() % 256);
                    PlaneSize size;
                    const std::vector<uint8_t> got =
                        resample_copy(source, channels, width, height, scale, size);
                    const Reference expected =
                        reference_resample(source, channels, width, height, scale);
                    ASSERT_EQ(size.width, expected.size.width);
                    ASSERT_EQ(size.height, expected.size.height);
                    // The reference includes its zero padding, so this compares the padding as
                    // well as the samples.
                    ASSERT_EQ(got, expected.bytes)
                        << width << " x " << height << ", channels " << channels << ", step "
                        << (scale == ResampleScale::one_fifth ? "5" : "2.5");
                    PlaneSize by_rows_size;
                    ASSERT_EQ(
                        resample_by_rows(source, channels, width, height, scale, by_rows_size),
                        expected.bytes)
                        << "row at a time: " << width << " x " << height << ", channels "
                        << channels << ", step "
                        << (scale == ResampleScale::one_fifth ? "5" : "2.5");
                    ASSERT_EQ(by_rows_size.width, expected.size.width);
                    ASSERT_EQ(by_rows_size.height, expected.size.height);
                }
            }
        }
    }
}

TEST(ResampleArea, FullSizePictureMatchesTheReference) {
    std::mt19937 random(7);
    for (const ResampleScale scale : {ResampleScale::one_fifth, ResampleScale::two_fifths}) {
        // At this size both steps divide evenly, so here the interior windows are tested at full
        // scale, with no edges or padding.
        std::vector<uint8_t> source(800u * 600u * 3u);
        for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
        PlaneSize size;
        const std::vector<uint8_t> got = resample_copy(source, 3, 800, 600, scale, size);
        const Reference expected = reference_resample(source, 3, 800, 600, scale);
        EXPECT_EQ(got, expected.bytes);
        EXPECT_EQ(resample_by_rows(source, 3, 800, 600, scale, size), expected.bytes);
    }
}

TEST(ResampleArea, RowResamplerIgnoresRowsPastThePlaneAndEmptyPlanes) {
    // A row beyond the height changes nothing; a plane of no rows or no columns gives 0 x 0.
    const std::vector<uint8_t> source = filled(7, 6, 3, 200);
    PlaneSize size;
    const std::vector<uint8_t> expected =
        resample_by_rows(source, 3, 7, 6, ResampleScale::two_fifths, size);
    const PlaneSize output = resample_output(7, 6, ResampleScale::two_fifths);
    std::vector<uint8_t> target(static_cast<size_t>(output.width) * output.height * 3);
    std::vector<uint16_t> sums(row_resampler_sums(7, 3));
    RowResampler rows =
        start_row_resampler(target.data(), sums.data(), 3, 7, 6, ResampleScale::two_fifths);
    for (int r = 0; r < 6; ++r) add_source_row(rows, source.data() + r * 21);
    const std::vector<uint8_t> extra(21, 255);
    // The third output row starts at source row 5 and its window extends past the height of 6.
    // This seventh row would fall into it, so its 255s would change the result if they were
    // counted.
    add_source_row(rows, extra.data());
    finish_rows(rows);
    EXPECT_EQ(target, expected);

    uint8_t byte = 9;
    uint16_t sum = 0;
    // With a width of 0 there is nothing to write. The same byte serves as target and source row,
    // and its value 9 has to survive.
    RowResampler empty = start_row_resampler(&byte, &sum, 1, 0, 5, ResampleScale::one_fifth);
    add_source_row(empty, &byte);
    size = finish_rows(empty);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    EXPECT_EQ(byte, 9);
}

// The in-place version has to treat a width of 0 the same way: size 0 x 0 and the buffer
// untouched.
TEST(ResampleArea, EmptyPlaneGivesNoOutput) {
    uint8_t byte = 9;
    const PlaneSize size = resample_area(&byte, 1, 0, 5, ResampleScale::one_fifth);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    EXPECT_EQ(byte, 9);
}

}  // namespace
}  // namespace morvick
