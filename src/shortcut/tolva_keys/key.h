#pragma once

// The 126 keys and mouse buttons a shortcut can name, with the key codes that produce them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wim_dax::shortcut::tolva_keys {

class Key {
public:
    // Numbered 0 to 125 in this order.
    enum Value : std::uint8_t {
        // clang-format off
        A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
        Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
        PlayPause, Stop, PrevTrack, NextTrack,
        F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
        F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
        Space, Return, Tab, Escape, Delete, ForwardDelete, Insert, Pause, Home, End, PageUp,
        PageDown, Left, Right, Up, Down,
        Minus, Equal, LeftBracket, RightBracket, Backslash, Semicolon, Quote, Comma, Period,
        Slash, Grave, Section, Yen,
        JisUnderscore, Eisu, Kana,
        Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
        KeypadDecimal, KeypadMultiply, KeypadPlus, KeypadClear, KeypadDivide, KeypadEnter,
        KeypadMinus, KeypadEquals, KeypadComma,
        CapsLock, ScrollLock, NumLock, PrintScreen, ContextMenu, Dictation,
        MouseLeft, MouseRight, MouseMiddle, MouseX1, MouseX2,
        // clang-format on
    };
    static constexpr int kCount = 126;

    constexpr Key(Value value) : value_(value) {}  // NOLINT: keys convert from their names

    // The key numbered `number`, none from 126 on.
    static std::optional<Key> from_number(int number);

    // A macOS virtual key code; the modifier keys and unknown codes give none.
    static std::optional<Key> from_keycode(std::uint16_t code);

    // An X keycode as Xorg and Xvfb number them (the Linux input code plus 8). X has no
    // function key and reports the modifier keys separately (modifier_from_x11_keycode).
    static std::optional<Key> from_x11_keycode(std::uint32_t keycode);
    // The X keycode that produces this key; none for keys X has no code for and for buttons.
    std::optional<std::uint32_t> x11_keycode() const;

    // An X pointer button: 1 left, 2 middle, 3 right, 8 and 9 the two side buttons.
    static std::optional<Key> from_x11_button(std::uint32_t button);

    constexpr Value value() const { return value_; }
    constexpr int number() const { return value_; }
    bool is_mouse_button() const { return value_ >= MouseLeft; }

    // The display name ("A", "Space", "KeypadEnter", "§", ...).
    std::string_view name() const;

    constexpr bool operator==(const Key&) const = default;

private:
    Value value_;
};

// The modifier flag (Modifiers::CTRL_LEFT, ...) of an X keycode of a modifier key; 0 otherwise.
std::uint32_t modifier_from_x11_keycode(std::uint32_t keycode);
// The X keycode of one modifier flag (a single side); 0 for FN and combined values.
std::uint32_t x11_keycode_of_modifier(std::uint32_t flag);

inline constexpr std::uint32_t kX11CapsLockKeycode = 66;

}  // namespace wim_dax::shortcut::tolva_keys
