/*
 * Builds the ground a shortcut test stands on. The constructor stores the wanted settings, then
 * registers settings, shortcut service, dispatcher and coordinator in the application's state. A
 * test acts through invoke() and reads the outcome from the coordinator, the settings or the
 * stored file. Settings, dispatcher and coordinator are owned jointly with the state, so the
 * references handed out last as long as the fixture.
 */
#pragma once

// The shortcuts' share of set-up in a home of the test's own: real settings, the dispatcher,
// the given desktop shortcut service and a coordinator that keeps what it is sent, on a
// running headless application.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "actions/dictation/transcription_coordinator.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/keyboard/global_shortcut_service.h"
#include "platform/secrets/memory_secret_store.h"
#include "recording_coordinator.h"
#include "running_app.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"

namespace wim_dax::app {

class ShortcutJoin {
public:
    explicit ShortcutJoin(settings::AppSettings stored,
                          std::shared_ptr<platform::keyboard::GlobalShortcutService> service) {
        path_ = home_.data_dir() / "settings_store.json";
        settings_ = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path =
                [path = path_] { return std::expected<std::filesystem::path, std::string>(path); },
            .secrets = std::make_shared<secrets::MemorySecretStore>(),
            .events = &app()->events(),
        });
        settings_->get_settings();
        // Written before the service is managed, so a lookup through the state finds these
        // settings from the first.
        settings_->write_settings(std::move(stored));
        app()->manage(settings_);
        app()->manage(service);
        app()->manage(dispatcher_);
        // Registered under the interface type, so a lookup of TranscriptionCoordinator finds the
        // recording one.
        app()->manage<actions::TranscriptionCoordinator>(coordinator_);
    }
    // Drops the state's references while the application still exists, since the settings service
    // keeps a pointer to its events.
    ~ShortcutJoin() { running_.app()->state().clear(); }

    const shell::AppHandle& app() { return running_.app(); }
    test::RecordingCoordinator& coordinator() { return *coordinator_; }
    settings::SettingsService& settings() { return *settings_; }

    platform::CommandResult invoke(std::string_view command, const nlohmann::json& arguments) {
        return dispatcher_->invoke(command, "main", arguments);
    }

    std::string stored_text() {
        // Pending writes must reach the disk before the file is read.
        settings_->flush();
        std::ifstream in(path_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Members are destroyed in reverse order, so the application and then the home outlast the
    // services declared below them.
    test::TempHome home_;
    test::RunningApp running_;
    std::filesystem::path path_;
    std::shared_ptr<settings::SettingsService> settings_;
    std::shared_ptr<platform::CommandDispatcher> dispatcher_ =
        std::make_shared<platform::CommandDispatcher>();
    std::shared_ptr<test::RecordingCoordinator> coordinator_ =
        std::make_shared<test::RecordingCoordinator>();
};

}  // namespace wim_dax::app
