#include "text_rules/write_rule_commands.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_url_capture_enabled.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::text_rules {
namespace {

using settings::AppSettings;

// What the save-time check has seen so far of the enabled rules, in stored order.
class ClaimedTargets {
public:
    std::expected<void, std::string> claim(const WriteRule& rule) {
        switch (write_rule_kind(rule)) {
            case WriteRuleKind::Url:
                return claim_patterns(rule);
            case WriteRuleKind::App:
                return claim_apps(rule);
            case WriteRuleKind::AnyApp:
                return claim_any_app(rule);
        }
        return {};
    }

private:
    std::expected<void, std::string> claim_patterns(const WriteRule& rule) {
        for (const std::string& pattern : rule.matchers.url_patterns) {
            const std::string normalized = normalize_url_pattern(pattern);
            if (const WriteRule* earlier = claim(patterns_, normalized, rule)) {
                return std::unexpected(fmt::format(
                    "\"{}\" and \"{}\" both target URL pattern \"{}\". Each URL pattern can only "
                    "belong to one Write profile.",
                    rule.name, earlier->name, normalized));
            }
        }
        return {};
    }

    std::expected<void, std::string> claim_apps(const WriteRule& rule) {
        for (const std::string& bundle_id : rule.matchers.bundle_ids) {
            if (const WriteRule* earlier =
                    claim(apps_, text::to_lower_ascii(text::trim(bundle_id)), rule)) {
                return std::unexpected(fmt::format(
                    "\"{}\" and \"{}\" both target the same app. Each app can only have one "
                    "default Write profile.",
                    rule.name, earlier->name));
            }
        }
        return {};
    }

    // Records a non-empty target for the rule; gives the other rule that claimed it first.
    static const WriteRule* claim(std::map<std::string, const WriteRule*>& claims,
                                  const std::string& target, const WriteRule& rule) {
        if (target.empty()) {
            return nullptr;
        }
        const auto [claimed, fresh] = claims.emplace(target, &rule);
        return !fresh && claimed->second->id != rule.id ? claimed->second : nullptr;
    }

    std::expected<void, std::string> claim_any_app(const WriteRule& rule) {
        if (any_app_ != nullptr && any_app_->id != rule.id) {
            return std::unexpected(fmt::format(
                "\"{}\" conflicts with \"{}\". Only one enabled Any app profile is allowed.",
                rule.name, any_app_->name));
        }
        any_app_ = &rule;
        return {};
    }

    std::map<std::string, const WriteRule*> patterns_;
    std::map<std::string, const WriteRule*> apps_;
    const WriteRule* any_app_ = nullptr;
};

const WriteRule* find_rule(const std::vector<WriteRule>& rules, const std::string& id) {
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [&](const WriteRule& rule) { return rule.id == id; });
    return found == rules.end() ? nullptr : &*found;
}

// The bundle identifier of the synthetic context of a preview.
std::string preview_bundle_id(const WriteRule& rule) {
    for (const std::string& bundle_id : rule.matchers.bundle_ids) {
        if (!text::is_blank(bundle_id)) {
            return bundle_id;
        }
    }
    return std::string(kPreviewBundleId);
}

// The settings of the preview: the rule applied and forced, as the only rule, onto the
// synthetic context.
settings::SettingsCopy preview_settings(const AppSettings& settings, const WriteRule& rule,
                                        const std::string& bundle_id) {
    std::optional<std::string> first_pattern;
    if (!rule.matchers.url_patterns.empty()) {
        first_pattern = rule.matchers.url_patterns.front();
    }
    const ResolvedWriteRule forced{.rule_id = rule.id,
                                   .rule_name = rule.name,
                                   .matched_bundle_id = bundle_id,
                                   .matched_app_name = rule.name,
                                   .matched_url = first_pattern,
                                   .matched_url_pattern = first_pattern,
                                   .overrides = rule.overrides};
    settings::SettingsCopy effective = apply_write_rule_overrides(settings, forced);
    WriteRule only = rule;
    only.matchers.bundle_ids = {bundle_id};
    only.matchers.url_patterns.clear();
    settings::field::write_rules(*effective) = {std::move(only)};
    if (rule.overrides.tone_id) {
        settings::field::app_aware_tone_enabled(*effective) = true;
    }
    return effective;
}

}  // namespace

std::expected<void, std::string> check_write_rule_conflicts(const std::vector<WriteRule>& rules) {
    ClaimedTargets claimed;
    for (const WriteRule& rule : rules) {
        if (!rule.enabled) {
            continue;
        }
        if (auto free = claimed.claim(rule); !free) {
            return free;
        }
    }
    return {};
}

std::expected<std::vector<WriteRule>, std::string> list_write_rules(SettingsAccess& access) {
    return settings::field::write_rules(*read_copy(access));
}

WriteRulesStatus write_rules_status(SettingsAccess& access) {
    return write_rules_status(*read_copy(access));
}

std::expected<WriteRule, std::string> upsert_write_rule(SettingsAccess& access, WriteRule rule) {
    if (text::is_blank(rule.name)) {
        return std::unexpected("Profile name is required.");
    }
    auto updated = access.update_settings([&](AppSettings& settings) {
        auto& rules = settings::field::write_rules(settings);
        const auto stored = std::find_if(rules.begin(), rules.end(),
                                         [&](const WriteRule& r) { return r.id == rule.id; });
        if (stored != rules.end()) {
            *stored = rule;
        } else {
            rules.push_back(rule);
        }
        return check_write_rule_conflicts(rules);
    });
    if (!updated) {
        return std::unexpected(updated.error());
    }
    return rule;
}

std::expected<void, std::string> delete_write_rule(SettingsAccess& access, const std::string& id) {
    return access.update_settings([&](AppSettings& settings) -> std::expected<void, std::string> {
        std::erase_if(settings::field::write_rules(settings),
                      [&](const WriteRule& rule) { return rule.id == id; });
        return {};
    });
}

std::expected<void, std::string> reorder_write_rules(SettingsAccess& access,
                                                     const std::vector<std::string>& ordered_ids) {
    return access.update_settings([&](AppSettings& settings) -> std::expected<void, std::string> {
        auto& rules = settings::field::write_rules(settings);
        auto next = static_cast<std::int64_t>(ordered_ids.size()) * 10;
        for (const std::string& id : ordered_ids) {
            const auto found = std::find_if(rules.begin(), rules.end(),
                                            [&](const WriteRule& rule) { return rule.id == id; });
            if (found != rules.end()) {
                found->priority = static_cast<std::int32_t>(next);
                next -= 10;
            }
        }
        std::stable_sort(rules.begin(), rules.end(), [](const WriteRule& a, const WriteRule& b) {
            return a.priority > b.priority;
        });
        return {};
    });
}

std::expected<std::optional<ResolvedWriteRule>, std::string> test_resolve_write_rule(
    SettingsAccess& access, const std::optional<std::string>& bundle_id,
    const std::optional<std::string>& app_name, const std::optional<std::string>& url) {
    const auto copy = read_copy(access);
    const AppSettings& settings = *copy;
    std::optional<AppContext> context;
    if (bundle_id && !text::is_blank(*bundle_id)) {
        context = AppContext{*bundle_id, app_name.value_or("")};
    }
    return resolve_write_rule(settings::field::write_rules(settings), context, url);
}

std::expected<std::optional<std::string>, std::string> get_frontmost_url_for_write_rules(
    SettingsAccess& access, const FrontmostBrowserUrl& browser_url,
    const std::optional<std::string>& bundle_id) {
    const auto copy = read_copy(access);
    const AppSettings& settings = *copy;
    if (!settings::field::write_rules_url_capture_enabled(settings) || !bundle_id ||
        text::is_blank(*bundle_id)) {
        return std::optional<std::string>();
    }
    const std::string trimmed(text::trim(*bundle_id));
    if (!write_rules_need_url(settings::field::write_rules(settings), trimmed)) {
        return std::optional<std::string>();
    }
    return browser_url(trimmed);
}

std::expected<void, std::string> change_write_rules_url_capture_enabled_setting(
    SettingsAccess& access, bool enabled) {
    return access.update_settings([&](AppSettings& settings) -> std::expected<void, std::string> {
        settings::field::write_rules_url_capture_enabled(settings) = enabled;
        return {};
    });
}

std::expected<PostProcessResult, std::string> preview_write_rule_text(SettingsAccess& access,
                                                                      PreviewTextStages& stages,
                                                                      const std::string& rule_id,
                                                                      const std::string& text) {
    const std::string sample(text::trim(text));
    if (sample.empty()) {
        return std::unexpected("Sample text is required.");
    }
    const auto copy = read_copy(access);
    const AppSettings& settings = *copy;
    const WriteRule* rule = find_rule(settings::field::write_rules(settings), rule_id);
    if (rule == nullptr) {
        return std::unexpected("Dictation Mode was not found.");
    }
    const std::string bundle_id = preview_bundle_id(*rule);
    const auto effective_copy = preview_settings(settings, *rule, bundle_id);
    const AppSettings& effective = *effective_copy;
    const std::string converted = stages.convert_chinese_script(effective, sample).value_or(sample);
    DictionaryPass corrected = stages.apply_personal_dictionary(
        converted, settings::field::personal_dictionary(effective));
    if (auto refined =
            stages.post_process_transcript({effective, corrected.text, bundle_id, rule->name})) {
        return std::move(*refined);
    }
    return stages.sanitize_llm_output({.settings = effective,
                                       .raw_text = sample,
                                       .normalized_text = corrected.text,
                                       .candidate = corrected.text,
                                       .dictionary_hits = std::move(corrected.hits),
                                       .app_context = ActiveAppContext{bundle_id, rule->name},
                                       .tone_id = rule->overrides.tone_id});
}

}  // namespace wim_dax::text_rules
