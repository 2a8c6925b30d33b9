/*
 * Turns on the desktop's accessibility support once the write rules need page addresses. The same
 * check runs at start-up and after each settings change, as a task of its own, and a shared flag
 * ends the attempts after the first success.
 */
#include "app/browser_address_setup.h"

#include <atomic>
#include <memory>

#include "app/log_targets.h"
#include "app/startup_tasks.h"
#include "platform/accessibility/accessibility_switch.h"
#include "platform/log/log.h"
#include "platform/native_bridge/browser_page_address.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "text_rules/write_rule_records.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::app {
namespace {

// Three conditions must hold together: capture of addresses is allowed, write rules are on, and at
// least the rules themselves make use of addresses.
bool rules_read_addresses(const settings::AppSettings& settings) {
    return settings.write_rules_url_capture_enabled && text_rules::write_rules_enabled(settings) &&
           text_rules::write_rules_use_urls(settings.write_rules);
}

// Once the switch was seen on, it is left to the user and the desktop; the reader of the
// addresses is started then.
void turn_on_when_needed(const shell::App& app, std::atomic<bool>& seen_on) {
    const auto service = app.try_state<settings::SettingsService>();
    if (seen_on.load() || !service || !rules_read_addresses(service->get_settings())) {
        return;
    }
    const auto turned = accessibility::turn_on_desktop_accessibility();
    if (!turned) {
        log::debug(kRootLogTarget, "Could not turn on the desktop's accessibility support: {}",
                   turned.error());
        return;
    }
    // Set whether or not this call did the switching; the message below depends on that. A failure
    // returns earlier and leaves the flag down, so the next settings change tries again.
    seen_on.store(true);
    platform::native_bridge::prepare_browser_page_address();
    if (*turned) {
        log::info(kRootLogTarget,
                  "Turned on the desktop's accessibility support, so that browsers started from "
                  "now on tell the address of their page");
    }
}

}  // namespace

void support_browser_addresses(const shell::AppHandle& app) {
    const auto seen_on = std::make_shared<std::atomic<bool>>(false);
    const std::weak_ptr<shell::App> weak = app;
    // The listener holds the application weakly so as not to keep it alive, while a task that was
    // started holds it until the check is done.
    const auto check = [weak, seen_on] {
        if (const auto app = weak.lock()) {
            spawn_task(*app, [app, seen_on] { turn_on_when_needed(*app, *seen_on); });
        }
    };
    check();
    app->listen("settings-changed", [check](const nlohmann::json&) { check(); });
}

}  // namespace wim_dax::app
