/*
 * Turns a typed combination such as "ctrl + K" into a modifier mask and an X keysym, and writes
 * one back as text. parse_shortcut_text() splits at '+' and asks modifier_of() about each part
 * first, then keysym_of(), which tries the aliases and then several spellings with Xlib. Letter
 * case is levelled on the way in, so a letter key compares equal whether typed as "K" or "k".
 * shortcut_text() does the reverse for display.
 */
#include "platform/keyboard/shortcut_text.h"

#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fmt/core.h>

#include "platform/keyboard/key_input.h"

namespace wim_dax::platform::keyboard {
namespace {

struct Word {
    std::string_view text;
    std::uint32_t mask;
};

// The words are in lower case because modifier_of() compares them with the lowered input. Several
// share a mask, so "cmd", "win" and "super" mean the same modifier.
constexpr Word kModifierWords[] = {
    {"shift", kShiftMask}, {"ctrl", kControlMask}, {"control", kControlMask}, {"alt", kMod1Mask},
    {"option", kMod1Mask}, {"command", kMod4Mask}, {"cmd", kMod4Mask},        {"super", kMod4Mask},
    {"win", kMod4Mask},    {"windows", kMod4Mask}, {"meta", kMod4Mask},
};

// Names people write that are not key symbol names.
constexpr std::pair<std::string_view, std::string_view> kKeyAliases[] = {
    {"esc", "Escape"},       {"enter", "Return"},       {"backspace", "BackSpace"},
    {"del", "Delete"},       {"ins", "Insert"},         {"pageup", "Prior"},
    {"pagedown", "Next"},    {"capslock", "Caps_Lock"}, {"printscreen", "Print"},
    {"arrowup", "Up"},       {"arrowdown", "Down"},     {"arrowleft", "Left"},
    {"arrowright", "Right"},
};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // tolower() is undefined for most negative values, so bytes above 127 go through unsigned
        // char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view trim_ascii(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The spellings to try: as written, lower case, Capitalised, UPPER, Each_Word_Capitalised.
std::vector<std::string> spellings(std::string_view name) {
    // `name` must not be empty, as its first character is indexed below; parse_shortcut_text()
    // turns empty parts away first.
    std::string lower = lower_ascii(name);
    std::string capitalised = lower;
    std::string upper = lower;
    std::string words = lower;
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Handles names such as "num_lock", which Xlib knows as "Num_Lock".
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 0 || words[i - 1] == '_') {
            words[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[i])));
        }
    }
    return {std::string(name), lower, capitalised, upper, words};
}

std::optional<std::uint32_t> keysym_of(std::string_view name) {
    const std::string lower = lower_ascii(name);
    for (const auto& [alias, keysym_name] : kKeyAliases) {
        if (lower == alias) {
            // XStringToKeysym() needs a terminated string, which a string_view does not promise.
            return static_cast<std::uint32_t>(XStringToKeysym(std::string(keysym_name).c_str()));
        }
    }
    // The spelling as written comes first and is the one that finds names with inner capitals,
    // such as "XF86AudioPlay"; "f5" is found as "F5".
    for (const std::string& spelling : spellings(name)) {
        const KeySym keysym = XStringToKeysym(spelling.c_str());
        if (keysym != NoSymbol) {
            KeySym lower_case = keysym;
            KeySym upper_case = keysym;
            // Both "A" and "a" become the keysym of "a"; Shift is recorded only when it is named.
            // Keysyms without case come back unchanged.
            XConvertCase(keysym, &lower_case, &upper_case);
            return static_cast<std::uint32_t>(lower_case);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> modifier_of(std::string_view word) {
    const std::string lower = lower_ascii(word);
    for (const Word& modifier : kModifierWords) {
        if (lower == modifier.text) {
            return modifier.mask;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<KeyCombination, std::string> parse_shortcut_text(std::string_view text) {
    KeyCombination combination;
    std::optional<std::string> key_part;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('+', start);
        const std::string_view part =
            trim_ascii(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        // Catches empty text, "ctrl++k" and a trailing '+': in "ctrl+" `start` becomes 5, the
        // length, and the rest is empty. The plus key itself must therefore be written "plus".
        if (part.empty()) {
            return std::unexpected(std::string("the combination has an empty part"));
        }
        if (const auto mask = modifier_of(part)) {
            // Naming a modifier twice changes nothing: "ctrl+control+k" sets one bit twice.
            combination.modifiers |= *mask;
        } else if (key_part) {
            return std::unexpected(
                fmt::format("the combination names two keys, '{}' and '{}'", *key_part, part));
        } else {
            const auto keysym = keysym_of(part);
            if (!keysym) {
                return std::unexpected(fmt::format("'{}' is not the name of a key", part));
            }
            key_part = std::string(part);
            combination.keysym = *keysym;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (!key_part) {
        return std::unexpected(std::string("the combination has no key besides its modifiers"));
    }
    return combination;
}

std::string shortcut_text(const KeyCombination& combination) {
    constexpr std::pair<std::uint32_t, std::string_view> kNames[] = {
        {kControlMask, "Ctrl"}, {kMod1Mask, "Alt"}, {kShiftMask, "Shift"}, {kMod4Mask, "Super"}};
    std::string text;
    for (const auto& [mask, name] : kNames) {
        if ((combination.modifiers & mask) != 0) {
            text += name;
            text += '+';
        }
    }
    const char* name = XKeysymToString(static_cast<KeySym>(combination.keysym));
    // A keysym without a name is shown in hexadecimal, so `key` has a first character to raise
    // below. "space" becomes "Space", which parse_shortcut_text() reads back to the same keysym.
    std::string key = name != nullptr ? name : fmt::format("0x{:x}", combination.keysym);
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return text + key;
}

}  // namespace wim_dax::platform::keyboard
