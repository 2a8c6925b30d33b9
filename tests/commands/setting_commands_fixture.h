#pragma once

// The setting-command tests' application: a temporary home with a real settings_store.json, an
// in-memory secret store, recorded events and the command dispatcher, called through the
// command router with JSON arguments as a page sends them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_frame/router/command_router.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/tasks/task_runtime.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::commands::test {

class SettingCommandsTest : public ::testing::Test {
protected:
    SettingCommandsTest() {
        settings::read_copy(settings_);
        settings_.flush();
        events_.clear();
    }

    platform::CommandResult call(std::string_view command, const nlohmann::json& arguments = {}) {
        auto result = route(command, arguments);
        settings_.flush();
        return result;
    }

    // The one answer of a call made through the router, as a page makes it; a name the router
    // does not take is answered as the bridge answers it.
    platform::CommandResult route(std::string_view command, const nlohmann::json& arguments,
                                  std::string window = "main") {
        auto answered = std::make_shared<std::promise<platform::CommandResult>>();
        auto answer = answered->get_future();
        command_frame::router::ReplyHandle reply(
            std::string(command),
            [answered](const platform::CommandResult& result) { answered->set_value(result); });
        if (!router_.invoke_handler({std::string(command), arguments, std::move(window)},
                                    std::move(reply))) {
            return std::unexpected(platform::command_not_found(command));
        }
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return std::unexpected(std::string("the call was not answered in time"));
        }
        return answer.get();
    }

    // The answer of a command that must succeed.
    nlohmann::ordered_json ok(std::string_view command, const nlohmann::json& arguments = {}) {
        auto result = call(command, arguments);
        EXPECT_TRUE(result.has_value())
            << command << " " << arguments.dump() << ": " << (result ? "" : result.error());
        return result ? *result : nlohmann::ordered_json();
    }

    // A refusal: its text, the settings file byte-identical and no event sent.
    void refused(std::string_view command, const nlohmann::json& arguments,
                 const std::string& error) {
        const std::string before = file_text();
        events_.clear();
        const auto result = call(command, arguments);
        ASSERT_FALSE(result.has_value()) << command << " " << arguments.dump();
        EXPECT_EQ(result.error(), error) << command << " " << arguments.dump();
        EXPECT_EQ(file_text(), before) << command << " " << arguments.dump();
        EXPECT_TRUE(events_.events().empty()) << command << " " << arguments.dump();
    }

    // An argument error: whatever the bridge says, nothing is written or sent.
    void argument_error(std::string_view command, const nlohmann::json& arguments) {
        const std::string before = file_text();
        events_.clear();
        const auto result = call(command, arguments);
        ASSERT_FALSE(result.has_value()) << command << " " << arguments.dump();
        EXPECT_NE(result.error().find("command "), std::string::npos) << result.error();
        EXPECT_EQ(file_text(), before);
        EXPECT_TRUE(events_.events().empty());
    }

    std::string file_text() {
        settings_.flush();
        return wim_dax::test::read_file(store_path_);
    }

    // The record as the settings file holds it.
    nlohmann::json stored() { return nlohmann::json::parse(file_text()).at("settings"); }

    // Changes the stored settings before a case, without leaving events behind.
    void change(const std::function<void(settings::AppSettings&)>& edit) {
        auto copy = settings::read_copy(settings_);
        edit(*copy);
        settings::write_copy(settings_, copy);
        settings_.flush();
        events_.clear();
    }

    std::vector<nlohmann::json> setting_events() { return events_.payloads("settings-changed"); }

    wim_dax::test::TempHome home_;
    std::filesystem::path store_path_ = *settings::default_settings_store_path();
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    wim_dax::test::EventRecorder events_;
    settings::SettingsService settings_{{
        .store_path =
            [this] { return std::expected<std::filesystem::path, std::string>(store_path_); },
        .secrets = secrets_,
        .events = &events_,
        .store_options = {.autosave_delay = std::chrono::milliseconds(5)},
    }};
    platform::CommandDispatcher dispatcher_;
    tasks::TaskRuntime runtime_{{.workers = 2}};
    command_frame::router::CommandRouter router_{{
        .handlers = std::shared_ptr<const platform::CommandDispatcher>(std::shared_ptr<void>(),
                                                                       &dispatcher_),
        .spawn_task =
            [this](std::function<void()> task) { return runtime_.spawn(std::move(task)); },
    }};
};

}  // namespace wim_dax::commands::test
