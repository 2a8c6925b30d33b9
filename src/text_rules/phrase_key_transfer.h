#pragma once

// Phrase keys in and out of JSON text: the lenient import, the export and the list's JSON form.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_records.h"
#include "text_rules/settings_access.h"

namespace wim_dax::text_rules {

inline constexpr std::size_t kMaxImportedPhraseKeys = 1000;

// Adds the phrase keys of `json` that are new to the settings and returns how many were added.
// All or nothing: a failure leaves the settings untouched.
std::expected<std::size_t, std::string> import_snippets(SettingsAccess& access,
                                                        std::string_view json);

// The stored phrase keys in the export form (two-space indentation).
std::expected<std::string, std::string> export_snippets(SettingsAccess& access);

// {"json": <export text>}.
nlohmann::ordered_json export_json_body(const std::string& text);

// An array of {"id", "trigger", "expansion", "enabled"} objects, keys in that order.
nlohmann::ordered_json serialize_snippets(const std::vector<settings::Snippet>& snippets);

}  // namespace wim_dax::text_rules
