#pragma once

// The operations behind the write-rule commands and routes: list, save, delete, order, try and
// preview rules, read the front browser's address for the editor, switch URL capture.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "text_rules/frontmost_url.h"
#include "text_rules/post_process_result.h"
#include "text_rules/preview_text_stages.h"
#include "text_rules/settings_access.h"
#include "text_rules/write_rule_records.h"

namespace wim_dax::text_rules {

inline constexpr std::string_view kPreviewBundleId = "wimdax.preview-mode";

std::expected<std::vector<WriteRule>, std::string> list_write_rules(SettingsAccess& access);

// The stored rules with the feature's flags, for the routes that answer with the whole state.
WriteRulesStatus write_rules_status(SettingsAccess& access);

// Replaces the rule with the same id in place, or appends it; refuses a blank name and a rule
// list in which two enabled rules claim the same URL pattern, app or the Any-app slot.
std::expected<WriteRule, std::string> upsert_write_rule(SettingsAccess& access, WriteRule rule);

std::expected<void, std::string> delete_write_rule(SettingsAccess& access, const std::string& id);

// The named rules get priorities 10 x n, 10 x (n - 1), ... in the given order; then the list
// is sorted by priority, highest first, keeping the order of equal priorities.
std::expected<void, std::string> reorder_write_rules(SettingsAccess& access,
                                                     const std::vector<std::string>& ordered_ids);

std::expected<std::optional<ResolvedWriteRule>, std::string> test_resolve_write_rule(
    SettingsAccess& access, const std::optional<std::string>& bundle_id,
    const std::optional<std::string>& app_name, const std::optional<std::string>& url);

// The front page's address of the browser `bundle_id`, when URL capture is on and some enabled
// rule for that browser wants one; null otherwise.
std::expected<std::optional<std::string>, std::string> get_frontmost_url_for_write_rules(
    SettingsAccess& access, const FrontmostBrowserUrl& browser_url,
    const std::optional<std::string>& bundle_id);

std::expected<void, std::string> change_write_rules_url_capture_enabled_setting(
    SettingsAccess& access, bool enabled);

// Runs the sample text through the dictation's text stages as if the rule applied. Stores
// nothing and announces nothing.
std::expected<PostProcessResult, std::string> preview_write_rule_text(SettingsAccess& access,
                                                                      PreviewTextStages& stages,
                                                                      const std::string& rule_id,
                                                                      const std::string& text);

// The check that upsert_write_rule applies to the whole list.
std::expected<void, std::string> check_write_rule_conflicts(const std::vector<WriteRule>& rules);

}  // namespace wim_dax::text_rules
