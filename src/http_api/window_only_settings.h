#pragma once

// What the local API may not choose for the user: a program that Wim Dax runs as the user (the
// external script that receives every dictation, the paste method that runs it, globally or in a
// write rule, and the speech runtime folder), and a speech back end this computer cannot run.
// The window chooses the first; nothing the second.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::http_api {

inline constexpr std::string_view kScriptChosenInTheWindow =
    "The external script receives every dictation, so only you choose it, in the Wim Dax window "
    "(Settings → Output & Paste → Paste Method); the local API cannot set it.";
inline constexpr std::string_view kScriptMethodChosenInTheWindow =
    "The External Script paste method hands every dictation to a program, so only you choose it, "
    "in the Wim Dax window (Settings → Output & Paste → Paste Method); the local API cannot set "
    "it.";

inline constexpr std::string_view kSpeechRuntimeChosenInTheWindow =
    "The speech runtime folder holds a program that Wim Dax runs as you, so only you choose it, "
    "in the Wim Dax window; the local API cannot set it.";

// For a window-only setting of no group above.
inline constexpr std::string_view kChosenInTheWindow =
    "This setting names a program that Wim Dax runs as you, so only you choose it, in the Wim Dax "
    "window; the local API cannot set it.";

// The sentence refusing a setting declared window-only to the local API (it names a program that
// Wim Dax runs, as `external_script_path` and `speech_runtime_path` do); none for any other key.
std::optional<std::string_view> program_setting_refusal(std::string_view key);

// Refuses a change from `before` to `after` that names another program for Wim Dax to run, makes
// the External Script method the paste method, or a write rule's, where it was not, or names a
// speech back end that cannot run here.
std::expected<void, std::string> check_api_settings_change(const settings::AppSettings& before,
                                                           const settings::AppSettings& after);

}  // namespace wim_dax::http_api
