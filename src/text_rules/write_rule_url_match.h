#pragma once

// URL patterns of write rules: a glob over lower-case text (`*` any run of bytes, `?` one
// byte), compared with a browser URL's host, or with its host and path when the pattern holds
// a `/`.

#include <optional>
#include <string>
#include <string_view>

#include "text_rules/write_rule_records.h"

namespace wim_dax::text_rules {

// The front application as the resolver sees it.
struct AppContext {
    std::string bundle_id;
    std::string app_name;
};

struct UrlPatternMatch {
    const WriteRule* rule;
    std::string pattern;  // as written in the rule
};

std::string normalize_url_pattern(std::string_view pattern);

bool url_matches_pattern(std::string_view url, std::string_view pattern);

// The longest matching pattern of the rule (by normalised length; the later one of equal
// length), or none.
std::optional<UrlPatternMatch> best_url_pattern_match(const std::optional<std::string>& url,
                                                      const WriteRule& rule);

ResolvedWriteRule build_resolved_write_rule(const WriteRule& rule,
                                            const std::optional<AppContext>& context,
                                            const std::optional<std::string>& url,
                                            const std::optional<std::string>& pattern);

// Anchored glob comparison of bytes.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace wim_dax::text_rules
