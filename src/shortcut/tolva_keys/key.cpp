/*
 * Translates between key numbers, display names, macOS key codes, X keycodes and X pointer
 * buttons. The code lists are written as readable pairs and turned at compile time into arrays
 * indexed by code, so a lookup from a code is a bounds check and one read. The opposite direction,
 * from key to X keycode, searches the pair list. Modifier keys are kept in a table of their own,
 * because they map to flags and not to a Key.
 */
#include "shortcut/tolva_keys/key.h"

#include <array>
#include <utility>

#include "shortcut/tolva_keys/modifiers.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

// Indexed by Key::Value, so the order must follow the enum exactly. For example, 26 letters, 10
// digits, 4 media keys and 24 function keys come first, which puts "Space" at index 64, the value
// of Key::Space. A name too many does not compile, but a missing one shifts the names after it and
// leaves the last entry empty.
constexpr std::array<std::string_view, Key::kCount> kNames = {
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "PlayPause",
    "Stop",
    "PrevTrack",
    "NextTrack",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "Space",
    "Return",
    "Tab",
    "Escape",
    "Delete",
    "ForwardDelete",
    "Insert",
    "Pause",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "Left",
    "Right",
    "Up",
    "Down",
    "-",
    "=",
    "[",
    "]",
    "\\",
    ";",
    "'",
    ",",
    ".",
    "/",
    "`",
    "\u00a7",
    "\u00a5",
    "JisUnderscore",
    "Eisu",
    "Kana",
    "Keypad0",
    "Keypad1",
    "Keypad2",
    "Keypad3",
    "Keypad4",
    "Keypad5",
    "Keypad6",
    "Keypad7",
    "Keypad8",
    "Keypad9",
    "KeypadDecimal",
    "KeypadMultiply",
    "KeypadPlus",
    "KeypadClear",
    "KeypadDivide",
    "KeypadEnter",
    "KeypadMinus",
    "KeypadEquals",
    "KeypadComma",
    "CapsLock",
    "ScrollLock",
    "NumLock",
    "PrintScreen",
    "ContextMenu",
    "Dictation",
    "MouseLeft",
    "MouseRight",
    "MouseMiddle",
    "MouseX1",
    "MouseX2",
};

using Code = std::pair<Key::Value, std::uint16_t>;

// macOS virtual key codes.
constexpr Code kMacCodes[] = {
    {Key::A, 0},
    {Key::B, 11},
    {Key::C, 8},
    {Key::D, 2},
    {Key::E, 14},
    {Key::F, 3},
    {Key::G, 5},
    {Key::H, 4},
    {Key::I, 34},
    {Key::J, 38},
    {Key::K, 40},
    {Key::L, 37},
    {Key::M, 46},
    {Key::N, 45},
    {Key::O, 31},
    {Key::P, 35},
    {Key::Q, 12},
    {Key::R, 15},
    {Key::S, 1},
    {Key::T, 17},
    {Key::U, 32},
    {Key::V, 9},
    {Key::W, 13},
    {Key::X, 7},
    {Key::Y, 16},
    {Key::Z, 6},
    {Key::Digit0, 29},
    {Key::Digit1, 18},
    {Key::Digit2, 19},
    {Key::Digit3, 20},
    {Key::Digit4, 21},
    {Key::Digit5, 23},
    {Key::Digit6, 22},
    {Key::Digit7, 26},
    {Key::Digit8, 28},
    {Key::Digit9, 25},
    {Key::F1, 122},
    {Key::F2, 120},
    {Key::F3, 99},
    {Key::F4, 118},
    {Key::F5, 96},
    {Key::F6, 97},
    {Key::F7, 98},
    {Key::F8, 100},
    {Key::F9, 101},
    {Key::F10, 109},
    {Key::F11, 103},
    {Key::F12, 111},
    {Key::F13, 105},
    {Key::F14, 107},
    {Key::F15, 113},
    {Key::F16, 106},
    {Key::F17, 64},
    {Key::F18, 79},
    {Key::F19, 80},
    {Key::F20, 90},
    {Key::Space, 49},
    {Key::Return, 36},
    {Key::Tab, 48},
    {Key::Escape, 53},
    {Key::Delete, 51},
    {Key::ForwardDelete, 117},
    {Key::Insert, 114},
    {Key::Home, 115},
    {Key::End, 119},
    {Key::PageUp, 116},
    {Key::PageDown, 121},
    {Key::Left, 123},
    {Key::Right, 124},
    {Key::Up, 126},
    {Key::Down, 125},
    {Key::Minus, 27},
    {Key::Equal, 24},
    {Key::LeftBracket, 33},
    {Key::RightBracket, 30},
    {Key::Backslash, 42},
    {Key::Semicolon, 41},
    {Key::Quote, 39},
    {Key::Comma, 43},
    {Key::Period, 47},
    {Key::Slash, 44},
    {Key::Grave, 50},
    {Key::Section, 10},
    {Key::Yen, 93},
    {Key::JisUnderscore, 94},
    {Key::Eisu, 102},
    {Key::Kana, 104},
    {Key::Keypad0, 82},
    {Key::Keypad1, 83},
    {Key::Keypad2, 84},
    {Key::Keypad3, 85},
    {Key::Keypad4, 86},
    {Key::Keypad5, 87},
    {Key::Keypad6, 88},
    {Key::Keypad7, 89},
    {Key::Keypad8, 91},
    {Key::Keypad9, 92},
    {Key::KeypadDecimal, 65},
    {Key::KeypadMultiply, 67},
    {Key::KeypadPlus, 69},
    {Key::KeypadClear, 71},
    {Key::KeypadDivide, 75},
    {Key::KeypadEnter, 76},
    {Key::KeypadMinus, 78},
    {Key::KeypadEquals, 81},
    {Key::KeypadComma, 95},
    {Key::CapsLock, 57},
    {Key::ContextMenu, 110},
    {Key::Dictation, 176},
};

// X keycodes of Xorg's evdev numbering: the Linux input code plus 8. The media keys and the
// keys macOS lacks (ScrollLock, NumLock, PrintScreen, Pause, F21 to F24) are ordinary keys here.
constexpr Code kX11Codes[] = {
    {Key::Escape, 9},
    {Key::Digit1, 10},
    {Key::Digit2, 11},
    {Key::Digit3, 12},
    {Key::Digit4, 13},
    {Key::Digit5, 14},
    {Key::Digit6, 15},
    {Key::Digit7, 16},
    {Key::Digit8, 17},
    {Key::Digit9, 18},
    {Key::Digit0, 19},
    {Key::Minus, 20},
    {Key::Equal, 21},
    {Key::Delete, 22},
    {Key::Tab, 23},
    {Key::Q, 24},
    {Key::W, 25},
    {Key::E, 26},
    {Key::R, 27},
    {Key::T, 28},
    {Key::Y, 29},
    {Key::U, 30},
    {Key::I, 31},
    {Key::O, 32},
    {Key::P, 33},
    {Key::LeftBracket, 34},
    {Key::RightBracket, 35},
    {Key::Return, 36},
    {Key::A, 38},
    {Key::S, 39},
    {Key::D, 40},
    {Key::F, 41},
    {Key::G, 42},
    {Key::H, 43},
    {Key::J, 44},
    {Key::K, 45},
    {Key::L, 46},
    {Key::Semicolon, 47},
    {Key::Quote, 48},
    {Key::Grave, 49},
    {Key::Backslash, 51},
    {Key::Z, 52},
    {Key::X, 53},
    {Key::C, 54},
    {Key::V, 55},
    {Key::B, 56},
    {Key::N, 57},
    {Key::M, 58},
    {Key::Comma, 59},
    {Key::Period, 60},
    {Key::Slash, 61},
    {Key::KeypadMultiply, 63},
    {Key::Space, 65},
    {Key::CapsLock, 66},
    {Key::F1, 67},
    {Key::F2, 68},
    {Key::F3, 69},
    {Key::F4, 70},
    {Key::F5, 71},
    {Key::F6, 72},
    {Key::F7, 73},
    {Key::F8, 74},
    {Key::F9, 75},
    {Key::F10, 76},
    {Key::NumLock, 77},
    {Key::ScrollLock, 78},
    {Key::Keypad7, 79},
    {Key::Keypad8, 80},
    {Key::Keypad9, 81},
    {Key::KeypadMinus, 82},
    {Key::Keypad4, 83},
    {Key::Keypad5, 84},
    {Key::Keypad6, 85},
    {Key::KeypadPlus, 86},
    {Key::Keypad1, 87},
    {Key::Keypad2, 88},
    {Key::Keypad3, 89},
    {Key::Keypad0, 90},
    {Key::KeypadDecimal, 91},
    {Key::Section, 94},
    {Key::F11, 95},
    {Key::F12, 96},
    {Key::JisUnderscore, 97},
    {Key::KeypadEnter, 104},
    {Key::KeypadDivide, 106},
    {Key::PrintScreen, 107},
    {Key::Home, 110},
    {Key::Up, 111},
    {Key::PageUp, 112},
    {Key::Left, 113},
    {Key::Right, 114},
    {Key::End, 115},
    {Key::Down, 116},
    {Key::PageDown, 117},
    {Key::Insert, 118},
    {Key::ForwardDelete, 119},
    {Key::KeypadEquals, 125},
    {Key::Pause, 127},
    {Key::KeypadComma, 129},
    {Key::Kana, 130},
    {Key::Eisu, 131},
    {Key::Yen, 132},
    {Key::ContextMenu, 135},
    {Key::NextTrack, 171},
    {Key::PlayPause, 172},
    {Key::PrevTrack, 173},
    {Key::Stop, 174},
    {Key::F13, 191},
    {Key::F14, 192},
    {Key::F15, 193},
    {Key::F16, 194},
    {Key::F17, 195},
    {Key::F18, 196},
    {Key::F19, 197},
    {Key::F20, 198},
    {Key::F21, 199},
    {Key::F22, 200},
    {Key::F23, 201},
    {Key::F24, 202},
};

// Marks a code that has no key. It is 126, one past the last key number, so it cannot collide with
// a real key and still fits in a byte.
constexpr std::uint8_t kNoKey = Key::kCount;

// Inverts a pair list into an array from code to key number. If a code were listed twice, the
// later pair would win. Since the tables are constexpr, a code of Size or more stops the build
// instead of writing past the end.
template <std::size_t Size, std::size_t N>
constexpr std::array<std::uint8_t, Size> lookup_table(const Code (&codes)[N]) {
    std::array<std::uint8_t, Size> table{};
    // A zeroed table would not do, because 0 is the number of Key::A and every unlisted code would
    // read as that key.
    table.fill(kNoKey);
    for (const auto& [key, code] : codes) {
        table[code] = key;
    }
    return table;
}

// The highest macOS code listed is 176 (Dictation), so 177 entries are needed. Adding a higher
// code means raising this size.
constexpr auto kFromMacCode = lookup_table<177>(kMacCodes);
// X keycodes end at 255, so this covers the whole range although the list stops at 202.
constexpr auto kFromX11Code = lookup_table<256>(kX11Codes);

// Turns a table entry into a key. The cast relies on the tables holding nothing but enum values
// and kNoKey.
std::optional<Key> key_at(std::uint8_t number) {
    if (number == kNoKey) {
        return std::nullopt;
    }
    return Key(static_cast<Key::Value>(number));
}

// Pairs the flag of a single modifier side with the X keycode of that physical key.
struct ModifierKey {
    std::uint32_t flag;
    std::uint32_t keycode;
};

// Left and right are separate rows, so either side can be told apart. These keycodes are absent
// from the ordinary X key list: 37 gives CTRL_LEFT here and no Key there.
constexpr ModifierKey kX11ModifierKeys[] = {
    {Modifiers::CTRL_LEFT, 37},   {Modifiers::CTRL_RIGHT, 105}, {Modifiers::SHIFT_LEFT, 50},
    {Modifiers::SHIFT_RIGHT, 62}, {Modifiers::OPT_LEFT, 64},    {Modifiers::OPT_RIGHT, 108},
    {Modifiers::CMD_LEFT, 133},   {Modifiers::CMD_RIGHT, 134},
};

}  // namespace

// The range check comes before the cast because name() indexes its table without one. 125 gives
// MouseX2, while -1 and 126 give none.
std::optional<Key> Key::from_number(int number) {
    if (number < 0 || number >= kCount) {
        return std::nullopt;
    }
    return Key(static_cast<Value>(number));
}

// Two cases give none: a code past the table, and one inside it that no pair lists. 49 gives
// Space, 55 reads kNoKey, and 177 fails the bounds check.
std::optional<Key> Key::from_keycode(std::uint16_t code) {
    if (code >= kFromMacCode.size()) {
        return std::nullopt;
    }
    return key_at(kFromMacCode[code]);
}

// 38 gives A. 37 lies inside the table but belongs to a modifier, so it gives none, as does
// anything from 256 on.
std::optional<Key> Key::from_x11_keycode(std::uint32_t keycode) {
    if (keycode >= kFromX11Code.size()) {
        return std::nullopt;
    }
    return key_at(kFromX11Code[keycode]);
}

// Walks the pair list, since the lookup array only runs from code to key. Dictation, KeypadClear
// and the mouse buttons have no row and give none.
std::optional<std::uint32_t> Key::x11_keycode() const {
    for (const auto& [key, code] : kX11Codes) {
        if (key == value_) {
            return code;
        }
    }
    return std::nullopt;
}

// X numbers the middle button before the right one, while the enum has MouseRight before
// MouseMiddle, so the mapping is spelled out and not computed. X reports scrolling as buttons 4 to
// 7, which fall to the default and give none.
std::optional<Key> Key::from_x11_button(std::uint32_t button) {
    switch (button) {
        case 1:
            return MouseLeft;
        case 2:
            return MouseMiddle;
        case 3:
            return MouseRight;
        case 8:
            return MouseX1;
        case 9:
            return MouseX2;
        default:
            return std::nullopt;
    }
}

// The view points at a string literal and stays valid for the whole run of the program.
std::string_view Key::name() const {
    return kNames[value_];
}

// The result is one single-sided flag, so a caller tracking held modifiers can add or remove
// exactly that side.
std::uint32_t modifier_from_x11_keycode(std::uint32_t keycode) {
    for (const ModifierKey& key : kX11ModifierKeys) {
        if (key.keycode == keycode) {
            return key.flag;
        }
    }
    return 0;
}

// Compares the whole value, so a flag with both sides set equals no row and gives 0. X keycodes
// start at 8, which leaves 0 free to mean none.
std::uint32_t x11_keycode_of_modifier(std::uint32_t flag) {
    for (const ModifierKey& key : kX11ModifierKeys) {
        if (key.flag == flag) {
            return key.keycode;
        }
    }
    return 0;
}

}  // namespace wim_dax::shortcut::tolva_keys
