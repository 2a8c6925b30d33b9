/*
 * Runs the application inside the test process and sends it commands as a window's page would. A
 * test calls start() first, which registers the services, runs the setup and obtains the bridge;
 * call() then passes a command through that bridge and blocks until the reply arrives. data() and
 * error() build on call(), each expecting one of the two reply statuses and unpacking its payload.
 */
#pragma once

// The running application set up headless in a temporary home, over the application's own
// dispatcher, and called through the windows' bridge with a page's JSON.

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_commands.h"
#include "app/asset_server_start.h"
#include "app/generated_context.h"
#include "app/setup.h"
#include "models/external_storage_refresh.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/log/file_log_level.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::app::test {

class HeadlessBridge : public testing::Test {
protected:
    // The level outlives a single fixture, so it is set here and again on teardown: a command that
    // changes it in one test does not affect the next.
    HeadlessBridge() { log::file_log_level.store(4); }
    ~HeadlessBridge() override {
        // The watcher stops before the state is cleared, and both happen while the members, the
        // temporary home included, still exist.
        models::stop_external_model_storage_watcher();
        app_->state().clear();
        log::file_log_level.store(4);
    }

    void start() {
        app_->manage(dispatcher_);
        // What the shell's plugins give a headless start.
        app_->manage<platform::keyboard::GlobalShortcutService>(
            std::make_shared<platform::keyboard::HeadlessShortcutService>());
        ASSERT_TRUE(setup_app(app_, {}));
        bridge_ = bridge_for(app_);
    }

    // The page's answer: {"status": "ok", "data": ...} or {"status": "error", "error": ...}.
    nlohmann::ordered_json call(const std::string& command,
                                nlohmann::json args = nlohmann::json::object(),
                                const std::string& window = "main") {
        using namespace std::chrono_literals;
        const auto origin = app_->try_state<AssetServerOrigin>()->value;
        // Shared with the reply callback, so a reply that comes after the wait has given up still
        // finds a live promise.
        auto answered = std::make_shared<std::promise<nlohmann::ordered_json>>();
        auto answer = answered->get_future();
        bridge_(
            {.window = window,
             .page_url = origin + "/",
             .page_trusted = true,
             .message = {{"cmd", command}, {"args", std::move(args)}}},
            [answered](nlohmann::ordered_json reply) { answered->set_value(std::move(reply)); });
        if (answer.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << command << " was not answered";
            return nullptr;
        }
        return answer.get();
    }
    nlohmann::ordered_json data(const std::string& command,
                                nlohmann::json args = nlohmann::json::object()) {
        const auto answer = call(command, std::move(args));
        EXPECT_EQ(answer["status"], "ok") << command << ": " << answer.dump();
        return answer["data"];
    }
    std::string error(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                      const std::string& window = "main") {
        const auto answer = call(command, std::move(args), window);
        EXPECT_EQ(answer["status"], "error") << command << ": " << answer.dump();
        return answer.value("error", "");
    }

    // Declared first, so the home is in place before the application is created and is destroyed
    // after it.
    wim_dax::test::TempHome home_;
    wim_dax::test::LogCapture logs_;
    shell::AppHandle app_ = shell::App::create({.context = *generated_context()});
    std::shared_ptr<platform::CommandDispatcher> dispatcher_ = table_dispatcher();
    shell::BridgeHandler bridge_;
};

}  // namespace wim_dax::app::test
