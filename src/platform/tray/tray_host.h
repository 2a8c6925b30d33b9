#pragma once

// The platform's status item as the tray uses it: icon, menu, visibility. Clicks on the menu
// come back through the handler given when the item was made. The tray builds the menu; the
// platform only renders it.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::tray {

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string label;
    std::string accelerator;  // "Ctrl+Q"; empty for none
    bool enabled = true;
    bool separator = false;
    bool operator==(const TrayMenuEntry&) const = default;
};

using TrayMenuModel = std::vector<TrayMenuEntry>;

using TrayClickHandler = std::function<void(std::string_view item_id)>;

class TrayHost {
public:
    virtual ~TrayHost() = default;
    // Whether the platform can read the image; the reason when it cannot.
    virtual std::expected<void, std::string> load_icon(const std::filesystem::path& path) = 0;
    virtual std::expected<void, std::string> set_icon(const std::filesystem::path& path) = 0;
    // Replaces the whole menu.
    virtual std::expected<void, std::string> set_menu(const TrayMenuModel& menu) = 0;
    virtual std::expected<void, std::string> set_visible(bool visible) = 0;
};

}  // namespace wim_dax::platform::tray
