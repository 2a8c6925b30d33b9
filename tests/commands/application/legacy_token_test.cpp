/*
 * Puts a settings file with a clear-text token on disk, loads it through a settings service and
 * checks that the dispatcher's answer to get_app_settings keeps the token's key but carries an
 * empty value.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/application/application_commands.h"
#include "platform/opener/xdg_opener.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "settings/settings_writer.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::commands::application {
namespace {

// A store written before the token moved to the secret store still holds it in clear; the
// pages never receive it.
TEST(BoundaryJson, SettingsAnswerCarriesNoLegacyToken) {
    test::TempHome home;
    const std::filesystem::path store = *settings::default_settings_store_path();
    std::filesystem::create_directories(store.parent_path());
    auto record = settings::settings_to_json_value(*settings::SettingsCopy()).value();
    record["http_api_token"] = "old-token";
    record["push_to_talk"] = false;  // shows the answer comes from this store
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the service can read it.
    std::ofstream(store) << nlohmann::json{{"settings", record}}.dump();

    test::EventRecorder events;
    settings::SettingsService settings{{
        .store_path = [&] { return std::expected<std::filesystem::path, std::string>(store); },
        .secrets = std::make_shared<secrets::MemorySecretStore>(),
        .events = &events,
    }};
    opener::XdgOpener opener;
    platform::CommandDispatcher dispatcher;
    ApplicationServices services{settings, events, opener, [] {}, [] {}};
    ASSERT_TRUE(register_application_commands(dispatcher, services));

    const auto answer = dispatcher.invoke("get_app_settings", "main", nlohmann::json::object());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["push_to_talk"], false);
    // Asserted before the read below: answer is const, and operator[] on a const JSON object must
    // not be given a key it lacks.
    ASSERT_TRUE(answer->contains("http_api_token"));
    EXPECT_EQ((*answer)["http_api_token"], "");
    // Searching the whole text also finds the token under another key or deeper in the answer.
    EXPECT_EQ(answer->dump().find("old-token"), std::string::npos);
}

}  // namespace
}  // namespace wim_dax::commands::application
