#pragma once

// Reading the settings record and its nested records back from JSON. Each reader exists once,
// over either a parsed value (messages without a place) or JSON text (messages ending with
// " at line <l> column <c>"); the first error ends the read and no partial record is returned.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/json_text.h"
#include "settings/app_settings.h"

namespace wim_dax::settings {

// The stored settings value: an object read by key, an array read by position.
std::expected<AppSettings, std::string> deserialize_app_settings(const nlohmann::json& value);

// A stored field whose value could not be read: its key and why.
struct UnreadField {
    std::string key;
    std::string error;
};

struct StoredSettings {
    AppSettings settings;
    std::vector<UnreadField> unread;  // in the order of the stored members
};

// The stored settings value read field by field: a member whose value cannot be read takes the
// field's default (that of default_settings) and is listed, and every other member keeps its
// value. A value that is no record, or lacks a required field, fails as
// deserialize_app_settings does.
std::expected<StoredSettings, std::string> read_stored_settings_fields(const nlohmann::json& value);

// The regression settings file: an object whose member "settings" is the record, or an array
// whose one element is the record.
std::expected<AppSettings, std::string> parse_settings_envelope(std::string_view text);

// One nested record as a command argument or request body sends it. Defined for every record
// of the settings, TtsVoiceTuningSettings, TtsStyleControlValue and LogLevel.
template <typename T>
std::expected<T, std::string> read_settings_value(const nlohmann::json& value);

using json::parse_json_text;

}  // namespace wim_dax::settings
