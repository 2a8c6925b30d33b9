/*
 * Shortens a token to its two ends for display, cutting by characters and not by bytes.
 */
#include "http_api/token_mask.h"

#include <cstddef>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::http_api {
namespace {

constexpr std::size_t kShownEachSide = 6;
// At 32 characters the two ends show 12 and hide 20; lowering this or raising kShownEachSide
// narrows that gap.
constexpr std::size_t kShortestShown = 32;

}  // namespace

std::string mask_token(std::string_view token) {
    const std::string_view trimmed = text::trim(token);
    if (text::char_count(trimmed) < kShortestShown) {
        return "••••";
    }
    return std::string(text::utf8_first_chars(trimmed, kShownEachSide)) + "…" +
           std::string(text::utf8_last_chars(trimmed, kShownEachSide));
}

}  // namespace wim_dax::http_api
