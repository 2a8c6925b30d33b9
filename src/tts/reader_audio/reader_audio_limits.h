#pragma once

// The checks every Reader synthesis path makes before it queues anything: the playback rate,
// the length of one reading part and the size of a whole document.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::tts::reader_audio {

inline constexpr std::size_t kReaderMaxUnits = 20'000;
inline constexpr std::size_t kReaderMaxUnitChars = 8'000;
inline constexpr std::size_t kReaderMaxDocumentChars = 12'000'000;

// A rate that is not finite is refused; any other is held to 0.5 .. 2.0.
std::expected<std::optional<float>, std::string> clamp_reader_playback_rate(
    std::optional<float> rate);

// More than 8000 characters (Unicode scalar values, untrimmed) is refused.
std::expected<void, std::string> check_reader_part_length(std::string_view text);

// The unit count, then each unit's length and the running total; the first offence decides.
std::expected<void, std::string> check_reader_synthesis_limits(
    std::span<const std::string_view> texts);

}  // namespace wim_dax::tts::reader_audio
