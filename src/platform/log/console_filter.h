#pragma once

// Which records the console shows: a list of directives separated by commas, each either a bare
// level (the default for every target) or `target=level` for the targets that begin with
// `target`. The longest matching target wins; a record no directive matches is not shown.
// Levels: off, error, warn, info, debug, trace (in any letter case).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace wim_dax::log {

class ConsoleFilter {
public:
    // Info and above for every target.
    ConsoleFilter();

    // Fails with a sentence naming the directive that cannot be read.
    static std::expected<ConsoleFilter, std::string> parse(std::string_view text);

    bool allows(Level level, std::string_view target) const;

private:
    struct Directive {
        std::string target;  // empty: every target
        Level level;
    };
    explicit ConsoleFilter(std::vector<Directive> directives);

    std::vector<Directive> directives_;
};

// The level a level word names; fails for any other word.
std::expected<Level, std::string> parse_level(std::string_view word);

}  // namespace wim_dax::log
