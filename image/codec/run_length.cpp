#include "image/codec/record_coders.h"

namespace morvick {

// Type 1: literal runs of 1..128 bytes and repeat runs of 3..128 equal bytes, then an end
// code. An open literal run's count byte is reserved when it opens and filled in when it
// closes.
CompressedRecord compress_run_length(const ReducedImage& image, std::span<uint8_t> output) {
    RecordWriter writer(output);
    write_short_header(image, writer);
    const uint8_t* px = image.pixels;
    const int64_t n = unit_count(image);

    bool literal_open = false;
    size_t count_at = 0;
    int64_t literal_count = 0;
    auto close_literals = [&] {
        if (!literal_open) return;
        writer.set_at(count_at, literal_run_code(literal_count));
        literal_open = false;
    };

    int64_t p = 0;
    while (p < n) {
        // Past the buffer with no count byte left to fill inside it: nothing later reaches
        // the stored record.
        if (writer.past_buffer() && (!literal_open || count_at >= kOverLimitLength)) break;
        if (n - p >= kRepeatRunMin && px[p] == px[p + 1] && px[p] == px[p + 2]) {
            close_literals();
            const uint8_t value = px[p];
            int64_t count = 0;
            while (p < n && px[p] == value) {
                if (count == kRepeatRunMax) {
                    writer.put(repeat_run_code(kRepeatRunMax));
                    writer.put(value);
                    count = 0;
                }
                ++count;
                ++p;
            }
            if (count >= kRepeatRunMin) {
                writer.put(repeat_run_code(count));
                writer.put(value);
                continue;
            }
            // One or two left over after a full run: they are followed by a different byte
            // or the end, so they are literals.
            p -= count;
        }
        if (literal_open && literal_count == kRunLengthLiteralMax) close_literals();
        if (!literal_open) {
            literal_open = true;
            count_at = writer.reserve();
            literal_count = 0;
        }
        writer.put(px[p]);
        ++literal_count;
        ++p;
    }
    close_literals();
    writer.put(kRunLengthEnd);
    return finish_record(writer, true);
}

}  // namespace morvick
