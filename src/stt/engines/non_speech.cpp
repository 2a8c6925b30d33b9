#include "stt/engines/non_speech.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/text/trim.h"

namespace wim_dax::stt::engines {
namespace {

constexpr std::array<std::pair<char, char>, 3> kNotes{{{'[', ']'}, {'(', ')'}, {'*', '*'}}};
constexpr std::array<std::string_view, 2> kMusicSigns{"\xE2\x99\xAA", "\xE2\x99\xAB"};  // ♪ ♫
// What may stand between notes: "[Music] - [Applause]", "(laughs).".
constexpr std::string_view kBetweenNotes = " .,;:!?-";

// The text after the note or music sign it begins with; none when it begins with neither.
std::optional<std::string_view> after_note(std::string_view text) {
    for (const std::string_view sign : kMusicSigns) {
        if (text.starts_with(sign)) {
            return text.substr(sign.size());
        }
    }
    // "[_BEG_]", "[_extra_token_9]": the decoder's names of tokens it was asked to show.
    if (text.starts_with("[_")) {
        return std::nullopt;
    }
    for (const auto& [open, close] : kNotes) {
        if (text.front() != open) {
            continue;
        }
        const auto end = text.find(close, 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return text.substr(end + 1);
    }
    return std::nullopt;
}

}  // namespace

bool is_non_speech(std::string_view segment_text) {
    std::string_view rest = text::trim(segment_text);
    while (!rest.empty()) {
        const auto after = after_note(rest);
        if (!after) {
            return false;
        }
        rest = text::trim(
            after->substr(std::min(after->size(), after->find_first_not_of(kBetweenNotes))));
    }
    return true;
}

}  // namespace wim_dax::stt::engines
