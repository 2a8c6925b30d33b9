/*
 * Starts the binary, waits for its start line and reads the asset server's port from its output.
 * The environment is prepared first, because the child takes its copy when it starts. If the start
 * line or the port line is missing, the constructor returns early with port_ still 0, which
 * ready() reports as false.
 */
#include "support/test_bridge_app.h"

#include <csignal>

#include "support/file_bytes.h"

namespace wim_dax::test {

using namespace std::chrono_literals;

TestBridgeApp::TestBridgeApp(const std::string& binary, TempHome& home,
                             std::optional<std::filesystem::path> bridge_file, Desktop desktop) {
    std::vector<std::string> argv{binary};
    if (desktop == Desktop::None) {
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        argv.push_back("--headless");
    }
    if (bridge_file) {
        home.set_env("WIM_DAX_TEST_BRIDGE", bridge_file->string());
    } else {
        home.unset_env("WIM_DAX_TEST_BRIDGE");
    }
    process_ = std::make_unique<BackgroundProcess>(argv);
    if (!process_->wait_for_output(kAppStartedLine, 120s)) {
        return;
    }
    const auto text = process_->output();
    constexpr std::string_view kListening = "Asset server listening on 127.0.0.1:";
    const auto at = text.find(kListening);
    if (at == std::string::npos) {
        return;
    }
    // Five characters hold the largest port, 65535; stoi stops at the first non-digit, so a
    // shorter "8080" followed by a newline gives 8080.
    port_ = static_cast<std::uint16_t>(std::stoi(text.substr(at + kListening.size(), 5)));
    if (bridge_file) {
        bridge_ = nlohmann::json::parse(read_file(*bridge_file), nullptr, false);
    }
}

std::optional<int> TestBridgeApp::quit() {
    process_->send_signal(SIGTERM);
    return process_->wait(60s);
}

}  // namespace wim_dax::test
