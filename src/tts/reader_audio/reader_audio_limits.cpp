/*
 * Bounds what may be synthesized: playback speed, length of a part, and number and total length of
 * parts. Lengths are counted in decoded characters rather than bytes, and a value equal to its
 * limit passes.
 */
#include "tts/reader_audio/reader_audio_limits.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "platform/text/utf8.h"

namespace wim_dax::tts::reader_audio {
namespace {

// Steps by the length of each decoded sequence, so "é" in its two-byte form counts as one.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        pos += text::decode_utf8_at(text, pos).length;
    }
    return count;
}

std::string part_too_long(std::size_t count) {
    return fmt::format("A reading part is too long to synthesize ({} characters); the limit is {}.",
                       count, kReaderMaxUnitChars);
}

}  // namespace

std::expected<std::optional<float>, std::string> clamp_reader_playback_rate(
    std::optional<float> rate) {
    if (!rate) {
        return std::nullopt;
    }
    // Needed before the clamp, which would let NaN through and turn infinity into 2.0. Finite
    // values are pulled into range: 3.0 becomes 2.0 and 0.1 becomes 0.5.
    if (!std::isfinite(*rate)) {
        return std::unexpected(std::string("Reader playback speed must be a finite number."));
    }
    return std::clamp(*rate, 0.5f, 2.0f);
}

std::expected<void, std::string> check_reader_part_length(std::string_view text) {
    if (const auto count = scalar_count(text); count > kReaderMaxUnitChars) {
        return std::unexpected(part_too_long(count));
    }
    return {};
}

std::expected<void, std::string> check_reader_synthesis_limits(
    std::span<const std::string_view> texts) {
    // Checked first, so an oversized list is refused without decoding any text.
    if (texts.size() > kReaderMaxUnits) {
        return std::unexpected(
            fmt::format("This document has too many parts to synthesize ({}); the limit is {}.",
                        texts.size(), kReaderMaxUnits));
    }
    std::size_t total = 0;
    for (const auto text : texts) {
        const auto count = scalar_count(text);
        if (count > kReaderMaxUnitChars) {
            return std::unexpected(part_too_long(count));
        }
        // Compared after each part, so counting stops as soon as the total is exceeded.
        total += count;
        if (total > kReaderMaxDocumentChars) {
            return std::unexpected(
                fmt::format("This document is too large to synthesize; the limit is {} characters.",
                            kReaderMaxDocumentChars));
        }
    }
    return {};
}

}  // namespace wim_dax::tts::reader_audio
