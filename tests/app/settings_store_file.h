#pragma once

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_writer.h"

namespace wim_dax::test {

// Writes `settings_store.json` into `data_dir`: the default record with `change` applied.
inline void write_settings_store(const std::filesystem::path& data_dir,
                                 const std::function<void(nlohmann::json&)>& change) {
    auto value = settings::settings_to_json_value(settings::default_settings()).value();
    change(value);
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / "settings_store.json") << nlohmann::json{{"settings", value}}.dump();
}

}  // namespace wim_dax::test
