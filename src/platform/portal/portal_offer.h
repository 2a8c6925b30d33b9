#pragma once

// What the desktop portal on the session bus offers: the version of each interface this
// program uses, 0 where the portal lacks it.

#include <cstdint>
#include <expected>
#include <string>

#include "platform/portal/portal_bus.h"

namespace wim_dax::platform::portal {

struct PortalOffer {
    std::uint32_t remote_desktop = 0;
    bool remote_keyboard = false;  // RemoteDesktop lists the keyboard among its devices
    std::uint32_t clipboard = 0;
    std::uint32_t global_shortcuts = 0;

    bool sends_keys() const { return remote_desktop != 0 && remote_keyboard; }
    bool anything() const { return sends_keys() || global_shortcuts != 0; }
};

// The version of one interface of the portal; 0 where it lacks it or no portal answers.
std::uint32_t interface_version(PortalBus& bus, const char* interface);

// Asks the portal (starting it when the bus can); fails when no portal answers.
std::expected<PortalOffer, std::string> read_portal_offer(PortalBus& bus);

}  // namespace wim_dax::platform::portal
