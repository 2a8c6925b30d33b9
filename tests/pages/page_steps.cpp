/*
 * Drives a page through scripts and key events sent over the WebDriver session, and polls the
 * settings file the program writes. The waits in the page share one script builder, which answers
 * a number on success and a string on timeout, so callers test the type of the answer and not its
 * truth. The waits on disk share one polling loop in the same way, with the caller's test deciding
 * when to stop.
 */
#include "pages/page_steps.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace wim_dax::test {

using nlohmann::json;

// The condition is pasted in unescaped and tried before the first sleep, so one that already holds
// can answer 0. The script returns on both paths: statements may be put before it but not after
// it, and they must not declare `start` in the same scope.
std::string wait_script(const std::string& condition, int ms) {
    return "const start = performance.now();"
           "while (performance.now() - start < " +
           std::to_string(ms) + ") { if (" + condition +
           ") return Math.round(performance.now() - start);"
           "  await new Promise((r) => setTimeout(r, 10)); }"
           "return 'timeout';";
}

json wait_for(WebDriverSession& page, const std::string& condition, int ms) {
    const auto took = page.run(wait_script(condition, ms));
    EXPECT_TRUE(took) << took.error();
    EXPECT_TRUE(took && took->is_number()) << condition;
    // A driver error and a timeout both end as null; the expectations above record the failure
    // without ending the test.
    return took && took->is_number() ? *took : json();
}

std::string button_ready(const std::string& text) {
    // Dumping the text as JSON yields a quoted, escaped literal that is valid in the script, so
    // quotes in a label can't break it.
    return "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === " +
           json(text).dump() + " && !b.disabled)";
}

std::string home_failure(WebDriverSession& page, int ms) {
    constexpr const char* kFailure = "document.querySelector('.shell-section-failed')";
    const std::string rows =
        "document.querySelector('[data-section=\"history\"] [data-testid=\"history-entries\"] li')";
    // The driver ends a page script after 30 s, so a longer wait is asked for in parts.
    constexpr int kPart = 20000;
    const std::string settled = rows + " !== null || " + kFailure + " !== null";
    bool shown = false;
    // With `ms` at 45000 the parts are 20000, 20000 and 5000. A timeout answers a string, so
    // `shown` stays false and the next part runs.
    for (int left = ms; left > 0 && !shown; left -= kPart) {
        const auto took = page.run(wait_script(settled, std::min(left, kPart)));
        if (!took) {
            return "Home's state could not be read: " + took.error();
        }
        shown = took->is_number();
    }
    if (!shown) {
        return "Home showed neither its history nor a failure within the wait.";
    }
    // Rows without a failure give the empty string; if both are present, the failure's text is
    // what counts.
    const auto failure = page.run(std::string("return ") + kFailure + "?.innerText ?? '';");
    if (!failure || !failure->is_string()) {
        return "Home's state could not be read: " + (failure ? failure->dump() : failure.error());
    }
    return failure->get<std::string>();
}

void click_button(WebDriverSession& page, const std::string& text) {
    // Finding and clicking happen in one script run, so the page can't replace the button in
    // between.
    const auto clicked = page.run(
        "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() "
        "=== " +
        json(text).dump() + " && !b.disabled); if (b) b.click(); return !!b;");
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_EQ(*clicked, true) << "no button " << text;
}

void key_event(WebDriverSession& page, const json& key, bool down, int modifiers) {
    json event = key;
    event["type"] = down ? "keyDown" : "keyUp";
    event["modifiers"] = modifiers;
    if (!down) {
        // Only the key down carries the text to type.
        event.erase("text");
    }
    const auto sent = page.devtools("Input.dispatchKeyEvent", event);
    EXPECT_TRUE(sent) << sent.error();
}

void press(WebDriverSession& page, const json& key, int modifiers) {
    key_event(page, key, true, modifiers);
    key_event(page, key, false, modifiers);
}

bool stored_settings_pass(const std::filesystem::path& data_dir,
                          const std::function<bool(const json& settings)>& test,
                          std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream file(data_dir / "settings_store.json");
        // Parsing without exceptions turns a missing or half-written file into a discarded value,
        // which is no object, so `test` gets null and must cope with it.
        const auto stored = json::parse(file, nullptr, false);
        if (test(stored.is_object() && stored.contains("settings") ? stored["settings"] : json())) {
            return true;
        }
        // The deadline is checked after the test, so even a limit of zero reads the file once.
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

json stored_setting(const std::filesystem::path& data_dir, const std::string& pointer,
                    const json& wanted, std::chrono::milliseconds limit) {
    const json::json_pointer at(pointer);
    json value;
    (void)stored_settings_pass(
        data_dir,
        [&](const json& settings) {
            // Kept outside the lambda so that the last value read survives a timeout. A `wanted`
            // of null is met at once when the setting or the file is missing.
            value = settings.is_object() && settings.contains(at) ? settings[at] : json();
            return value == wanted;
        },
        limit);
    return value;
}

}  // namespace wim_dax::test
