/*
 * Turns a piece walk's result or a picture number into display text, returned as an owned string
 * so that nothing points into the local buffers.
 */
#include "image/image_messages.h"

#include <cinttypes>
#include <cstdio>

namespace morvick {

std::string piece_walk_error_text(const PieceStarts& pieces) {
    switch (pieces.error) {
        case PieceWalkError::none:
            return {};
        case PieceWalkError::empty:
            return "res.mipに画像がありません";
        case PieceWalkError::not_a_picture:
            return "res.mipの先頭がPNGの画像になっていません";
        case PieceWalkError::read_failed: {
            char text[120];
            // With a 20-digit offset the UTF-8 text takes 69 bytes plus the terminator, so it is
            // not cut.
            std::snprintf(text, sizeof text, "res.mipの%" PRIu64 "バイト目が読めませんでした",
                          pieces.failed_at);
            return text;
        }
    }
    return {};
}

std::string damaged_picture_text(size_t i) {
    char text[96];
    std::snprintf(text, sizeof text, "res.mipの%03zu番の画像が壊れています", i);
    return text;
}

std::string picture_status_text(size_t i) {
    char text[24];
    // Pads to three digits without cutting longer numbers: 7 gives 007, 1234 stays 1234.
    std::snprintf(text, sizeof text, "%03zu", i);
    return text;
}

}  // namespace morvick
