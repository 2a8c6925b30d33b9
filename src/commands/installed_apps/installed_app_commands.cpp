#include "commands/installed_apps/installed_app_commands.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "core/storage/storage_paths.h"
#include "platform/desktop_apps/desktop_entries.h"
#include "platform/desktop_apps/icon_images.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "platform/power/battery.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::commands::installed_apps {

namespace declared = command_frame::declarations;

namespace {

namespace fs = std::filesystem;
using IconResult = std::expected<std::optional<std::string>, std::string>;

constexpr std::string_view kLogTarget = "wim_dax::commands::installed_apps";

std::string bundle_id_of(const desktop_apps::DesktopEntry& entry) {
    return entry.startup_wm_class.empty() ? entry.id : entry.startup_wm_class;
}

bool is_bundle_id(std::string_view id) {
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// The icon named by the first shown entry of that bundle id, as PNG bytes.
std::optional<std::string> application_icon(std::string_view bundle_id) {
    for (const auto& entry : desktop_apps::list_desktop_entries()) {
        if (bundle_id_of(entry) == bundle_id) {
            return desktop_apps::named_icon_png(entry.icon);
        }
    }
    return std::nullopt;
}

std::optional<std::string> cached_data_url(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) {
        return std::nullopt;
    }
    return desktop_apps::png_data_url(bytes);
}

using JsonAnswer = std::expected<nlohmann::json, std::string>;

// A data URL, or null.
nlohmann::json nullable(const std::optional<std::string>& url) {
    return url ? nlohmann::json(*url) : nlohmann::json(nullptr);
}

}  // namespace

std::vector<InstalledApp> list_installed_apps() {
    std::vector<InstalledApp> apps;
    std::set<std::string> taken;
    for (const auto& entry : desktop_apps::list_desktop_entries()) {
        std::string id = bundle_id_of(entry);
        if (!taken.insert(id).second) {
            continue;
        }
        apps.push_back({.bundle_id = std::move(id),
                        .name = entry.name.empty() ? entry.file.stem().string() : entry.name});
    }
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return text::to_lower(a.name) < text::to_lower(b.name);
    });
    return apps;
}

IconResult get_app_icon(std::string_view bundle_id) {
    if (text::trim_ascii(bundle_id).empty() || !is_bundle_id(bundle_id)) {
        return std::nullopt;
    }
    auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(fmt::format("Failed to resolve app data dir: {}", data_dir.error()));
    }
    const fs::path cache_dir = *data_dir / "app-icons";
    if (auto created = core::ensure_dir(cache_dir); !created) {
        return std::unexpected(fmt::format("Failed to create icon cache dir: {}", created.error()));
    }
    const fs::path cached = cache_dir / (std::string(bundle_id) + ".png");
    std::error_code error;
    if (fs::exists(cached, error)) {
        return cached_data_url(cached);
    }
    const auto png = application_icon(bundle_id);
    if (!png) {
        return std::nullopt;
    }
    // Two first calls may race here: each writes a sibling of its own and renames it, so a
    // reader sees one whole PNG.
    if (auto written = kv_store::write_file_atomically(cached, *png); !written) {
        log::warn(kLogTarget, "Failed to cache the icon of {}: {}", bundle_id, written.error());
        return std::nullopt;
    }
    return cached_data_url(cached);
}

std::optional<std::string> get_file_icon(std::string_view path) {
    const std::string_view trimmed = text::trim_ascii(path);
    std::error_code error;
    if (trimmed.empty() || !fs::exists(fs::path(path), error)) {
        return std::nullopt;
    }
    return desktop_apps::file_icon_png(fs::path(path)).transform(desktop_apps::png_data_url);
}

std::expected<void, std::string> register_installed_app_commands(
    platform::CommandDispatcher& dispatcher) {
    using command_frame::settings_frame::no_argument;
    using command_frame::settings_frame::one_argument;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::is_laptop>([] {
                return std::expected<bool, std::string>(platform::power::has_system_battery());
            }),
            no_argument<declared::list_installed_apps>([] {
                return JsonAnswer(
                    nlohmann::json(*bindings::write_json_value(list_installed_apps())));
            }),
            one_argument<declared::get_app_icon, std::string>(
                [](const std::string& id) -> JsonAnswer {
                    auto icon = get_app_icon(id);
                    if (!icon) {
                        return std::unexpected(icon.error());
                    }
                    return nullable(*icon);
                }),
            one_argument<declared::get_file_icon, std::string>(
                [](const std::string& path) { return JsonAnswer(nullable(get_file_icon(path))); }),
        });
}

}  // namespace wim_dax::commands::installed_apps
