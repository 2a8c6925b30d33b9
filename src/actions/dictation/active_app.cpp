#include "actions/dictation/active_app.h"

#include <cstdlib>
#include <memory>

#include "platform/apple/active_browser_url.h"
#include "platform/logging/log.h"
#include "settings/unicode_text.h"
#include "text_rules/frontmost_url.h"

namespace wim_dax::actions::dictation {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::active_app";

struct FreeCString {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

std::optional<std::string> bridge_browser_url(const std::string& bundle_id) {
    if (bundle_id.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::unique_ptr<char, FreeCString> answer(
        active_browser_url_for_bundle_id(bundle_id.c_str()));
    if (!answer) {
        return std::nullopt;
    }
    return std::string(answer.get());
}

std::optional<ActiveAppContext> detect_front_application(const DictationApp& app) {
    auto context = app.front_app->frontmost_app_context();
    if (context) {
        return std::move(*context);
    }
    log::debug(kLogTarget, "Could not detect frontmost app: {}", context.error());
    for (const std::string& label : app.windows->webview_labels()) {
        if (label == kOverlayLabel) {
            continue;
        }
        const auto focused = app.windows->is_focused(label);
        if (focused && *focused) {
            return ActiveAppContext{std::string(kOwnBundleId), std::string(kOwnAppName)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> frontmost_browser_url(const DictationApp& app,
                                                 std::string_view bundle_id) {
    const auto main_thread = app.main_thread;
    const BrowserUrlQuery ask = app.browser_url;
    return text_rules::frontmost_browser_url(
        [main_thread](std::function<void()> task) {
            return main_thread->post(std::move(task)).has_value();
        },
        [ask](const std::string& trimmed_id) -> std::optional<std::string> {
            const auto answer = ask(trimmed_id);
            if (!answer) {
                return std::nullopt;
            }
            const std::string url(settings::trim_white_space(*answer));
            return url.empty() ? std::nullopt : std::optional(url);
        },
        bundle_id);
}

}  // namespace wim_dax::actions::dictation
