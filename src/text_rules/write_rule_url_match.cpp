/*
 * Decides whether a browser address fits a rule's URL pattern and records the rule that was
 * chosen. Pattern and address are brought to the same form, lower case with no scheme or trailing
 * slash, before the glob compares them byte by byte. best_url_pattern_match runs this for the
 * patterns of one rule; choosing between rules is left to the resolver, which then calls
 * build_resolved_write_rule.
 */
#include "text_rules/write_rule_url_match.h"

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::text_rules {
namespace {

std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
    return text;
}

std::string_view strip_trailing(std::string_view text, char ch) {
    while (text.ends_with(ch)) {
        text.remove_suffix(1);
    }
    return text;
}

struct UrlParts {
    std::string host;
    std::string host_and_path;
};

std::optional<UrlParts> url_parts(std::string_view url) {
    std::string_view rest = text::trim(url);
    if (rest.empty()) {
        return std::nullopt;
    }
    if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
    }
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    // When the mark is absent, `find` returns npos and `substr` keeps the whole text.
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    const std::size_t slash = rest.find('/');
    const std::string_view host = strip_trailing(text::trim(rest.substr(0, slash)), ':');
    if (host.empty()) {
        return std::nullopt;
    }
    const std::string_view path = slash == std::string_view::npos
                                      ? std::string_view()
                                      : strip_trailing(rest.substr(slash), '/');
    UrlParts parts{.host = text::to_lower_ascii(host)};
    parts.host_and_path = parts.host + text::to_lower_ascii(path);
    return parts;
}

}  // namespace

std::string normalize_url_pattern(std::string_view pattern) {
    std::string_view text = text::trim(pattern);
    text = strip_repeated_prefix(text, "http://");
    text = strip_repeated_prefix(text, "https://");
    return text::to_lower_ascii(strip_trailing(text, '/'));
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star;
    std::size_t mark = 0;
    // Only the latest star is remembered: on a mismatch it takes one more byte and matching
    // resumes just after it. For "a*c" against "abcc" the star first takes "b", the pattern ends
    // one byte early, the star grows to "bc" and the last "c" fits.
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p;
            mark = t;
            ++p;
        } else if (star) {
            ++mark;
            t = mark;
            p = *star + 1;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest; anything else left over means the
    // text was too short.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool url_matches_pattern(std::string_view url, std::string_view pattern) {
    const std::string normalized = normalize_url_pattern(pattern);
    if (normalized.empty()) {
        return false;
    }
    const std::optional<UrlParts> parts = url_parts(url);
    if (!parts) {
        return false;
    }
    // "example.com" fits any page of that host, while "example.com/docs" fits that path alone and
    // needs "example.com/docs*" to take in what follows. "example.com/" loses its slash in
    // normalisation and is compared with the host only.
    const bool with_path = normalized.find('/') != std::string::npos;
    return glob_matches(normalized, with_path ? parts->host_and_path : parts->host);
}

std::optional<UrlPatternMatch> best_url_pattern_match(const std::optional<std::string>& url,
                                                      const WriteRule& rule) {
    if (!url) {
        return std::nullopt;
    }
    const std::string* best = nullptr;
    std::size_t best_length = 0;
    for (const std::string& pattern : rule.matchers.url_patterns) {
        if (!url_matches_pattern(*url, pattern)) {
            continue;
        }
        const std::size_t length = normalize_url_pattern(pattern).size();
        // `>=` lets the later of two equally long patterns win, in line with the tie rule between
        // rules.
        if (best == nullptr || length >= best_length) {
            best = &pattern;
            best_length = length;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return UrlPatternMatch{&rule, *best};
}

ResolvedWriteRule build_resolved_write_rule(const WriteRule& rule,
                                            const std::optional<AppContext>& context,
                                            const std::optional<std::string>& url,
                                            const std::optional<std::string>& pattern) {
    // The address is recorded even when the rule was chosen by application; an unset
    // `matched_url_pattern` tells that case apart.
    ResolvedWriteRule resolved{.rule_id = rule.id,
                               .rule_name = rule.name,
                               .matched_url = url,
                               .matched_url_pattern = pattern,
                               .overrides = rule.overrides};
    if (context) {
        resolved.matched_bundle_id = context->bundle_id;
        resolved.matched_app_name = context->app_name;
    }
    return resolved;
}

}  // namespace wim_dax::text_rules
