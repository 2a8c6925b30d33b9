#pragma once

// The two JSON forms of the settings. The stored value sorts the members of every object by
// name and widens 32-bit floats to 64 bits; the text form keeps declaration order and writes
// each float in its shortest form. Both leave out `post_process_api_keys` and write non-finite
// floats as null.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/settings_types.h"

namespace wim_dax::settings {

// Fails only for a `markdown_export_dir` that is not valid UTF-8.
std::expected<nlohmann::json, std::string> settings_to_json_value(const AppSettings& settings);
// The stored value of the default settings, for code that should not compile the record.
std::expected<nlohmann::json, std::string> default_settings_json_value();

// The stored value as compact JSON text, written directly: what settings_to_json_value gives,
// without building the value first.
std::expected<std::string, std::string> stored_settings_text(const AppSettings& settings);

// The value and text forms of one nested record, for commands that answer with one. Defined
// for every record of the settings and TtsVoiceTuningSettings.
template <typename T>
nlohmann::json to_json_value(const T& record);
template <typename T>
std::string to_json_text(const T& record);

}  // namespace wim_dax::settings
