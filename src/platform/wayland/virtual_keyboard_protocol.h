#pragma once

// The virtual keyboard protocol (zwp_virtual_keyboard_manager_v1): a client makes a keyboard of
// the seat, gives it a keymap and sends its keys and modifier state itself.

#include <cstdint>

#include <wayland-client.h>

namespace wim_dax::platform::wayland::virtual_keyboard {

extern const wl_interface kManagerInterface;
extern const wl_interface kKeyboardInterface;

// Request opcodes.
inline constexpr std::uint32_t kManagerCreateVirtualKeyboard = 0;
inline constexpr std::uint32_t kKeyboardKeymap = 0;
inline constexpr std::uint32_t kKeyboardKey = 1;
inline constexpr std::uint32_t kKeyboardModifiers = 2;
inline constexpr std::uint32_t kKeyboardDestroy = 3;

}  // namespace wim_dax::platform::wayland::virtual_keyboard
