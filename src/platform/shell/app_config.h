#pragma once

// Who the application is and what its pages live under, fixed when the program is built.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::shell {

struct DiskImageLayout {
    int window_width = 0;
    int window_height = 0;
    int app_x = 0;
    int app_y = 0;
    int applications_link_x = 0;
    int applications_link_y = 0;
};

// Data for a macOS bundle only: this shell packages nothing from it.
struct MacosBundle {
    std::string minimum_system_version;
    DiskImageLayout disk_image;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the per-user data and log folders
    std::string content_security_policy;
    std::optional<std::string> development_content_security_policy;
    std::string development_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    MacosBundle macos;
    nlohmann::ordered_json plugins;  // {"updater": {"endpoints", "pubkey", "windows"}}
};

}  // namespace wim_dax::shell
