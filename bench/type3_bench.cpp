// Speed of the row-fitted LZ coder (type 3) against the plain step-by-step coder, on
// synthetic pictures at both screen sizes and all three pixel formats, with a check that both
// write the same bytes. Exits with 1 when any record differs.
//
//   morvick-bench-type3 [seconds per measurement of the fast coder, default 0.5]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/codec/compress_image.h"
#include "support/reference/compress_reference.h"

namespace {

using morvick::CompressedRecord;
using morvick::kRecordBufferSize;
using morvick::ReducedImage;
using morvick::reference::Content;
using morvick::reference::TestPicture;
using Clock = std::chrono::steady_clock;

struct Timing {
    double best = 0;    // seconds per call, fastest batch
    double median = 0;  // seconds per call, median batch
};

// Seconds per call of f over batches of calls, each batch lasting at least budget / 15
// seconds: the fastest batch shows the coder on a quiet machine, the median what a loaded
// one gives.
template <typename F>
Timing time_calls(F&& f, double budget) {
    constexpr int kBatches = 15;
    std::vector<double> per_call;
    for (int b = 0; b < kBatches; ++b) {
        int calls = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            f();
            ++calls;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < budget / kBatches);
        per_call.push_back(elapsed / calls);
    }
    std::sort(per_call.begin(), per_call.end());
    return {per_call.front(), per_call[per_call.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const double budget = argc > 1 ? std::atof(argv[1]) : 0.5;
    const Content contents[] = {Content::scene, Content::gradient, Content::sprite, Content::flat,
                                Content::noise};
    const char* depth_names[] = {"grey4", "indexed8", "rgb565"};
    std::vector<uint8_t> buffer(kRecordBufferSize);
    bool all_identical = true;
    double typical_fast[2] = {0, 0};
    int typical_count[2] = {0, 0};

    std::printf("%-9s %-9s %-8s %9s %10s %10s %10s %8s %9s %s\n", "content", "depth", "size",
                "record", "plain ms", "fast ms", "(median)", "speedup", "fast MB/s", "bytes");
    for (int high = 0; high < 2; ++high) {
        for (Content content : contents) {
            for (int depth = 0; depth < 3; ++depth) {
                const int w = high ? 320 : 160;
                const int h = high ? 240 : 120;
                const TestPicture picture = morvick::reference::make_picture(
                    content, depth, w, h, 1000 + 10 * depth + static_cast<int>(content), high);
                const ReducedImage image = picture.image();

                CompressedRecord fast{};
                const Timing fast_t =
                    time_calls([&] { fast = morvick::compress_image(image, buffer); }, budget);
                morvick::reference::Expected plain;
                const Timing plain_t = time_calls(
                    [&] { plain = morvick::reference::expected_record(image); }, budget / 2);

                const bool identical =
                    fast.over_limit == plain.over_limit &&
                    static_cast<size_t>(fast.length) == plain.bytes.size() &&
                    std::equal(plain.bytes.begin(), plain.bytes.end(), buffer.begin());
                all_identical = all_identical && identical;
                if (content != Content::noise) {
                    typical_fast[high] += fast_t.best;
                    ++typical_count[high];
                }
                std::printf("%-9s %-9s %3dx%-4d %8d%s %10.3f %10.4f %10.4f %7.0fx %9.1f %s\n",
                            morvick::reference::content_name(content), depth_names[depth], w, h,
                            fast.length, fast.over_limit ? "+" : " ", plain_t.best * 1e3,
                            fast_t.best * 1e3, fast_t.median * 1e3, plain_t.best / fast_t.best,
                            static_cast<double>(picture.pixels.size()) / fast_t.best / 1e6,
                            identical ? "identical" : "DIFFERENT");
            }
        }
    }
    std::printf(
        "\nms per picture: fastest batch (the fast coder's median batch in brackets); MB/s of\n"
        "the picture's bytes; record + : over the limit, cut to %d bytes.\n"
        "Fast coder, mean over the pictures other than noise: 160x120 %.4f ms, 320x240 %.4f ms\n",
        morvick::kOverLimitLength, typical_fast[0] / typical_count[0] * 1e3,
        typical_fast[1] / typical_count[1] * 1e3);
    std::printf("%s\n", all_identical ? "all records identical" : "RECORDS DIFFER");
    return all_identical ? 0 : 1;
}
