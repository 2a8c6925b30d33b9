#pragma once

// Write rules ("Write profiles", "Dictation Modes"): the record of the rule that applies to
// one context, the state of the feature, and their JSON forms. The rule records themselves
// and their readers belong to the settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_records.h"
#include "settings/settings_types.h"

namespace wim_dax::text_rules {

using settings::WriteRule;
using settings::WriteRuleMatchers;
using settings::WriteRuleOverrides;

enum class WriteRuleKind {
    Url,     // at least one URL pattern
    App,     // no URL pattern, at least one bundle identifier
    AnyApp,  // neither
};

WriteRuleKind write_rule_kind(const WriteRule& rule);

struct ResolvedWriteRule {
    std::string rule_id;
    std::string rule_name;
    std::optional<std::string> matched_bundle_id;
    std::optional<std::string> matched_app_name;
    std::optional<std::string> matched_url;
    std::optional<std::string> matched_url_pattern;
    WriteRuleOverrides overrides;
    bool operator==(const ResolvedWriteRule&) const = default;
};

struct WriteRulesStatus {
    std::vector<WriteRule> rules;
    bool enabled = false;
    bool url_capture_enabled = false;
};

// Whether write rules are in force: the override when it holds a value, else app-aware tone.
bool write_rules_enabled(const settings::AppSettings& settings);

WriteRulesStatus write_rules_status(const settings::AppSettings& settings);

nlohmann::ordered_json write_rule_json(const WriteRule& rule);
nlohmann::ordered_json write_rule_overrides_json(const WriteRuleOverrides& overrides);
nlohmann::ordered_json resolved_write_rule_json(const ResolvedWriteRule& resolved);
// {"status", "enabled", "url_capture_enabled", "rules"}.
nlohmann::ordered_json write_rules_status_json(std::string_view status,
                                               const WriteRulesStatus& rules);

}  // namespace wim_dax::text_rules
