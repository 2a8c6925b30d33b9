#include "platform/native_bridge/active_browser_url.h"

#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/browser_page_address.h"
#include "platform/text/trim.h"
#include "platform/threads/main_loop_thread.h"

namespace wim_dax::platform::native_bridge {
namespace {

// Inside the caller's wait of 500 ms, which began before the main thread took the task.
constexpr std::chrono::milliseconds kAddressLimit{400};

// The browsers that show their pages to assistive technologies, by the identity the front
// application has here: its WM_CLASS class on X11, its app id or Flatpak id on Wayland.
// Chromium and its relatives first, then Firefox and its forks.
const std::set<std::string, std::less<>>& browser_ids() {
    static const std::set<std::string, std::less<>> ids = {
        "Chromium",
        "chromium",
        "Chromium-browser",
        "chromium-browser",
        "org.chromium.Chromium",
        "Google-chrome",
        "google-chrome",
        "Google-chrome-beta",
        "google-chrome-beta",
        "Google-chrome-unstable",
        "google-chrome-unstable",
        "com.google.Chrome",
        "Brave-browser",
        "brave-browser",
        "com.brave.Browser",
        "Microsoft-edge",
        "microsoft-edge",
        "Microsoft-edge-beta",
        "microsoft-edge-beta",
        "com.microsoft.Edge",
        "Vivaldi-stable",
        "vivaldi-stable",
        "com.vivaldi.Vivaldi",
        "Opera",
        "opera",
        "com.opera.Opera",
        "firefox",
        "Firefox",
        "firefox-esr",
        "Firefox-esr",
        "org.mozilla.firefox",
        "librewolf",
        "LibreWolf",
        "io.gitlab.librewolf-community",
        "waterfox",
        "Waterfox",
        "net.waterfox.waterfox",
        "floorp",
        "one.ablaze.floorp",
        "zen",
        "app.zen_browser.zen",
    };
    return ids;
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge

extern "C" char* active_browser_url_for_bundle_id(const char* bundle_id) {
    using namespace wim_dax::platform::native_bridge;
    if (!wim_dax::threads::is_main_loop_thread() || bundle_id == nullptr) {
        return nullptr;
    }
    const std::string_view id(bundle_id);
    if (!browser_ids().contains(id)) {
        return nullptr;
    }
    const std::string answer = read_browser_page_address(id, kAddressLimit);
    const std::string_view address = wim_dax::text::trim(answer);
    return address.empty() ? nullptr : copy_bridge_text(address);
}
