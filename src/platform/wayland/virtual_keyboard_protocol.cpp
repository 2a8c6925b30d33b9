#include "platform/wayland/virtual_keyboard_protocol.h"

namespace wim_dax::platform::wayland::virtual_keyboard {
namespace {

const wl_interface* const kTypes[] = {
    &wl_seat_interface, &kKeyboardInterface, nullptr, nullptr, nullptr, nullptr};
const wl_interface** types(int from) {
    return const_cast<const wl_interface**>(&kTypes[from]);
}

const wl_message kManagerRequests[] = {{"create_virtual_keyboard", "on", types(0)}};
const wl_message kKeyboardRequests[] = {{"keymap", "uhu", types(2)},
                                        {"key", "uuu", types(2)},
                                        {"modifiers", "uuuu", types(2)},
                                        {"destroy", "", types(2)}};

}  // namespace

const wl_interface kManagerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, kManagerRequests, 0, nullptr};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                         kKeyboardRequests,         0, nullptr};

}  // namespace wim_dax::platform::wayland::virtual_keyboard
