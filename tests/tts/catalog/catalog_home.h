#pragma once

// A fresh home for the speech catalogue: its data folder, the speech model store, and the
// local models folder registered so that storage locations can be told.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/storage/model_storage_roots.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::tts::catalog::test {

namespace fs = std::filesystem;

inline void touch(const fs::path& path, const std::string& body = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
}

class CatalogHome : public testing::Test {
protected:
    CatalogHome() {
        core::store_model_storage_roots({.local_root = models_dir()});
        settings::field::selected_tts_provider_id(settings) = "system_builtin";
        settings::field::selected_tts_model_id(settings) = "system-default";
    }
    ~CatalogHome() override { core::store_model_storage_roots({}); }

    fs::path models_dir() const { return home.data_dir() / "com.tavrolin.wimdax" / "models"; }
    fs::path store() const { return models_dir() / "tts" / "store"; }
    // A drive with a models folder, connected from now on.
    fs::path connect_drive() {
        const fs::path drive = home.root() / "drive" / "models";
        fs::create_directories(drive);
        core::store_model_storage_roots({.status = {.enabled = true, .connected = true},
                                         .local_root = models_dir(),
                                         .active_root = drive});
        return drive;
    }

    wim_dax::test::TempHome home;
    settings::SettingsCopy settings_copy;  // every default
    settings::AppSettings& settings = *settings_copy;
};

}  // namespace wim_dax::tts::catalog::test
