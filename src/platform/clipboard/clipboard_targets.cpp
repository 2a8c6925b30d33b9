/*
 * Translates between the target names a clipboard holds and the ones programs ask for. Reading
 * looks for UTF-8 text first and falls back to converting Latin-1; offering adds text names that
 * are not stored and makes their bytes on request. offered_targets() and offered_data() use the
 * same alias table and the same condition, so a name that is announced can also be served.
 */
#include "platform/clipboard/clipboard_targets.h"

#include <algorithm>
#include <array>

namespace wim_dax::clipboard {
namespace {

constexpr std::array<std::string_view, 8> kMetaTargets = {
    "TARGETS",      "MULTIPLE",         "TIMESTAMP",       "DELETE",
    "SAVE_TARGETS", "INSERT_SELECTION", "INSERT_PROPERTY", "_GTK_TEXT_BUFFER_CONTENTS"};
// Served from the UTF-8 text when the contents do not hold them already.
constexpr std::array<std::string_view, 4> kTextAliases = {"TEXT", "STRING",
                                                          "text/plain;charset=utf-8", "text/plain"};

// Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up becomes two: 0xE9
// gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string latin1_to_utf8(std::string_view latin1) {
    std::string text;
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

// Characters beyond Latin-1 become "?".
std::string utf8_to_latin1(std::string_view text) {
    std::string latin1;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Cut to the bytes left, so text[i + 1] below is not read past the end when the text stops
        // inside a character.
        length = std::min(length, text.size() - i);
        if (length == 1) {
            latin1.push_back(static_cast<char>(c));
        } else if (length == 2 && c < 0xC4) {
            // Lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF: 0xC3 0xA9 gives (3 << 6) | 0x29 =
            // 0xE9.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            latin1.push_back(static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F)));
        } else {
            // One mark per character, not per byte: the three bytes of the euro sign give a single
            // "?".
            latin1.push_back('?');
        }
        i += length;
    }
    return latin1;
}

}  // namespace

bool is_meta_target(std::string_view target) {
    return std::ranges::find(kMetaTargets, target) != kMetaTargets.end();
}

std::optional<std::string> text_of(const ClipboardContents& contents) {
    for (const std::string_view target :
         {kTextTarget, std::string_view("text/plain;charset=utf-8"), std::string_view("TEXT")}) {
        if (auto found = contents.targets.find(std::string(target));
            found != contents.targets.end())
            return found->second;
    }
    // Tried last, since Latin-1 may have lost characters that the UTF-8 targets keep.
    if (auto latin1 = contents.targets.find("STRING"); latin1 != contents.targets.end())
        return latin1_to_utf8(latin1->second);
    return std::nullopt;
}

std::optional<std::string> offered_data(const ClipboardContents& contents,
                                        std::string_view target) {
    // Stored bytes win over derived ones, so an owner's own "STRING" is handed back unchanged.
    if (auto saved = contents.targets.find(std::string(target)); saved != contents.targets.end())
        return saved->second;
    const auto text = contents.targets.find(std::string(kTextTarget));
    if (text == contents.targets.end() ||
        std::ranges::find(kTextAliases, target) == kTextAliases.end())
        return std::nullopt;
    if (target == "STRING")
        return utf8_to_latin1(text->second);
    return text->second;
}

std::vector<std::string> offered_targets(const ClipboardContents& contents) {
    std::vector<std::string> targets;
    for (const auto& [name, data] : contents.targets)
        targets.push_back(name);
    if (contents.targets.contains(std::string(kTextTarget))) {
        for (const std::string_view alias : kTextAliases) {
            if (!contents.targets.contains(std::string(alias)))
                targets.emplace_back(alias);
        }
    }
    return targets;
}

}  // namespace wim_dax::clipboard
