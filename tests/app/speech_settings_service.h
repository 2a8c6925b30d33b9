#pragma once

// A settings service over a real `settings_store.json`, as the speech tests start from.

#include <filesystem>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"

namespace wim_dax::test {

// The store written as `write_settings_store` does, with the speech provider "system_builtin"
// chosen before `change`, and read once.
inline std::shared_ptr<settings::SettingsService> speech_settings_service(
    const std::filesystem::path& data_dir, const std::function<void(nlohmann::json&)>& change) {
    write_settings_store(data_dir, [&](nlohmann::json& s) {
        s["selected_tts_provider_id"] = "system_builtin";
        if (change) {
            change(s);
        }
    });
    auto service = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path =
            [file = data_dir / "settings_store.json"] {
                return std::expected<std::filesystem::path, std::string>(file);
            },
        .secrets = std::make_shared<secrets::MemorySecretStore>(),
    });
    (void)settings::read_copy(*service);
    return service;
}

}  // namespace wim_dax::test
