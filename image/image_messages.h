#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "image/piece_starts.h"

namespace morvick {

// Every text the image conversion shows, built here and nowhere else (the record coder's
// own over-limit box keeps its text beside the coder).

inline constexpr std::string_view kImagesOpenFailedText = "res.mipが開けませんでした";
inline constexpr std::string_view kImagesWriteFailedText = "qrv_res.pdbの作成に失敗しました";
inline constexpr std::string_view kTooManyRecordsText =
    "画像が65535枚を超えるためqrv_res.pdbを作成できません";
inline constexpr std::string_view kImagesOutputStatus = "output PDB";

// Why the archive's pieces could not be found; empty for none.
std::string piece_walk_error_text(const PieceStarts& pieces);

// Picture i could not be decoded: its record is a stand-in, and the conversion goes on.
std::string damaged_picture_text(size_t i);

// The status line while picture i is converted, and what it counts in words.
std::string picture_status_text(size_t i);
inline constexpr std::string_view kPicturePieceKind = "picture";

}  // namespace morvick
