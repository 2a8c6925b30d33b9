#include "platform/wayland/data_control_protocol.h"

#include <array>
#include <string>

namespace wim_dax::platform::wayland::data_control {
namespace {

// The message tables of one naming of the protocol. The wlroots naming is at version 2 for the
// manager and the device (the primary selection came with it); the standard one at version 1.
struct Tables {
    Tables(const std::string& prefix, bool versioned)
        : manager_name(prefix + "_manager_v1"),
          device_name(prefix + "_device_v1"),
          source_name(prefix + "_source_v1"),
          offer_name(prefix + "_offer_v1"),
          primary_signature(versioned ? "2?o" : "?o") {
        types = {nullptr, nullptr, &source, &device, &wl_seat_interface, &source, &offer};
        const wl_interface** none = &types[0];
        manager_requests = {{{"create_data_source", "n", &types[2]},
                             {"get_data_device", "no", &types[3]},
                             {"destroy", "", none}}};
        device_requests = {{{"set_selection", "?o", &types[5]},
                            {"destroy", "", none},
                            {"set_primary_selection", primary_signature.c_str(), &types[5]}}};
        device_events = {{{"data_offer", "n", &types[6]},
                          {"selection", "?o", &types[6]},
                          {"finished", "", none},
                          {"primary_selection", primary_signature.c_str(), &types[6]}}};
        source_requests = {{{"offer", "s", none}, {"destroy", "", none}}};
        source_events = {{{"send", "sh", none}, {"cancelled", "", none}}};
        offer_requests = {{{"receive", "sh", none}, {"destroy", "", none}}};
        offer_events = {{{"offer", "s", none}}};
        const int version = versioned ? 2 : 1;
        manager = {manager_name.c_str(), version, 3, manager_requests.data(), 0, nullptr};
        device = {device_name.c_str(), version, 3, device_requests.data(), 4, device_events.data()};
        source = {source_name.c_str(), 1, 2, source_requests.data(), 2, source_events.data()};
        offer = {offer_name.c_str(), 1, 2, offer_requests.data(), 1, offer_events.data()};
        interfaces = {&manager, &device, &source, &offer};
    }

    std::string manager_name, device_name, source_name, offer_name, primary_signature;
    std::array<const wl_interface*, 7> types{};
    std::array<wl_message, 3> manager_requests{};
    std::array<wl_message, 3> device_requests{};
    std::array<wl_message, 4> device_events{};
    std::array<wl_message, 2> source_requests{};
    std::array<wl_message, 2> source_events{};
    std::array<wl_message, 2> offer_requests{};
    std::array<wl_message, 1> offer_events{};
    wl_interface manager{}, device{}, source{}, offer{};
    Interfaces interfaces{};
};

}  // namespace

const Interfaces& wlr_interfaces() {
    static const Tables tables("zwlr_data_control", true);
    return tables.interfaces;
}

const Interfaces& ext_interfaces() {
    static const Tables tables("ext_data_control", false);
    return tables.interfaces;
}

}  // namespace wim_dax::platform::wayland::data_control
