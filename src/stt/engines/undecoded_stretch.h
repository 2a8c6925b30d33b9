#pragma once

// The sentence a transcript holds where a stretch of the recording could not be decoded, so that
// the person reads, at that place, that words are missing there instead of finding them gone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace wim_dax::stt::engines {

inline constexpr std::string_view kUndecodedOpening =
    "The recording could not be transcribed from ";

// "1:05" or "1:02:05", from hundredths of a second.
inline std::string clock_of(int64_t centiseconds) {
    const int64_t seconds = centiseconds / 100;
    if (seconds >= 3600) {
        return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// "The recording could not be transcribed from 10:32 to 11:02."
inline std::string undecoded_stretch_sentence(int64_t from_centiseconds, int64_t to_centiseconds) {
    return fmt::format("{}{} to {}.", kUndecodedOpening, clock_of(from_centiseconds),
                       clock_of(to_centiseconds));
}

// How many of those sentences `text` holds.
inline std::size_t undecoded_stretches(std::string_view text) {
    std::size_t count = 0;
    for (auto at = text.find(kUndecodedOpening); at != std::string_view::npos;
         at = text.find(kUndecodedOpening, at + kUndecodedOpening.size())) {
        ++count;
    }
    return count;
}

}  // namespace wim_dax::stt::engines
