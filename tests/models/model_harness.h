/*
 * Wires a settings service to a throwaway data folder and starts model managers over both, so a
 * test can lay out files first and then see what a start makes of them. Managers made one after
 * another share the folder, the settings and the recorders, which lets a test imitate a restart.
 * Settings events and model events go to separate recorders and can be counted apart.
 */
#pragma once

// A temporary data folder with a settings service, an event recorder and the means to build a
// model manager over them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/secrets/loopback_token.h"
#include "models/model_manager.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::models::testing {

// A file that cannot be opened reads as an empty string, so compare with text that is not empty.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The settings service is given addresses of members and a callback that captures this, so the
// harness must stay where it was built. settings_ is declared last and so destroyed first, while
// the members it refers to still exist.
class ModelHarness {
public:
    ModelHarness() {
        settings_ = std::make_unique<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path =
                [this] { return std::expected<std::filesystem::path, std::string>(store_path()); },
            .secrets = keyring_,
            .loopback_token = &token_,
            .events = &settings_events,
        });
    }

    std::filesystem::path data_dir() const { return home.data_dir() / "com.tavrolin.wimdax"; }
    std::filesystem::path stt_dir() const { return data_dir() / "models" / "stt"; }
    std::filesystem::path store_path() const { return data_dir() / "settings_store.json"; }

    settings::SettingsService& settings() { return *settings_; }

    // Replaces settings and events whatever the caller passed. A failed create becomes an
    // exception, which fails the test with its message.
    std::shared_ptr<ModelManager> manager(ModelManagerOptions options = {}) {
        options.settings = settings_.get();
        options.events = &events;
        if (!options.resource_dir) {
            options.resource_dir = home.root() / "no-resources";
        }
        auto made = ModelManager::create(std::move(options));
        if (!made) {
            throw std::runtime_error(made.error());
        }
        return *made;
    }

    test::TempHome home;
    test::EventRecorder events;
    test::EventRecorder settings_events;

private:
    std::shared_ptr<secrets::MemorySecretStore> keyring_ =
        std::make_shared<secrets::MemorySecretStore>();
    core::LoopbackToken token_{*keyring_};
    std::unique_ptr<settings::SettingsService> settings_;
};

}  // namespace wim_dax::models::testing
