#include "shortcut/tolva_keys/hotkey.h"

#include <unordered_map>
#include <utility>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using Aliases = std::unordered_map<std::string, std::uint32_t>;

struct ModifierAliases {
    std::uint32_t value;
    std::initializer_list<std::string_view> words;
};

const Aliases& modifier_aliases() {
    static const Aliases aliases = [] {
        const ModifierAliases table[] = {
            {Modifiers::CMD, {"cmd", "command", "meta", "super", "win", "windows"}},
            {Modifiers::CMD_LEFT,
             {"lcmd", "cmdleft", "cmd_left", "lcommand", "commandleft", "command_left", "metaleft",
              "meta_left", "superleft", "super_left", "winleft", "win_left", "windowsleft",
              "windows_left"}},
            {Modifiers::CMD_RIGHT,
             {"rcmd", "cmdright", "cmd_right", "rcommand", "commandright", "command_right",
              "metaright", "meta_right", "superright", "super_right", "winright", "win_right",
              "windowsright", "windows_right"}},
            {Modifiers::CTRL, {"ctrl", "control"}},
            {Modifiers::CTRL_LEFT,
             {"lctrl", "ctrlleft", "ctrl_left", "lcontrol", "controlleft", "control_left"}},
            {Modifiers::CTRL_RIGHT,
             {"rctrl", "ctrlright", "ctrl_right", "rcontrol", "controlright", "control_right"}},
            {Modifiers::OPT, {"opt", "alt", "option"}},
            {Modifiers::OPT_LEFT,
             {"lopt", "lalt", "optleft", "opt_left", "altleft", "alt_left", "loption", "optionleft",
              "option_left"}},
            {Modifiers::OPT_RIGHT,
             {"ropt", "ralt", "altgr", "optright", "opt_right", "altright", "alt_right", "roption",
              "optionright", "option_right"}},
            {Modifiers::SHIFT, {"shift"}},
            {Modifiers::SHIFT_LEFT, {"lshift", "shiftleft", "shift_left"}},
            {Modifiers::SHIFT_RIGHT, {"rshift", "shiftright", "shift_right"}},
            {Modifiers::FN, {"fn", "function"}},
        };
        Aliases map;
        for (const auto& [value, words] : table) {
            for (std::string_view word : words) {
                map.emplace(word, value);
            }
        }
        return map;
    }();
    return aliases;
}

struct KeyAliases {
    Key key;
    std::initializer_list<std::string_view> words;
};

const std::unordered_map<std::string, Key>& key_aliases() {
    static const std::unordered_map<std::string, Key> aliases = [] {
        std::unordered_map<std::string, Key> map;
        for (int number = 0; number < Key::kCount; ++number) {
            const Key key = *Key::from_number(number);
            map.emplace(text::to_lower(key.name()), key);
        }
        const KeyAliases table[] = {
            {Key::Digit0, {"num0"}},
            {Key::Digit1, {"num1"}},
            {Key::Digit2, {"num2"}},
            {Key::Digit3, {"num3"}},
            {Key::Digit4, {"num4"}},
            {Key::Digit5, {"num5"}},
            {Key::Digit6, {"num6"}},
            {Key::Digit7, {"num7"}},
            {Key::Digit8, {"num8"}},
            {Key::Digit9, {"num9"}},
            {Key::Return, {"enter"}},
            {Key::Escape, {"esc"}},
            {Key::Delete, {"backspace"}},
            {Key::ForwardDelete, {"del"}},
            {Key::Insert, {"ins"}},
            {Key::Pause, {"break"}},
            {Key::Left, {"leftarrow"}},
            {Key::Right, {"rightarrow"}},
            {Key::Up, {"uparrow"}},
            {Key::Down, {"downarrow"}},
            {Key::Minus, {"minus"}},
            {Key::Equal, {"equal", "equals"}},
            {Key::LeftBracket, {"leftbracket"}},
            {Key::RightBracket, {"rightbracket"}},
            {Key::Backslash, {"backslash"}},
            {Key::Semicolon, {"semicolon"}},
            {Key::Quote, {"quote"}},
            {Key::Comma, {"comma"}},
            {Key::Period, {"period"}},
            {Key::Slash, {"slash"}},
            {Key::Grave, {"grave", "backtick"}},
            {Key::Section, {"section"}},
            {Key::Yen, {"yen", "jisyen"}},
            {Key::Eisu, {"\u82f1\u6570", "jiseisu"}},
            {Key::Kana, {"\u304b\u306a", "jiskana"}},
            {Key::KeypadDecimal, {"keypad."}},
            {Key::KeypadMultiply, {"keypad*"}},
            {Key::KeypadDivide, {"keypad/"}},
            {Key::KeypadMinus, {"keypad-"}},
            {Key::KeypadEquals, {"keypad="}},
            {Key::KeypadComma, {"keypad,"}},
            {Key::CapsLock, {"caps"}},
            {Key::ScrollLock, {"scroll"}},
            {Key::PrintScreen, {"prtsc", "sysrq"}},
            {Key::ContextMenu, {"apps", "menu", "application"}},
            {Key::Dictation, {"globe", "voice"}},
            {Key::MouseLeft, {"lmb", "mouse1", "leftclick"}},
            {Key::MouseRight, {"rmb", "mouse2", "rightclick"}},
            {Key::MouseMiddle, {"mmb", "mouse3", "middleclick"}},
            {Key::MouseX1, {"back", "mouse4", "xbutton1"}},
            {Key::MouseX2, {"forward", "mouse5", "xbutton2"}},
        };
        for (const auto& [key, words] : table) {
            for (std::string_view word : words) {
                map.emplace(word, key);
            }
        }
        return map;
    }();
    return aliases;
}

}  // namespace

std::expected<Hotkey, HotkeyError> Hotkey::parse(std::string_view text) {
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::unexpected(HotkeyError::empty_hotkey());
    }
    Hotkey hotkey;
    std::size_t start = 0;
    while (start <= trimmed.size()) {
        std::size_t end = trimmed.find('+', start);
        if (end == std::string_view::npos) {
            end = trimmed.size();
        }
        const std::string_view part = text::trim(trimmed.substr(start, end - start));
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        const std::string lowered = text::to_lower(part);
        if (auto modifier = modifier_aliases().find(lowered);
            modifier != modifier_aliases().end()) {
            hotkey.modifiers = hotkey.modifiers.with(modifier->second);
            continue;
        }
        if (hotkey.key) {
            return std::unexpected(HotkeyError::invalid_format(
                "Multiple keys specified: already have a key, found '" + std::string(part) + "'"));
        }
        const auto key = key_aliases().find(lowered);
        if (key == key_aliases().end()) {
            return std::unexpected(HotkeyError::unknown_key(std::string(part)));
        }
        hotkey.key = key->second;
    }
    if (!hotkey.key && hotkey.modifiers.empty()) {
        return std::unexpected(HotkeyError::empty_hotkey());
    }
    return hotkey;
}

std::string Hotkey::display() const {
    if (!key) {
        return modifiers.empty() ? "(none)" : modifiers.display();
    }
    if (modifiers.empty()) {
        return std::string(key->name());
    }
    return modifiers.display() + "+" + std::string(key->name());
}

std::strong_ordering Hotkey::operator<=>(const Hotkey& other) const {
    const auto code = [](const std::optional<Key>& key) { return key ? key->number() : -1; };
    if (auto order = modifiers.bits <=> other.modifiers.bits; order != 0) {
        return order;
    }
    return code(key) <=> code(other.key);
}

}  // namespace wim_dax::shortcut::tolva_keys
