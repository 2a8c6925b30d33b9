/*
 * Asks the portal, through blocking property reads on the bus, which interfaces it has and in
 * which version. A ping comes first and is the only step that can fail the whole query; after it,
 * an unreadable property just counts as a missing feature.
 */
#include "platform/portal/portal_offer.h"

namespace wim_dax::platform::portal {
namespace {

constexpr std::uint32_t kKeyboardDevice = 1;

std::expected<std::uint32_t, std::string> read_property(PortalBus& bus, const char* interface,
                                                        const char* name) {
    auto reply =
        bus.call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    Variant held(value);
    g_variant_unref(value);
    // g_variant_get_uint32 needs exactly this type; for another it would log a critical message
    // and return 0.
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        return std::unexpected(std::string("the portal's ") + name + " is not a number");
    }
    return g_variant_get_uint32(value);
}

}  // namespace

// Every failure becomes 0, a timeout as much as an interface the portal doesn't know.
std::uint32_t interface_version(PortalBus& bus, const char* interface) {
    return read_property(bus, interface, "version").value_or(0);
}

std::expected<PortalOffer, std::string> read_portal_offer(PortalBus& bus) {
    // Any answer of the portal's own object proves that it runs; an error names why not.
    if (auto peer = bus.call("org.freedesktop.DBus.Peer", "Ping", nullptr); !peer) {
        return std::unexpected("No desktop portal answers on the session bus: " + peer.error());
    }
    PortalOffer offer;
    offer.remote_desktop = interface_version(bus, "org.freedesktop.portal.RemoteDesktop");
    if (offer.remote_desktop != 0) {
        const auto devices =
            read_property(bus, "org.freedesktop.portal.RemoteDesktop", "AvailableDeviceTypes");
        // The property is a bit mask, so the keyboard may come with other devices: 3 & 1 is 1 and
        // counts, 2 & 1 is 0 and doesn't. A failed read also gives false.
        offer.remote_keyboard = devices && (*devices & kKeyboardDevice) != 0;
    }
    offer.clipboard = interface_version(bus, "org.freedesktop.portal.Clipboard");
    offer.global_shortcuts = interface_version(bus, "org.freedesktop.portal.GlobalShortcuts");
    return offer;
}

}  // namespace wim_dax::platform::portal
