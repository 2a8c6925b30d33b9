/*
 * Splits a policy into an ordered list of directives, adds nonces and hashes to the style and
 * script ones, and joins the list again. Directives keep their order, while runs of blanks and
 * empty segments disappear on the way.
 */
#include "ui/content_policy.h"

#include <algorithm>
#include <utility>

#include <fmt/core.h>

namespace wim_dax::ui {
namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto start = text.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = text.find_first_of(" \t", start);
        end = end == std::string_view::npos ? text.size() : end;
        words.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t pos = 0;
    // At pos == size the pass sees an empty tail and adds nothing. For "a b" the end is 3, so pos
    // becomes 4 and the loop stops.
    while (pos <= policy.size()) {
        auto end = policy.find(';', pos);
        end = end == std::string_view::npos ? policy.size() : end;
        auto words = split_words(policy.substr(pos, end - pos));
        if (!words.empty()) {
            std::string name = std::move(words.front());
            words.erase(words.begin());
            directives.emplace_back(std::move(name), std::move(words));
        }
        pos = end + 1;
    }
    return directives;
}

void extend(std::vector<Directive>& directives, std::string_view name,
            const std::vector<std::uint64_t>& nonces, const std::vector<std::string>& hashes) {
    // With nothing to add, the directive must not be created: a new "script-src 'self'" would
    // replace the fallback to default-src and change what the page may load.
    if (nonces.empty() && hashes.empty()) {
        return;
    }
    // Only the first directive of this name is extended; browsers ignore later duplicates.
    auto it = std::ranges::find(directives, name, &Directive::first);
    if (it == directives.end()) {
        directives.emplace_back(std::string(name), std::vector<std::string>{});
        // The append may reallocate the vector, so the iterator is taken afresh.
        it = std::prev(directives.end());
    }
    auto& sources = it->second;
    if (std::ranges::find(sources, "'self'") == sources.end()) {
        sources.emplace_back("'self'");
    }
    for (const auto nonce : nonces) {
        // The nonce is written in decimal, 42 as 'nonce-42'; the page's nonce attribute must hold
        // the same digits to match.
        sources.push_back(fmt::format("'nonce-{}'", nonce));
    }
    sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::string page_content_policy(std::string_view policy, const PolicySources& sources) {
    auto directives = parse_policy(policy);
    extend(directives, "style-src", sources.style_nonces, sources.style_hashes);
    extend(directives, "script-src", sources.script_nonces, sources.script_hashes);
    std::string text;
    for (const auto& [name, values] : directives) {
        // Names are never empty, so the text is empty only before the first directive.
        text += text.empty() ? "" : "; ";
        text += name;
        for (const auto& value : values) {
            text += " " + value;
        }
    }
    return text;
}

}  // namespace wim_dax::ui
