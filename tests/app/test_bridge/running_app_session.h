#pragma once

// The real wim_dax binary started headless in a temporary home, with a client of its test
// bridge that has said hello as the main window.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "support/build_paths.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"

namespace wim_dax::app::test_bridge {

class RunningAppSession : public testing::Test {
protected:
    using json = nlohmann::json;

    void start() {
        app_ = std::make_unique<test::TestBridgeApp>(WIM_DAX_BINARY, home_,
                                                     home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        client_ = std::make_unique<test::BridgeClient>(app_->port(), app_->origin());
        ASSERT_TRUE(client_->open());
        client_->send({{"type", "hello"}, {"token", app_->bridge()["token"]}, {"label", "main"}});
        ASSERT_TRUE(client_->receive().message) << app_->output();
    }

    // The answer of call `id`; events met on the way are kept. A command may load a model, which
    // takes a while on a busy machine: the wait is for the answer, not for any message.
    json invoke(int id, const std::string& command, json args = json::object(),
                std::chrono::milliseconds limit = std::chrono::minutes(3)) {
        client_->send({{"type", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}});
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const auto got = client_->receive(std::max(left, std::chrono::milliseconds(0)));
            if (!got.message) {
                ADD_FAILURE() << "no answer to " << command << "\n" << app_->output();
                return json();
            }
            if ((*got.message)["type"] == "result" && (*got.message)["id"] == id) {
                return *got.message;
            }
            events_.push_back(*got.message);
            event_texts_.push_back(got.text);
        }
    }

    // The payload of the first `event` the main window receives within `limit`.
    std::optional<json> next_event(const std::string& event, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = client_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!got.message) {
                return std::nullopt;
            }
            if (got.message->value("type", "") == "event" &&
                got.message->value("event", "") == event) {
                return (*got.message)["payload"];
            }
        }
        return std::nullopt;
    }

    test::TempHome home_;
    std::unique_ptr<test::TestBridgeApp> app_;
    std::unique_ptr<test::BridgeClient> client_;
    std::vector<json> events_;
    std::vector<std::string> event_texts_;  // the events met by invoke(), as sent
};

// The session over a PulseAudio daemon of its own, with dictation's debug lines on the console.
class PulseAppSession : public RunningAppSession {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    }

    test::PulseDaemon daemon_{home_};
};

}  // namespace wim_dax::app::test_bridge
