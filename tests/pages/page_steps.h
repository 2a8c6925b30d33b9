#pragma once

// Steps of the page tests that drive the real program's pages in Chromium: waiting for a
// condition in the page, pressing keys as a keyboard does and reading what the program stored.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/webdriver_client.h"

namespace wim_dax::test {

// A page script that waits up to `ms` for `condition` (an expression) and answers the time it
// took in milliseconds, or "timeout".
std::string wait_script(const std::string& condition, int ms);

// Runs `wait_script` and expects a number; answers it (null when it timed out).
nlohmann::json wait_for(WebDriverSession& page, const std::string& condition, int ms);

// A script condition: a button whose text is `text` is there and enabled.
std::string button_ready(const std::string& text);
// Clicks the first enabled button whose text is `text`; a failure when there is none.
void click_button(WebDriverSession& page, const std::string& text);

// After the onboarding: waits up to `ms` for Home to show its history rows or to say it could not
// load, and answers the failure's text ("" when the rows came; the wait's end when neither did).
std::string home_failure(WebDriverSession& page, int ms);

// One key down and up through the browser's input, as a keyboard sends it: `key` holds the
// DevTools fields (key, code, windowsVirtualKeyCode, text).
void press(WebDriverSession& page, const nlohmann::json& key, int modifiers = 0);
// Down or up alone, for chords held across several keys.
void key_event(WebDriverSession& page, const nlohmann::json& key, bool down, int modifiers);

// The stored setting at `pointer` (a JSON pointer into the settings record, "/history_limit")
// once it equals `wanted`, within `limit`; else the last value read (null when it or the file is
// missing). A step that acts again when nothing came of it asks for a short limit.
nlohmann::json stored_setting(const std::filesystem::path& data_dir, const std::string& pointer,
                              const nlohmann::json& wanted,
                              std::chrono::milliseconds limit = std::chrono::seconds(30));

// Whether the stored settings record passes `test` within `limit`, read again and again (null
// while the file is missing or unreadable).
bool stored_settings_pass(const std::filesystem::path& data_dir,
                          const std::function<bool(const nlohmann::json& settings)>& test,
                          std::chrono::milliseconds limit);

// DevTools modifier bits.
inline constexpr int kControl = 2;
inline constexpr int kShift = 8;

}  // namespace wim_dax::test
