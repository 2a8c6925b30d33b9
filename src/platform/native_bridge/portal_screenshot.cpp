#include "platform/native_bridge/portal_screenshot.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/portal/portal_bus.h"
#include "platform/portal/portal_offer.h"
#include "platform/screen_capture/picture_file.h"
#include "platform/session/session.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr const char* kScreenshot = "org.freedesktop.portal.Screenshot";
// A desktop may ask the user the first time; a capture waits that long at most.
constexpr std::chrono::seconds kAnswerLimit{10};

// One connection for every capture, made when the first one needs it.
std::expected<std::shared_ptr<portal::PortalBus>, std::string> portal_bus() {
    static std::mutex mutex;
    static std::shared_ptr<portal::PortalBus> bus;
    const std::lock_guard lock(mutex);
    if (!bus) {
        auto connected = portal::PortalBus::connect();
        if (!connected) {
            return std::unexpected(connected.error());
        }
        bus = std::move(*connected);
    }
    return bus;
}

// The file a `file://` URI names; none for any other URI.
std::optional<std::filesystem::path> local_file(const std::string& uri) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path file(path);
    g_free(path);
    return file;
}

}  // namespace

bool portal_screenshot_available() {
    const session::Session& current = session::current_session();
    if (current.kind != session::SessionKind::Wayland ||
        current.family == session::CompositorFamily::Wlroots) {
        return false;
    }
    const auto bus = portal_bus();
    if (!bus) {
        return false;
    }
    // One property read: this is asked before every capture.
    return portal::interface_version(**bus, kScreenshot) != 0;
}

std::expected<screen_capture::ScreenBitmap, std::string> take_portal_screenshot() {
    const auto bus = portal_bus();
    if (!bus) {
        return std::unexpected("The desktop portal could not be reached: " + bus.error());
    }
    portal::Options options;
    options.add("interactive", g_variant_new_boolean(FALSE));
    const auto response = (*bus)->request(kScreenshot, "Screenshot", {g_variant_new_string("")},
                                          options, kAnswerLimit);
    if (!response) {
        return std::unexpected("The desktop portal took no screenshot: " + response.error());
    }
    if (response->code == portal::kResponseCancelled) {
        return std::unexpected(std::string(kPortalScreenshotRefused));
    }
    const auto uri = portal::lookup_text(response->results.get(), "uri");
    const auto file = uri ? local_file(*uri) : std::nullopt;
    if (response->code != portal::kResponseSuccess || !file) {
        return std::unexpected(std::string("The desktop portal took no screenshot."));
    }
    auto picture = screen_capture::read_picture_file(*file);
    // The desktop saved the picture for this capture only.
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    return picture;
}

}  // namespace wim_dax::platform::native_bridge
