#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::shell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    bool operator==(const SemanticVersion&) const = default;
};

// Semantic-version precedence: the core numbers, then a pre-release below its release, its
// identifiers compared one by one (numbers below words); the build is ignored.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; the refusal names the text.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace wim_dax::shell
