#pragma once

// A held dictation file as the program keeps one, with a recording of `pcm_bytes` bytes: written
// a piece at a time, so that making it costs the test little memory of its own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/base64.h"

namespace wim_dax::test {

inline constexpr std::string_view kLargeHeldText = "the long held dictation";

inline constexpr std::size_t kLargeHeldPiece = 3 << 20;  // whole base64 groups: pieces join

// The samples repeated through the recording, piece after piece.
inline std::string large_held_piece() {
    std::string pcm(kLargeHeldPiece, '\0');
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const auto value =
            static_cast<std::int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
        pcm[i] = static_cast<char>(value & 0xFF);
        pcm[i + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
    return pcm;
}

inline void write_large_held_dictation(const std::filesystem::path& file, std::uint64_t pcm_bytes) {
    const std::string pcm = large_held_piece();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << R"({"entry":{"transcription_text":")" << kLargeHeldText
        << R"(","dictionary_hits":[],"timestamp":1714000000},"recording":")";
    for (std::uint64_t left = pcm_bytes; left > 0;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kLargeHeldPiece));
        out << text::base64_encode(std::string_view(pcm).substr(0, size));
        left -= size;
    }
    out << R"("})";
}

}  // namespace wim_dax::test
