#pragma once

// The languages of multilingual Whisper models, in the order of their tokens. Defined here
// rather than in the engine's library, so that the built-in recogniser asks about a locale
// without linking the engine.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace wim_dax::stt::engines::whisper_ggml {

inline constexpr std::array<std::string_view, 100> kLanguageCodes{
    "en", "zh", "de", "es",  "ru", "ko", "fr", "ja", "pt", "tr",  "pl", "ca", "nl", "ar", "sv",
    "it", "id", "hi", "fi",  "vi", "he", "uk", "el", "ms", "cs",  "ro", "da", "hu", "ta", "no",
    "th", "ur", "hr", "bg",  "lt", "la", "mi", "ml", "cy", "sk",  "te", "fa", "lv", "bn", "sr",
    "az", "sl", "kn", "et",  "mk", "br", "eu", "is", "hy", "ne",  "mn", "bs", "kk", "sq", "sw",
    "gl", "mr", "pa", "si",  "km", "sn", "yo", "so", "af", "oc",  "ka", "be", "tg", "sd", "gu",
    "am", "yi", "lo", "uz",  "fo", "ht", "ps", "tk", "nn", "mt",  "sa", "lb", "my", "bo", "tl",
    "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
};

inline std::span<const std::string_view> language_codes() {
    return kLanguageCodes;
}

// The position of a code ("en", "de", "yue", ...) in that order, or nothing.
inline std::optional<int> language_id(std::string_view code) {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
        if (kLanguageCodes[i] == code) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::stt::engines::whisper_ggml
