#include "support/browser_view.h"

#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::test {

std::expected<std::unique_ptr<WebDriverSession>, std::string> open_browser_view(
    const TestBridgeApp& app, const std::filesystem::path& profile, std::string_view label,
    const std::string& path) {
    auto session = WebDriverSession::start(profile);
    if (!session) {
        return std::unexpected(session.error());
    }
    const auto& bridge = app.bridge();
    auto scripts = ui::view_start_scripts(label, "test");
    scripts.front() = ui::shell_start_script({{"label", label},
                                              {"platform", "linux"},
                                              {"version", "test"},
                                              {"bridge", "websocket"},
                                              {"url", bridge["url"]},
                                              {"token", bridge["token"]}});
    for (const auto& script : scripts) {
        if (auto added = (*session)->add_start_script(script); !added) {
            return std::unexpected(added.error());
        }
    }
    if (auto shown = (*session)->navigate(app.origin() + path); !shown) {
        return std::unexpected(shown.error());
    }
    return std::move(*session);
}

std::expected<std::unique_ptr<WebDriverSession>, std::string> open_main_view(
    const TestBridgeApp& app, const std::filesystem::path& profile) {
    auto browser = open_browser_view(app, profile, ui::kMainWindowLabel, "/");
    if (!browser) {
        return browser;
    }
    if (!(*browser)->devtools(
            "Emulation.setDeviceMetricsOverride",
            {{"width", 1280}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}})) {
        return std::unexpected("The browser refused the window size.");
    }
    return browser;
}

std::expected<std::vector<std::string>, std::string> policy_errors(WebDriverSession& browser) {
    const auto console = browser.console();
    if (!console) {
        return std::unexpected(console.error());
    }
    std::vector<std::string> errors;
    for (const auto& entry : *console) {
        const auto message = entry.value("message", "");
        if (message.find("Content Security Policy") != std::string::npos) {
            errors.push_back(message);
        }
    }
    return errors;
}

}  // namespace wim_dax::test
