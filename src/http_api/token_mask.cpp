#include "http_api/token_mask.h"

#include <cstddef>
#include <vector>

#include "settings/unicode_text.h"

namespace wim_dax::http_api {
namespace {

constexpr std::size_t kShownEachSide = 6;
constexpr std::size_t kShortestShown = 32;

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Byte offsets of the characters of UTF-8 text, so a cut never falls inside one.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation_byte(text[i])) {
            starts.push_back(i);
        }
    }
    return starts;
}

}  // namespace

std::string mask_token(std::string_view token) {
    const std::string_view trimmed = settings::trim_white_space(token);
    const auto starts = character_starts(trimmed);
    if (starts.size() < kShortestShown) {
        return "••••";
    }
    const std::size_t head_end = starts[kShownEachSide];
    const std::size_t tail_start = starts[starts.size() - kShownEachSide];
    return std::string(trimmed.substr(0, head_end)) + "…" + std::string(trimmed.substr(tail_start));
}

}  // namespace wim_dax::http_api
