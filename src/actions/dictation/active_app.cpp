/*
 * Finds out which application and which browser page a dictation is aimed at. Both functions work
 * only through the parts held in DictationApp, and both answer with nullopt instead of an error
 * when there is nothing to report.
 */
#include "actions/dictation/active_app.h"

#include "platform/log/log.h"
#include "text_rules/frontmost_url.h"

namespace wim_dax::actions::dictation {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::active_app";

}  // namespace

std::optional<ActiveAppContext> detect_front_application(const DictationApp& app) {
    auto context = app.front_app->frontmost_app_context();
    if (context) {
        return std::move(*context);
    }
    log::debug(kLogTarget, "Could not detect frontmost app: {}", context.error());
    // Reached only when the front application could not be read; a focused window of our own then
    // answers the question.
    for (const std::string& label : app.windows->webview_labels()) {
        if (label == kOverlayLabel) {
            continue;
        }
        const auto focused = app.windows->is_focused(label);
        // Two checks in one: a failed focus query counts as not focused, and the search goes on
        // with the next label.
        if (focused && *focused) {
            return ActiveAppContext{std::string(kOwnBundleId), std::string(kOwnAppName)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> frontmost_browser_url(const DictationApp& app,
                                                 std::string_view bundle_id) {
    // Copied so that the lambda shares ownership of the main thread object and does not depend on
    // `app`.
    const auto main_thread = app.main_thread;
    return text_rules::frontmost_browser_url(
        [main_thread](std::function<void()> task) {
            // A refused post becomes false, which tells the caller that the probe will not run.
            return main_thread->post(std::move(task)).has_value();
        },
        [bridge = app.browser_url](const std::string& trimmed_id,
                                   const text_rules::BrowserUrlSender& sender) {
            screen_context::probe_browser_url_on_main_thread(trimmed_id, sender, bridge);
        },
        bundle_id);
}

}  // namespace wim_dax::actions::dictation
