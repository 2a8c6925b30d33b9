#pragma once

// The description of a command for the parser and its help text: options, positional
// arguments and subcommands, with their help lines.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::cli {

struct PossibleValue {
    std::string_view name;
    std::string_view help;
};

struct OptionShape {
    std::string_view name;        // without the leading "--"
    std::string_view value_name;  // empty for a flag
    std::string_view help;
    std::string_view default_value;
    std::vector<PossibleValue> possible_values;  // when not empty, the only values accepted
    // Says why a value cannot be read; none when it can.
    std::function<std::optional<std::string>(std::string_view)> check;
};

struct PositionalShape {
    std::string_view value_name;
    std::string_view help;
};

struct SubcommandShape {
    std::string_view name;
    std::string_view about;
    bool hidden = false;  // a command of the set-up's, left out of the program's help
};

struct CommandShape {
    std::string path;  // "wim_dax" or "wim_dax transcribe": the start of the usage line
    std::string_view about;
    std::string_view long_about;  // empty: the same as `about`
    std::vector<OptionShape> options;
    std::vector<PositionalShape> positionals;
    std::vector<SubcommandShape> subcommands;
};

// "--name <VALUE>", or "--name" for a flag.
std::string option_label(const OptionShape& option);

std::string usage_line(const CommandShape& command);

// The summary for -h, or the whole help for --help.
std::string render_help(const CommandShape& command, bool long_form);

}  // namespace wim_dax::cli
