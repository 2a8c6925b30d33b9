#pragma once

// A page of the running program in headless Chromium as the window `label` would show it: the
// start scripts of that window's view, with the test bridge's address in the start object.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/test_bridge_app.h"
#include "support/webdriver_client.h"

namespace wim_dax::test {

std::expected<std::unique_ptr<WebDriverSession>, std::string> open_browser_view(
    const TestBridgeApp& app, const std::filesystem::path& profile, std::string_view label,
    const std::string& path);

// The main window's page at "/" in a window of 1280 by 900 pixels.
std::expected<std::unique_ptr<WebDriverSession>, std::string> open_main_view(
    const TestBridgeApp& app, const std::filesystem::path& profile);

// The console entries since the last look that name the content security policy.
std::expected<std::vector<std::string>, std::string> policy_errors(WebDriverSession& browser);

}  // namespace wim_dax::test
