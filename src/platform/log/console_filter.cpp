#include "platform/log/console_filter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <fmt/core.h>

#include "platform/text/trim.h"

namespace wim_dax::log {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::expected<Level, std::string> parse_level(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, Level>, 6> kLevels{{
        {"off", Level::Off},
        {"error", Level::Error},
        {"warn", Level::Warn},
        {"info", Level::Info},
        {"debug", Level::Debug},
        {"trace", Level::Trace},
    }};
    for (const auto& [name, level] : kLevels) {
        if (equals_ignoring_case(word, name)) {
            return level;
        }
    }
    return std::unexpected(
        fmt::format("'{}' is not a log level (use off, error, warn, info, debug or trace)", word));
}

ConsoleFilter::ConsoleFilter() : directives_{{"", Level::Info}} {}

ConsoleFilter::ConsoleFilter(std::vector<Directive> directives)
    : directives_(std::move(directives)) {}

std::expected<ConsoleFilter, std::string> ConsoleFilter::parse(std::string_view value) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto comma = std::min(value.find(',', start), value.size());
        const auto directive = text::trim_ascii(value.substr(start, comma - start));
        start = comma + 1;
        if (directive.empty()) {
            continue;
        }
        const auto equals = directive.find('=');
        if (equals == std::string_view::npos) {
            auto level = parse_level(directive);
            if (!level) {
                return std::unexpected(level.error());
            }
            directives.push_back({"", *level});
            continue;
        }
        const auto target = text::trim_ascii(directive.substr(0, equals));
        const auto word = text::trim_ascii(directive.substr(equals + 1));
        if (target.empty()) {
            return std::unexpected(
                fmt::format("the directive '{}' names no target before '='", directive));
        }
        if (word.find('=') != std::string_view::npos) {
            return std::unexpected(
                fmt::format("the directive '{}' has more than one '='", directive));
        }
        auto level = parse_level(word);
        if (!level) {
            return std::unexpected(level.error());
        }
        directives.push_back({std::string(target), *level});
    }
    if (directives.empty()) {
        return std::unexpected(std::string("the value holds no directive"));
    }
    return ConsoleFilter(std::move(directives));
}

bool ConsoleFilter::allows(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& directive : directives_) {
        if (target.starts_with(directive.target) &&
            (best == nullptr || directive.target.size() >= best->target.size())) {
            best = &directive;
        }
    }
    return best != nullptr && level != Level::Off && level <= best->level;
}

}  // namespace wim_dax::log
