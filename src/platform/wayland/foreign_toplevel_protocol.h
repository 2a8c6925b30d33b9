#pragma once

// The wlroots foreign-toplevel protocol (zwlr_foreign_toplevel_manager_v1): the compositor lists
// every application window with its app id, title and state, activated among them.

#include <cstdint>

#include <wayland-client.h>

namespace wim_dax::platform::wayland::foreign_toplevel {

extern const wl_interface kManagerInterface;
extern const wl_interface kHandleInterface;

// Request opcodes.
inline constexpr std::uint32_t kManagerStop = 0;
inline constexpr std::uint32_t kHandleDestroy = 7;

// A state entry of the handle's state event.
inline constexpr std::uint32_t kStateActivated = 2;

// Event handlers, in the protocol's event order.
struct ManagerListener {
    void (*toplevel)(void* data, wl_proxy* manager, wl_proxy* handle);
    void (*finished)(void* data, wl_proxy* manager);
};

struct HandleListener {
    void (*title)(void* data, wl_proxy* handle, const char* title);
    void (*app_id)(void* data, wl_proxy* handle, const char* app_id);
    void (*output_enter)(void* data, wl_proxy* handle, wl_proxy* output);
    void (*output_leave)(void* data, wl_proxy* handle, wl_proxy* output);
    void (*state)(void* data, wl_proxy* handle, wl_array* state);
    void (*done)(void* data, wl_proxy* handle);
    void (*closed)(void* data, wl_proxy* handle);
    void (*parent)(void* data, wl_proxy* handle, wl_proxy* parent);
};

}  // namespace wim_dax::platform::wayland::foreign_toplevel
