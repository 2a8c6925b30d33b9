#pragma once

// A page of the running program in headless Chromium as the window `label` would show it: the
// start scripts of that window's view, with the test bridge's address in the start object. With
// a `view_bridge` script the start object names the WebKit bridge instead, and that script
// stands in for the view's message handlers.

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
    const std::string& path, const std::string& view_bridge = {});

// The main window's page at "/" in a window of 1280 by 900 pixels.
std::expected<std::unique_ptr<WebDriverSession>, std::string> open_main_view(
    const TestBridgeApp& app, const std::filesystem::path& profile,
    const std::string& view_bridge = {});

// A `view_bridge` for the page of window `label`: the view's message handlers as WebKit offers
// them, where the page's test answers the calls it puts in `window.__fake` (a function from the
// call's arguments to the bridge's answer, {status, data} or {status, error}) and every other
// call goes to the running program. `window.__emit(event, payload)` sends an event as the shell
// does, `window.__calls` lists the calls made, and `window.__dropClaimed` is the page's last
// claim of the window's file drops.
std::string view_bridge_to_program(const TestBridgeApp& app, std::string_view label);

// The console entries since the last look that name the content security policy.
std::expected<std::vector<std::string>, std::string> policy_errors(WebDriverSession& browser);

}  // namespace wim_dax::test
