/*
 * Gives names to key positions for tests that send raw keycodes, where the character that results
 * depends on the keymap in use.
 */
#pragma once

// The X keycodes the keyboard tests type: evdev codes (Linux code + 8), as Xorg and Xvfb use.

#include <cstdint>

namespace wim_dax::test::keycodes {

inline constexpr std::uint32_t kEscape = 9;
inline constexpr std::uint32_t kBackSpace = 22;
// Letters are named after the US layout: under a French AZERTY keymap keycode 24 types "a".
inline constexpr std::uint32_t kQ = 24;
inline constexpr std::uint32_t kReturn = 36;
inline constexpr std::uint32_t kCtrlLeft = 37;
inline constexpr std::uint32_t kE = 26;
inline constexpr std::uint32_t kO = 32;
inline constexpr std::uint32_t kA = 38;
inline constexpr std::uint32_t kS = 39;
inline constexpr std::uint32_t kK = 45;
// Left and right modifiers have separate keycodes, so a test must release the same side it
// pressed.
inline constexpr std::uint32_t kShiftLeft = 50;
inline constexpr std::uint32_t kX = 53;
inline constexpr std::uint32_t kC = 54;
inline constexpr std::uint32_t kB = 56;
inline constexpr std::uint32_t kN = 57;
inline constexpr std::uint32_t kShiftRight = 62;
inline constexpr std::uint32_t kAltLeft = 64;
inline constexpr std::uint32_t kSpace = 65;
inline constexpr std::uint32_t kCapsLock = 66;
// Not interchangeable with kReturn: the keypad's key normally yields the keysym KP_Enter.
inline constexpr std::uint32_t kKeypadEnter = 104;
inline constexpr std::uint32_t kCtrlRight = 105;
inline constexpr std::uint32_t kDelete = 119;
inline constexpr std::uint32_t kSuperLeft = 133;
inline constexpr std::uint32_t kSuperRight = 134;

}  // namespace wim_dax::test::keycodes
