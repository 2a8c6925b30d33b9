/*
 * Parses version texts and orders them by precedence. Parsing cuts off the build label, then the
 * pre-release, and reads the three numbers left; comparing goes through the numbers first and
 * looks at the pre-release only when they are equal.
 */
#include "platform/shell/semantic_version.h"

#include <charconv>
#include <tuple>

#include <fmt/core.h>

namespace wim_dax::shell {
namespace {

// One number of the core; no sign, no leading zero.
bool read_number(std::string_view text, std::uint64_t& value) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    // from_chars also refuses a value beyond 64 bits, and the end check refuses leftovers such as
    // "1a".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool valid_label(std::string_view label) {
    return !label.empty() &&
           label.find_first_not_of(
               "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.") ==
               std::string_view::npos;
}

// One dot-separated identifier of a pre-release against another.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    std::uint64_t number_a = 0;
    std::uint64_t number_b = 0;
    const bool numeric_a = read_number(a, number_a);
    const bool numeric_b = read_number(b, number_b);
    // Numbers compare by value: 2 comes before 10, where text order would reverse them.
    if (numeric_a && numeric_b) {
        return number_a <=> number_b;
    }
    // A number ranks below text, so 1.0.0-1 comes before 1.0.0-alpha.
    if (numeric_a != numeric_b) {
        return numeric_a ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a <=> b;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    // The version without a pre-release ranks higher: 1.0.0-rc comes before 1.0.0. Two empty ones
    // are equal.
    if (a.empty() || b.empty()) {
        return a.empty() <=> b.empty();
    }
    while (true) {
        const auto end_a = a.find('.');
        const auto end_b = b.find('.');
        if (const auto order = compare_identifier(a.substr(0, end_a), b.substr(0, end_b));
            order != 0) {
            return order;
        }
        if (end_a == std::string_view::npos || end_b == std::string_view::npos) {
            // The identifiers so far are equal, so the side with more left ranks higher: alpha
            // comes before alpha.1.
            return (end_a != std::string_view::npos) <=> (end_b != std::string_view::npos);
        }
        a.remove_prefix(end_a + 1);
        b.remove_prefix(end_b + 1);
    }
}

}  // namespace

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto core =
            std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        core != 0) {
        return core;
    }
    return compare_pre_release(a.pre_release, b.pre_release);
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    const auto refused = [text] {
        return std::unexpected(fmt::format("\"{}\" is not a semantic version", text));
    };
    SemanticVersion version;
    std::string_view rest = text;
    // The build is cut off first because it may contain a dash: 1.0.0+a-b has no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_label(version.build)) {
            return refused();
        }
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_label(version.pre_release)) {
            return refused();
        }
        rest = rest.substr(0, dash);
    }
    const auto first = rest.find('.');
    const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos || !read_number(rest.substr(0, first), version.major) ||
        !read_number(rest.substr(first + 1, second - first - 1), version.minor) ||
        !read_number(rest.substr(second + 1), version.patch)) {
        return refused();
    }
    return version;
}

}  // namespace wim_dax::shell
