#pragma once

// Routes that change the settings, served over a real settings file in a temporary data folder:
// what is stored is read back from `settings_store.json`, and each write is counted by its
// settings-changed event.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"

namespace wim_dax::http_api::test {

struct SettingsFileRoutes : ::testing::Test {
    SettingsFileRoutes() {
        api.serve_with(RouteState(api.loopback, settings));
        // The first read stores the defaults; later counts see only the tests' own writes.
        (void)settings::read_copy(*settings);
        api.events.clear();
    }

    // The settings as the file holds them.
    nlohmann::json stored() {
        settings->flush();
        std::ostringstream text;
        text << std::ifstream(data_dir / "settings_store.json").rdbuf();
        return nlohmann::json::parse(text.str())["settings"];
    }
    template <class Items>
    std::vector<std::string> ids(const Items& items) {
        std::vector<std::string> listed;
        for (const auto& item : items) {
            listed.push_back(item["id"]);
        }
        return listed;
    }
    std::size_t announced() const { return api.events.count("settings-changed"); }

    wim_dax::test::TempHome home;
    std::filesystem::path data_dir = home.data_dir() / "wim-dax";
    ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(data_dir);
};

}  // namespace wim_dax::http_api::test
