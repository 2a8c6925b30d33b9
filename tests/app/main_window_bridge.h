#pragma once

// A client of the running program's test bridge that says hello as the main window and stays
// connected: it calls commands and keeps the events that arrive meanwhile.

#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "pages/second_client.h"
#include "support/background_process.h"
#include "support/file_bytes.h"

namespace wim_dax::test {

class MainWindowBridge {
public:
    // Waits for the bridge file the program writes at start.
    static std::expected<MainWindowBridge, std::string> connect(const BackgroundProcess& app,
                                                                const std::filesystem::path& file) {
        (void)app.wait_for_output(kAppStartedLine, std::chrono::seconds(120));
        auto address = bridge_address(nlohmann::json::parse(read_file(file), nullptr, false));
        if (!address) {
            return std::unexpected(address.error());
        }
        MainWindowBridge window;
        window.client_ = std::make_unique<BridgeClient>(address->port, address->origin);
        window.client_->send({{"type", "hello"}, {"token", address->token}, {"label", "main"}});
        if (const auto ready = window.client_->receive();
            !ready.message || (*ready.message)["type"] != "ready") {
            return std::unexpected(std::string("the test bridge did not say ready"));
        }
        return window;
    }

    // The command's data, or its error text as a JSON string. `quiet` bounds the wait for each
    // message: a command that loads a model may send nothing for longer than the default.
    nlohmann::json call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                        std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        const int id = ++last_id_;
        client_->send({{"type", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}});
        while (const auto message = receive(quiet)) {
            if ((*message)["type"] == "result" && (*message)["id"] == id) {
                return message->contains("data") ? (*message)["data"] : (*message)["error"];
            }
            events_.push_back(*message);
        }
        return "no answer to " + command;
    }

    // The payload of the next `event`, whether it came during a call or comes within 10 s.
    nlohmann::json next_event(const std::string& event) {
        for (;;) {
            while (!events_.empty()) {
                const nlohmann::json message = events_.front();
                events_.pop_front();
                if (message["type"] == "event" && message["event"] == event) {
                    return message["payload"];
                }
            }
            auto message = receive();
            if (!message) {
                return "no " + event + " event";
            }
            events_.push_back(std::move(*message));
        }
    }

private:
    std::optional<nlohmann::json> receive(
        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return client_->receive(limit).message;
    }

    std::unique_ptr<BridgeClient> client_;
    std::deque<nlohmann::json> events_;
    int last_id_ = 0;
};

}  // namespace wim_dax::test
