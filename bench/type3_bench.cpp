// Speed of the row-fitted LZ coder (type 3) against the plain step-by-step coder, on
// synthetic pictures at both screen sizes and all three pixel formats, with a check that both
// write the same bytes. Exits with 1 when any record differs.
//
//   morvick-bench-type3 [seconds per measurement, default 0.3]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/compress_image.h"
#include "tests/image/compress_reference.h"

namespace {

using morvick::CompressedRecord;
using morvick::kRecordBufferSize;
using morvick::ReducedImage;
using morvick::reference::Content;
using morvick::reference::TestPicture;
using Clock = std::chrono::steady_clock;

// Seconds per call of f, repeated until the measurement takes at least `budget` seconds.
template <typename F>
double seconds_per_call(F&& f, double budget) {
    int calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < budget);
    return elapsed / calls;
}

}  // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 0.3;
    const Content contents[] = {Content::scene, Content::gradient, Content::sprite, Content::flat,
                                Content::noise};
    const char* depth_names[] = {"grey4", "indexed8", "rgb565"};
    std::vector<uint8_t> buffer(kRecordBufferSize);
    bool all_identical = true;
    double typical_fast[2] = {0, 0};
    int typical_count[2] = {0, 0};

    std::printf("%-9s %-9s %-8s %9s %11s %11s %8s %9s %s\n", "content", "depth", "size", "record",
                "plain ms", "fast ms", "speedup", "fast MB/s", "bytes");
    for (int high = 0; high < 2; ++high) {
        for (Content content : contents) {
            for (int depth = 0; depth < 3; ++depth) {
                const int w = high ? 320 : 160;
                const int h = high ? 240 : 120;
                const TestPicture picture = morvick::reference::make_picture(
                    content, depth, w, h, 1000 + 10 * depth + static_cast<int>(content), high);
                const ReducedImage image = picture.image();

                CompressedRecord fast{};
                const double fast_s = seconds_per_call(
                    [&] { fast = morvick::compress_image(image, buffer); }, budget);
                morvick::reference::Expected plain;
                const double plain_s = seconds_per_call(
                    [&] { plain = morvick::reference::expected_record(image); }, budget / 3);

                const bool identical =
                    fast.over_limit == plain.over_limit &&
                    static_cast<size_t>(fast.length) == plain.bytes.size() &&
                    std::equal(plain.bytes.begin(), plain.bytes.end(), buffer.begin());
                all_identical = all_identical && identical;
                if (content != Content::noise) {
                    typical_fast[high] += fast_s;
                    ++typical_count[high];
                }
                std::printf("%-9s %-9s %3dx%-4d %8d%s %11.3f %11.4f %7.1fx %9.1f %s\n",
                            morvick::reference::content_name(content), depth_names[depth], w, h,
                            fast.length, fast.over_limit ? "+" : " ", plain_s * 1e3, fast_s * 1e3,
                            plain_s / fast_s,
                            static_cast<double>(picture.pixels.size()) / fast_s / 1e6,
                            identical ? "identical" : "DIFFERENT");
            }
        }
    }
    std::printf(
        "\nfast coder, mean over the non-noise pictures: 160x120 %.4f ms, 320x240 %.4f ms\n",
        typical_fast[0] / typical_count[0] * 1e3, typical_fast[1] / typical_count[1] * 1e3);
    std::printf("record length + : over the limit, cut to %d bytes\n", morvick::kOverLimitLength);
    std::printf("%s\n", all_identical ? "all records identical" : "RECORDS DIFFER");
    return all_identical ? 0 : 1;
}
