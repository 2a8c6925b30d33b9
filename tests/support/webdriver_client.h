#pragma once

// A WebDriver client of chromedriver (over libcurl): one headless Chromium session with a fresh
// profile, scripts added to every new document, navigation, scripts run in the page and the
// browser's console log and screenshots.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/background_process.h"

namespace wim_dax::test {

class WebDriverSession {
public:
    // Starts chromedriver on a free port and a session whose profile lives in `profile`.
    static std::expected<std::unique_ptr<WebDriverSession>, std::string> start(
        const std::filesystem::path& profile);
    ~WebDriverSession();
    WebDriverSession(const WebDriverSession&) = delete;
    WebDriverSession& operator=(const WebDriverSession&) = delete;

    // Runs `source` in every document opened from now on, before the document's own scripts.
    std::expected<void, std::string> add_start_script(const std::string& source);
    // One command of the browser's DevTools protocol, for example "Emulation.setEmulatedMedia";
    // answers its result.
    std::expected<nlohmann::json, std::string> devtools(const std::string& command,
                                                        const nlohmann::json& params);
    // The loopback port of the browser's own DevTools server, for a connection of the test's.
    std::uint16_t devtools_port() const { return devtools_port_; }
    std::expected<void, std::string> navigate(const std::string& url);
    // Runs `body` as an async function in the page and returns what it resolves to.
    std::expected<nlohmann::json, std::string> run(const std::string& body);
    // Writes what the page shows to `png` as a PNG file.
    std::expected<void, std::string> screenshot(const std::filesystem::path& png);
    // The console entries since the last call, each {"level", "message"}.
    std::expected<nlohmann::json, std::string> console();
    // The page as shown, as a PNG file at `path`.
    std::expected<void, std::string> save_screenshot(const std::filesystem::path& path);

private:
    WebDriverSession(std::unique_ptr<BackgroundProcess> driver, std::uint16_t port)
        : driver_(std::move(driver)), port_(port) {}
    std::expected<nlohmann::json, std::string> request(const std::string& method,
                                                       const std::string& path,
                                                       const nlohmann::json& body);

    std::unique_ptr<BackgroundProcess> driver_;
    std::uint16_t port_;
    std::string session_;
    std::uint16_t devtools_port_ = 0;
};

}  // namespace wim_dax::test
