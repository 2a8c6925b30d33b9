/*
 * Gives a tray controller all it needs to run and keeps what it does in return for a test to read.
 * A test makes a TrayFixture, places images with add_image, builds the controller from parts(),
 * then looks at the host's lists or at steps. Several callbacks in parts() point back into the
 * fixture, so it must outlive the controller and must not be moved.
 */
#pragma once

// A tray over a real application object: real settings in a temporary home, its events
// recorded, and a status item that records what it is asked.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/secrets/memory_secret_store.h"
#include "platform/shell/app.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/fixture_cache.h"
#include "support/temp_home.h"
#include "tray/tray_controller.h"

namespace wim_dax::tray::test {

// Reads an image as GdkPixbuf would at the least: a file that starts with the PNG signature.
class RecordingTrayHost final : public platform::tray::TrayHost {
public:
    // Only checks the file and records nothing, so a candidate that was tried and refused never
    // shows up in icons. The error_code overload makes a missing path yield false and not an
    // exception.
    std::expected<void, std::string> load_icon(const std::filesystem::path& path) override {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return std::unexpected("Failed to open file '" + path.string() + "'");
        }
        const std::string bytes = wim_dax::test::read_file(path);
        // Compares the first eight bytes and decodes nothing, so a truncated PNG would pass.
        if (!bytes.starts_with("\x89PNG\r\n\x1a\n")) {
            return std::unexpected(std::string("Unrecognized image file format"));
        }
        return {};
    }
    std::expected<void, std::string> set_icon(const std::filesystem::path& path) override {
        std::lock_guard lock(mutex);
        icons.push_back(path);
        return {};
    }
    std::expected<void, std::string> set_menu(const platform::tray::TrayMenuModel& menu) override {
        std::lock_guard lock(mutex);
        menus.push_back(menu);
        return {};
    }
    std::expected<void, std::string> set_visible(bool visible) override {
        std::lock_guard lock(mutex);
        visibility.push_back(visible);
        return {};
    }

    // Guards the three lists while the setters append to them.
    std::mutex mutex;
    std::vector<std::filesystem::path> icons;
    std::vector<platform::tray::TrayMenuModel> menus;
    std::vector<bool> visibility;
};

class TrayFixture {
public:
    TrayFixture() {
        app->manage(settings);
        // The first load stores the defaults and says so; tests watch what comes after.
        (void)settings::read_copy(*settings);
        events->clear();
        // Both folders start without images, so every icon candidate is missing until a test adds
        // one.
        std::filesystem::create_directories(resources / "resources");
        std::filesystem::create_directories(resources / "icons");
    }

    // Passing false leaves the host null, as when no tray is registered. The resource root is
    // copied into its callback, but light is read through the fixture on each call, so a test can
    // flip it between updates.
    TrayParts parts(bool with_host = true) {
        return {
            .app = app,
            .host = with_host ? host : nullptr,
            .resolve_resource = [root = resources](std::string_view relative)
                -> std::expected<std::filesystem::path, std::string> { return root / relative; },
            .is_light_appearance = [this] { return light; },
            .cancel_current_operation = [this] { steps.push_back("cancel"); },
            .show_main_window = [this] { steps.push_back("show_main_window"); },
            .request_meeting_stop = [this] { steps.push_back("request_meeting_stop"); },
            .speak_selection = [this] { steps.push_back("speak_selection"); }};
    }

    // One of the project's images under the resource folder.
    void add_image(const std::string& relative) const {
        // Each image is a copy of the same picture, so tests tell them apart by path. Adding the
        // same path twice throws, because copy_file does not overwrite by default.
        std::filesystem::create_directories((resources / relative).parent_path());
        std::filesystem::copy_file(wim_dax::test::resource_path("tray_idle.png"),
                                   resources / relative);
    }

    // Change receives the settings by reference and edits them in place. The recorded events are
    // cleared after the write, which also drops those from before the call.
    template <typename Change>
    void change_settings(Change change) {
        auto copy = settings::read_copy(*settings);
        change(*copy);
        settings::write_copy(*settings, copy);
        events->clear();
    }

    // The order of these members matters. The home comes first because resources is built from its
    // root, and events precedes settings, which keeps a bare pointer to it; members are destroyed
    // in reverse, so the recorder outlasts the service.
    wim_dax::test::TempHome home;
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    shell::AppHandle app = shell::App::create({.events = events});
    std::shared_ptr<settings::SettingsService> settings =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = settings::default_settings_store_path,
            .secrets = std::make_shared<secrets::MemorySecretStore>(),
            .events = events.get()});
    std::shared_ptr<RecordingTrayHost> host = std::make_shared<RecordingTrayHost>();
    std::filesystem::path resources = home.root() / "app";
    bool light = false;
    std::vector<std::string> steps;
};

}  // namespace wim_dax::tray::test
