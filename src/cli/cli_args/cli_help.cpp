/*
 * Renders a CommandShape as help text: the about text, a usage line, then the Commands, Arguments
 * and Options sections. render_help turns the shape's parts into Rows, and render_rows lays them
 * out, either as aligned columns or as a label with indented paragraphs below. Both forms are
 * prepared in the same Row, and the long_form flag picks which part is printed. The usage line and
 * option labels are public because error messages can use them as well.
 */
#include "cli/cli_args/cli_help.h"

#include <algorithm>

#include <fmt/core.h>

namespace wim_dax::cli {
namespace {

constexpr std::string_view kShortHelp = "Print help (see more with '--help')";
constexpr std::string_view kLongHelp = "Print help (see a summary with '-h')";

struct Row {
    std::string label;
    std::string help;
    std::string summary_notes;      // what the summary adds to the help line
    std::vector<std::string> more;  // the paragraphs the whole help adds instead
};

std::string joined_names(const std::vector<PossibleValue>& values) {
    std::string text;
    for (const auto& value : values) {
        text += text.empty() ? "" : ", ";
        text += value.name;
    }
    return text;
}

// Default and possible values are written twice: as bracketed notes for the one-line summary and
// as paragraphs for the whole help. The six leading spaces put "--" under the one in "  -h,
// --help".
Row option_row(const OptionShape& option) {
    Row row{"      " + option_label(option), std::string(option.help), {}, {}};
    if (!option.default_value.empty()) {
        row.summary_notes += fmt::format(" [default: {}]", option.default_value);
    }
    if (!option.possible_values.empty()) {
        row.summary_notes +=
            fmt::format(" [possible values: {}]", joined_names(option.possible_values));
        std::size_t width = 0;
        for (const auto& value : option.possible_values) {
            // One more than the name, for the colon. With text, json, srt and vtt the width is 5,
            // so "srt:" gets one space of padding and the help texts line up.
            width = std::max(width, value.name.size() + 1);
        }
        std::string listed = "Possible values:";
        for (const auto& value : option.possible_values) {
            listed +=
                fmt::format("\n- {:<{}} {}", std::string(value.name) + ":", width, value.help);
        }
        row.more.push_back(std::move(listed));
    }
    if (!option.default_value.empty()) {
        row.more.push_back(fmt::format("[default: {}]", option.default_value));
    }
    return row;
}

void render_rows(std::string& out, std::string_view heading, const std::vector<Row>& rows,
                 bool long_form) {
    // An empty section leaves no heading behind.
    if (rows.empty()) {
        return;
    }
    out += fmt::format("\n{}:\n", heading);
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.label.size());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (!long_form) {
            out += fmt::format("{:<{}}  {}{}\n", row.label, width, row.help, row.summary_notes);
            continue;
        }
        out += fmt::format("{}\n          {}\n", row.label, row.help);
        for (const auto& paragraph : row.more) {
            std::string indented;
            std::size_t start = 0;
            // The bound is inclusive so that the piece after the last newline is written too. For
            // "a\nb", of size 3, the pieces start at 0 and 2; then start becomes 4 and the loop
            // ends.
            while (start <= paragraph.size()) {
                const auto end = std::min(paragraph.find('\n', start), paragraph.size());
                indented += "          " + paragraph.substr(start, end - start) + "\n";
                start = end + 1;
            }
            out += "\n" + indented;
        }
        // A blank line separates rows but does not follow the last one.
        if (i + 1 < rows.size()) {
            out += "\n";
        }
    }
}

}  // namespace

std::string option_label(const OptionShape& option) {
    if (option.value_name.empty()) {
        return fmt::format("--{}", option.name);
    }
    return fmt::format("--{} <{}>", option.name, option.value_name);
}

// Gives "wim_dax [OPTIONS] [COMMAND]" at the top and "wim_dax transcribe [OPTIONS] <PATH>" below
// it. A command without options of its own shows no "[OPTIONS]", although it still takes -h.
std::string usage_line(const CommandShape& command) {
    std::string line = command.path;
    if (!command.options.empty()) {
        line += " [OPTIONS]";
    }
    for (const auto& positional : command.positionals) {
        line += fmt::format(" <{}>", positional.value_name);
    }
    if (!command.subcommands.empty()) {
        line += " [COMMAND]";
    }
    return line;
}

std::string render_help(const CommandShape& command, bool long_form) {
    const std::string_view about =
        long_form && !command.long_about.empty() ? command.long_about : command.about;
    std::string out = fmt::format("{}\n\nUsage: {}\n", about, usage_line(command));

    std::vector<Row> subcommands;
    for (const auto& subcommand : command.subcommands) {
        if (subcommand.hidden) {
            continue;
        }
        subcommands.push_back(
            {"  " + std::string(subcommand.name), std::string(subcommand.about), {}, {}});
    }
    // Subcommands keep the one-line form even in the whole help.
    render_rows(out, "Commands", subcommands, false);

    std::vector<Row> positionals;
    for (const auto& positional : command.positionals) {
        positionals.push_back(
            {fmt::format("  <{}>", positional.value_name), std::string(positional.help), {}, {}});
    }
    render_rows(out, "Arguments", positionals, long_form);

    std::vector<Row> options;
    for (const auto& option : command.options) {
        options.push_back(option_row(option));
    }
    // The help option is in no CommandShape, because the parser handles it before looking options
    // up; it is added here, so the Options section is never empty.
    options.push_back({"  -h, --help", std::string(long_form ? kLongHelp : kShortHelp), {}, {}});
    render_rows(out, "Options", options, long_form);
    return out;
}

}  // namespace wim_dax::cli
