#pragma once

// Choosing the write rule for the front application and browser address, and the settings of
// one dictation under that rule.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "text_rules/write_rule_url_match.h"

namespace wim_dax::text_rules {

// URL rules first (rules with bundle identifiers, then the longer pattern, the smaller name,
// the smaller id, the later rule); only without a URL match app rules and the Any-app rule.
// Disabled rules are never chosen; `priority` is not read.
std::optional<ResolvedWriteRule> resolve_write_rule(const std::vector<WriteRule>& rules,
                                                    const std::optional<AppContext>& context,
                                                    const std::optional<std::string>& url);

// The settings of one dictation: a copy with the rule's overrides applied.
settings::SettingsCopy apply_write_rule_overrides(const settings::AppSettings& settings,
                                                  const std::optional<ResolvedWriteRule>& rule);

// Whether some enabled rule for this browser (or for any browser) has a URL pattern, so the
// address is worth reading.
bool write_rules_need_url(const std::vector<WriteRule>& rules,
                          const std::optional<std::string>& bundle_id);

// Whether some enabled rule, for whatever application, has a URL pattern.
bool write_rules_use_urls(const std::vector<WriteRule>& rules);

// Whether `bundle_ids` lists `bundle_id`, ignoring ASCII case.
bool lists_bundle_id(const std::vector<std::string>& bundle_ids, std::string_view bundle_id);

}  // namespace wim_dax::text_rules
