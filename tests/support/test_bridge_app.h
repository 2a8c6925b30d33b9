#pragma once

// The wim_dax binary started for testing, with the test bridge when asked for: its asset
// server's port and the bridge file it wrote. By default it runs headless without a session bus;
// on a desktop of the test's own it uses that desktop's display and bus.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/temp_home.h"

namespace wim_dax::test {

class TestBridgeApp {
public:
    enum class Desktop { None, Current };

    // Starts `binary` in `home` and waits for its setup; `bridge_file` none: no bridge.
    TestBridgeApp(const std::string& binary, TempHome& home,
                  std::optional<std::filesystem::path> bridge_file,
                  Desktop desktop = Desktop::None);

    bool ready() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // {"url", "origin", "token"}; null without the bridge.
    const nlohmann::json& bridge() const { return bridge_; }
    std::string output() const { return process_->output(); }
    pid_t pid() const { return process_->pid(); }
    void send_signal(int signal_number) const { process_->send_signal(signal_number); }
    // SIGTERM, then the exit status.
    std::optional<int> quit();
    void send_signal(int signal) { process_->send_signal(signal); }
    // The exit status once the program ends by itself within `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) { return process_->wait(limit); }
    // Whether `text` has been printed `times` times within `limit`.
    bool printed(std::string_view text, std::chrono::milliseconds limit, std::size_t times) const {
        return process_->wait_for_output(text, limit, times);
    }

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::uint16_t port_ = 0;
    nlohmann::json bridge_;
};

}  // namespace wim_dax::test
