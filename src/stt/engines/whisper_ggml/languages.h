#pragma once

// The languages of multilingual Whisper models, in the order of their tokens.

#include <optional>
#include <span>
#include <string_view>

namespace wim_dax::stt::engines::whisper_ggml {

std::span<const std::string_view> language_codes();

// The position of a code ("en", "de", "yue", ...) in that order, or nothing.
std::optional<int> language_id(std::string_view code);

}  // namespace wim_dax::stt::engines::whisper_ggml
