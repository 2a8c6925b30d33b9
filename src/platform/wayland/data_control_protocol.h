#pragma once

// The data-control protocol, through which a client that has no window reads and sets the
// clipboard selection. wlroots compositors name it zwlr_data_control_*_v1; the standard version
// is ext_data_control_*_v1. Both have the same requests and events, in the same order.

#include <cstdint>

#include <wayland-client.h>

namespace wim_dax::platform::wayland::data_control {

struct Interfaces {
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
};

const Interfaces& wlr_interfaces();
const Interfaces& ext_interfaces();

// Request opcodes.
inline constexpr std::uint32_t kManagerCreateDataSource = 0;
inline constexpr std::uint32_t kManagerGetDataDevice = 1;
inline constexpr std::uint32_t kManagerDestroy = 2;
inline constexpr std::uint32_t kDeviceSetSelection = 0;
inline constexpr std::uint32_t kDeviceDestroy = 1;
inline constexpr std::uint32_t kSourceOffer = 0;
inline constexpr std::uint32_t kSourceDestroy = 1;
inline constexpr std::uint32_t kOfferReceive = 0;
inline constexpr std::uint32_t kOfferDestroy = 1;

// Event handlers, in the protocol's event order.
struct DeviceListener {
    void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);
};

struct SourceListener {
    void (*send)(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd);
    void (*cancelled)(void* data, wl_proxy* source);
};

struct OfferListener {
    void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};

}  // namespace wim_dax::platform::wayland::data_control
