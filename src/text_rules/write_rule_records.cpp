#include "text_rules/write_rule_records.h"

#include "settings/settings_writer.h"

namespace wim_dax::text_rules {
namespace {

// The settings' writer keeps declaration order in its text form.
template <typename T>
nlohmann::ordered_json ordered(const T& record) {
    return nlohmann::ordered_json::parse(settings::to_json_text(record));
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}

}  // namespace

WriteRuleKind write_rule_kind(const WriteRule& rule) {
    if (!rule.matchers.url_patterns.empty()) {
        return WriteRuleKind::Url;
    }
    return rule.matchers.bundle_ids.empty() ? WriteRuleKind::AnyApp : WriteRuleKind::App;
}

bool write_rules_enabled(const settings::AppSettings& settings) {
    return settings.write_rules_enabled_override.value_or(settings.app_aware_tone_enabled);
}

WriteRulesStatus write_rules_status(settings::AppSettings settings) {
    return {.rules = std::move(settings.write_rules),
            .enabled = write_rules_enabled(settings),
            .url_capture_enabled = settings.write_rules_url_capture_enabled};
}

nlohmann::ordered_json write_rule_json(const WriteRule& rule) {
    return ordered(rule);
}

nlohmann::ordered_json write_rule_overrides_json(const WriteRuleOverrides& overrides) {
    return ordered(overrides);
}

nlohmann::ordered_json resolved_write_rule_json(const ResolvedWriteRule& resolved) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["rule_id"] = resolved.rule_id;
    json["rule_name"] = resolved.rule_name;
    json["matched_bundle_id"] = optional_text(resolved.matched_bundle_id);
    json["matched_app_name"] = optional_text(resolved.matched_app_name);
    json["matched_url"] = optional_text(resolved.matched_url);
    json["matched_url_pattern"] = optional_text(resolved.matched_url_pattern);
    json["overrides"] = write_rule_overrides_json(resolved.overrides);
    return json;
}

nlohmann::ordered_json write_rules_status_json(std::string_view status,
                                               const WriteRulesStatus& rules) {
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
