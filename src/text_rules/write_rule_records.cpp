/*
 * Classifies a write rule, works out the state of the feature from the settings, and turns both
 * into JSON. Rule, overrides and resolved record go through the shared record writer, while the
 * status object is put together by hand around the same rule form.
 */
#include "text_rules/write_rule_records.h"

#include "bindings/json/json_writer.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::text_rules {
// URL patterns decide before bundle identifiers: a rule with one pattern and two identifiers is
// Url, not App. The lists are tested for entries, not for their content, so a blank pattern still
// makes a Url rule.
WriteRuleKind write_rule_kind(const WriteRule& rule) {
    if (!rule.matchers.url_patterns.empty()) {
        return WriteRuleKind::Url;
    }
    return rule.matchers.bundle_ids.empty() ? WriteRuleKind::AnyApp : WriteRuleKind::App;
}

// An override that holds false wins over app-aware tone being on; the fallback counts only while
// the override is unset.
bool write_rules_enabled(const settings::AppSettings& settings) {
    return settings::field::write_rules_enabled_override(settings).value_or(
        settings::field::app_aware_tone_enabled(settings));
}

WriteRulesStatus write_rules_status(const settings::AppSettings& settings) {
    return {.rules = settings::field::write_rules(settings),
            .enabled = write_rules_enabled(settings),
            .url_capture_enabled = settings::field::write_rules_url_capture_enabled(settings)};
}

// Rules hold no path, so writing them cannot fail.
nlohmann::ordered_json write_rule_json(const WriteRule& rule) {
    return *bindings::write_json_value(rule);
}

nlohmann::ordered_json write_rule_overrides_json(const WriteRuleOverrides& overrides) {
    return *bindings::write_json_value(overrides);
}

nlohmann::ordered_json resolved_write_rule_json(const ResolvedWriteRule& resolved) {
    return *bindings::write_json_value(resolved);
}

nlohmann::ordered_json write_rules_status_json(std::string_view status,
                                               const WriteRulesStatus& rules) {
    // Made an array up front so that an empty rule list is written as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const WriteRule& rule : rules.rules) {
        list.push_back(write_rule_json(rule));
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = status;
    json["enabled"] = rules.enabled;
    json["url_capture_enabled"] = rules.url_capture_enabled;
    json["rules"] = std::move(list);
    return json;
}

}  // namespace wim_dax::text_rules
