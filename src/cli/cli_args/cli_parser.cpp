/*
 * Turns the argument list into CliArgs, or into a CliExit holding help or an error text.
 * CommandShape tables describe what a level accepts, and the same tables drive both collect and
 * the help text. parse_cli_args runs collect on the program's own options first; that pass stops
 * at the subcommand's name, and a second pass with the subcommand's shape reads the rest. Values
 * are checked while they are collected, so make_args and make_command convert them without
 * handling errors again. Option names are plain strings shared between the shapes and these two
 * functions, and must be changed in both places.
 */
#include "cli/cli_args/cli_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <map>
#include <span>

#include <fmt/core.h>

#include "cli/cli_args/binding_flags.h"
#include "cli/cli_args/cli_help.h"
#include "platform/text/utf8.h"

namespace wim_dax::cli {
namespace {

constexpr std::string_view kAbout = "Wim Dax - Speech to Text";
constexpr std::string_view kLongAbout =
    "Top-level CLI for Wim Dax.\n\nWithout a subcommand the binary launches the GUI as before. "
    "With a subcommand it acts as a thin HTTP client that talks to the local API of the running "
    "app instance and exits without ever opening a window. It finds "
    "the API on the port set in Settings → Automation & Agents (`WIM_DAX_API_PORT` names another) "
    "and sends the token of the keyring (`WIM_DAX_API_TOKEN` gives another) only to a listener of "
    "this user's own.";
constexpr std::string_view kTranscribeAbout =
    "Transcribe an audio file via the running Wim Dax instance";
constexpr std::string_view kTranscribeLongAbout =
    "Transcribe an audio file via the running Wim Dax instance.\n\nRequires the local API to be "
    "enabled in Settings → Automation & Agents and `WIM_DAX_API_TOKEN` to match the token shown "
    "there. The command takes WAV and the other formats the File Transcription page reads (MP3, "
    "M4A, FLAC, OGG and the rest ffmpeg decodes). Use `-` as the path to read the audio from stdin "
    "(e.g. `cat audio.mp3 | wim_dax transcribe -`).";
constexpr std::string_view kModelsAbout =
    "List the speech-to-text models the running app currently knows about, plus which one is "
    "loaded";
constexpr std::string_view kSpeechAssetAbout =
    "Make the built-in recogniser's Whisper model in the resource folder (run by the set-up)";
constexpr std::string_view kHelpAbout = "Print this message or the help of the given subcommand(s)";
constexpr std::string_view kHealthAbout =
    "Probe the local API and print version + status. Useful as a quick \"is the app running "
    "with the API on?\" check from scripts";

// Returns the complaint, or none when the text is a count. "12" and "+12" pass; "", "-1" and "1.5"
// are not whole numbers, and digits beyond std::size_t are too large.
std::optional<std::string> check_count(std::string_view text) {
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::string("expected a whole number of zero or more");
    }
    std::size_t value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
        return std::string("the number is too large");
    }
    return std::nullopt;
}

// Relies on check_count having accepted the text, so the result of from_chars is not looked at;
// unreadable text would give 0.
std::size_t to_count(std::string_view text) {
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    std::size_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// Leaving value_name empty is what makes an option a flag for collect and for the help.
OptionShape flag(std::string_view name, std::string_view help) {
    return {.name = name, .help = help};
}

OptionShape valued(std::string_view name, std::string_view value_name, std::string_view help) {
    return {.name = name, .value_name = value_name, .help = help};
}

CommandShape top_shape(const std::string& program) {
    OptionShape limit = valued("regression-limit", "REGRESSION_LIMIT",
                               "Limit regression processing to the first N manifest entries");
    // With the check attached, collect refuses a bad limit before make_args converts it.
    limit.check = check_count;
    CommandShape shape{
        .path = program,
        .about = kAbout,
        .long_about = kLongAbout,
        .options =
            {
                flag("start-hidden", "Start with the main window hidden"),
                flag("no-tray", "Disable the system tray icon"),
                flag("toggle-transcription",
                     "Toggle transcription on/off (sent to running instance)"),
                flag("toggle-post-process",
                     "Toggle transcription with post-processing on/off (sent to running "
                     "instance)"),
                flag("start-transcription",
                     "Start transcription, for a desktop binding's key press; repeats while "
                     "recording are ignored (sent to running instance)"),
                flag("stop-transcription",
                     "Stop transcription, for the same binding's key release (sent to running "
                     "instance)"),
                flag("cancel", "Cancel the current operation (sent to running instance)"),
            },
        .subcommands = {{"transcribe", kTranscribeAbout},
                        {"models", kModelsAbout},
                        {"health", kHealthAbout},
                        {"speech-asset", kSpeechAssetAbout, true},
                        {"help", kHelpAbout}},
    };
    // The binding flags come from the shared table, so a new row there is parsed, shown in the
    // help and picked up by make_args without a change here.
    for (const auto& binding : kBindingFlags) {
        shape.options.push_back(flag(binding.flag, binding.help));
    }
    shape.options.insert(
        shape.options.end(),
        {
            flag("debug", "Enable debug mode with verbose logging"),
            flag("headless", "Run without windows or tray, also when a display is present"),
            valued("regression-manifest", "REGRESSION_MANIFEST",
                   "Run the offline audio regression harness against a manifest JSON file"),
            valued("regression-output", "REGRESSION_OUTPUT",
                   "Write the regression report JSON to this path"),
            valued("regression-settings-file", "REGRESSION_SETTINGS_FILE",
                   "Override the settings_store.json path used by the regression harness"),
            limit,
            valued("regression-model-id", "REGRESSION_MODEL_ID",
                   "Override the selected STT model for the regression harness"),
            flag("regression-skip-post-process", "Skip LLM post-processing during regression runs"),
        });
    return shape;
}

// The names must cover the possible values of --format in subcommand_shape: make_command looks an
// accepted name up here and uses the result without testing it.
constexpr std::array<std::pair<std::string_view, CliTranscriptFormat>, 4> kFormats{{
    {"text", CliTranscriptFormat::Text},
    {"json", CliTranscriptFormat::Json},
    {"srt", CliTranscriptFormat::Srt},
    {"vtt", CliTranscriptFormat::Vtt},
}};

// Names other than the three tested get the shape of "health", so callers look the name up among
// the program's subcommands first and deal with "help" separately.
CommandShape subcommand_shape(const std::string& program, std::string_view name) {
    CommandShape shape{.path = fmt::format("{} {}", program, name)};
    if (name == "transcribe") {
        OptionShape format =
            valued("format", "FORMAT", "Output format. Defaults to plain text on stdout");
        // Shown in the help only; make_command applies the same default itself when the option is
        // absent, so the two must agree.
        format.default_value = "text";
        format.possible_values = {{"text", "Plain transcript on stdout"},
                                  {"json", "Full JSON `{ text, segments }` payload on stdout"},
                                  {"srt", "SubRip subtitles on stdout"},
                                  {"vtt", "WebVTT subtitles on stdout"}};
        shape.about = kTranscribeAbout;
        shape.long_about = kTranscribeLongAbout;
        shape.options = {format,
                         valued("language", "LANGUAGE",
                                "ISO language code hint (currently informational; honored when the "
                                "server-side engine supports it)")};
        shape.positionals = {{"PATH", "Path to an audio file, or `-` to read it from stdin"}};
    } else if (name == "models") {
        shape.about = kModelsAbout;
        shape.options = {flag("json", "Emit JSON instead of human-readable text")};
    } else if (name == "speech-asset") {
        shape.about = kSpeechAssetAbout;
    } else {
        shape.about = kHealthAbout;
    }
    return shape;
}

// What one command level of the line holds.
struct Collected {
    // The keys view the option names of the shapes, which are string literals, so they stay valid
    // after the shape is gone.
    std::map<std::string_view, std::string> values;  // flags hold an empty text
    std::vector<std::string> positionals;
    // 0 can mean none because index 0 is the program's name and collecting starts at 1 or later.
    std::size_t subcommand_at = 0;  // index in the arguments; 0 when there is none
};

// Errors carry 2 and true where help carries 0 and false. The usage line is that of the level at
// which the error arose.
CliExit usage_error(const CommandShape& shape, std::string_view message) {
    return {2,
            fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", message,
                        usage_line(shape)),
            true};
}

// A list of possible values settles the matter alone; a check on the same option would not run.
// Names match exactly, so "JSON" is refused for --format.
std::optional<std::string> value_problem(const OptionShape& option, std::string_view value) {
    if (!option.possible_values.empty()) {
        const bool known = std::ranges::any_of(
            option.possible_values, [&](const PossibleValue& v) { return v.name == value; });
        if (known) {
            return std::nullopt;
        }
        std::string names;
        for (const auto& v : option.possible_values) {
            names += names.empty() ? "" : ", ";
            names += v.name;
        }
        return fmt::format("invalid value '{}' for '{}'\n  [possible values: {}]", value,
                           option_label(option), names);
    }
    if (option.check) {
        if (auto problem = option.check(value)) {
            return fmt::format("invalid value '{}' for '{}': {}", value, option_label(option),
                               *problem);
        }
    }
    return std::nullopt;
}

// Reads one command level; stops at the first positional when the level has subcommands.
std::variant<Collected, CliExit> collect(const CommandShape& shape,
                                         std::span<const std::string> args, std::size_t first) {
    Collected collected;
    bool only_positionals = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" is a separator. What follows is positional even with a leading dash,
        // so "transcribe -- -h" reads a file named "-h", and a second "--" is a positional too.
        if (!only_positionals && arg == "--") {
            only_positionals = true;
            continue;
        }
        // Help ends the parse at once, before missing positionals are noticed. Arguments are read
        // left to right, so an error earlier on the line still comes first.
        if (!only_positionals && (arg == "-h" || arg == "--help")) {
            return CliExit{0, render_help(shape, arg == "--help"), false};
        }
        // A lone "-" is a positional, as it is the path that stands for standard input.
        if (only_positionals || arg == "-" || !arg.starts_with('-')) {
            // The rest of the line belongs to the subcommand: in "wim_dax models --json" the flag
            // is looked up in the shape of "models", not in the program's.
            if (!shape.subcommands.empty()) {
                collected.subcommand_at = i;
                return collected;
            }
            if (collected.positionals.size() == shape.positionals.size()) {
                return usage_error(shape, fmt::format("unexpected argument '{}' found", arg));
            }
            collected.positionals.push_back(arg);
            continue;
        }
        const std::string_view body = std::string_view(arg).substr(arg.starts_with("--") ? 2 : 1);
        // For "--format=json" the '=' is at 6, so the name is "format". Without one, equals is
        // npos and substr takes the whole body. Only the first '=' splits, so a value may contain
        // more.
        const auto equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const auto option = std::ranges::find(shape.options, name, &OptionShape::name);
        // "-h" is the one short option and was handled above, so a single dash is refused even
        // before a known name, as in "-debug".
        if (!arg.starts_with("--") || option == shape.options.end()) {
            return usage_error(shape, fmt::format("unexpected argument '{}' found", arg));
        }
        // Flags count as well: "--debug --debug" is an error, not a repeat to ignore.
        if (collected.values.contains(option->name)) {
            return usage_error(shape, fmt::format("the argument '{}' cannot be used multiple times",
                                                  option_label(*option)));
        }
        std::string value;
        if (option->value_name.empty()) {
            // A flag takes no value, not even an empty one: "--debug=" is refused too.
            if (equals != std::string_view::npos) {
                return usage_error(
                    shape,
                    fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                body.substr(equals + 1), option_label(*option)));
            }
        } else if (equals != std::string_view::npos) {
            // The joined form takes anything, including an empty text or one with a leading dash;
            // value_problem then judges it.
            value = body.substr(equals + 1);
        } else if (i + 1 < args.size() && (args[i + 1] == "-" || !args[i + 1].starts_with('-'))) {
            // The next argument is used up as the value, so the loop must skip it. One with a
            // leading dash, other than "-" itself, is left as an option: "--regression-limit -1"
            // lacks a value, while "--regression-limit=-1" has an invalid one.
            value = args[++i];
        } else {
            return usage_error(shape,
                               fmt::format("a value is required for '{}' but none was supplied",
                                           option_label(*option)));
        }
        // Flags skip this test, as they hold no value to judge.
        if (!option->value_name.empty()) {
            if (auto problem = value_problem(*option, value)) {
                return usage_error(shape, *problem);
            }
        }
        collected.values[option->name] = std::move(value);
    }
    // Lists the missing positionals together. The program's own level has none and passes here
    // when no subcommand was given.
    if (collected.positionals.size() < shape.positionals.size()) {
        std::string missing;
        for (std::size_t i = collected.positionals.size(); i < shape.positionals.size(); ++i) {
            missing += fmt::format("\n  <{}>", shape.positionals[i].value_name);
        }
        return usage_error(
            shape, fmt::format("the following required arguments were not provided:{}", missing));
    }
    return collected;
}

// An option given with an empty value is present and returns an empty text, not none.
std::optional<std::string> optional_value(const Collected& collected, std::string_view name) {
    const auto it = collected.values.find(name);
    return it == collected.values.end() ? std::nullopt : std::optional(it->second);
}

CliCommand make_command(std::string_view name, const Collected& collected) {
    if (name == "transcribe") {
        // front() needs a positional to be there; collect has already refused "transcribe" without
        // its PATH.
        CliCommand::Transcribe transcribe{.path = collected.positionals.front(),
                                          .language = optional_value(collected, "language")};
        const auto format = optional_value(collected, "format").value_or("text");
        // The lookup finds an entry because value_problem let through only listed formats, and
        // "text" is one of them.
        transcribe.format = std::ranges::find(kFormats, std::string_view(format),
                                              &decltype(kFormats)::value_type::first)
                                ->second;
        return {transcribe};
    }
    if (name == "models") {
        return {CliCommand::Models{.json = collected.values.contains("json")}};
    }
    if (name == "speech-asset") {
        return {CliCommand::SpeechAsset{}};
    }
    // What remains is "health", since the caller has ruled out unknown names and "help".
    return {CliCommand::Health{}};
}

CliArgs make_args(const Collected& collected) {
    const auto has = [&](std::string_view name) { return collected.values.contains(name); };
    CliArgs args{
        .start_hidden = has("start-hidden"),
        .no_tray = has("no-tray"),
        .toggle_transcription = has("toggle-transcription"),
        .toggle_post_process = has("toggle-post-process"),
        .start_transcription = has("start-transcription"),
        .stop_transcription = has("stop-transcription"),
        .cancel = has("cancel"),
        .debug = has("debug"),
        .headless = has("headless"),
        .regression_manifest = optional_value(collected, "regression-manifest"),
        .regression_output = optional_value(collected, "regression-output"),
        .regression_settings_file = optional_value(collected, "regression-settings-file"),
        .regression_model_id = optional_value(collected, "regression-model-id"),
        .regression_skip_post_process = has("regression-skip-post-process"),
    };
    // When several binding flags are given, the order of kBindingFlags decides: "--stop-speaking
    // --speak-selection" gives speak_selection, which stands earlier in the table.
    for (const auto& binding : kBindingFlags) {
        if (!args.binding_action && has(binding.flag)) {
            args.binding_action = std::string(binding.binding_id);
        }
    }
    // The text has passed check_count, so the conversion holds; without the option the limit stays
    // none, which differs from a limit of 0.
    if (const auto limit = optional_value(collected, "regression-limit")) {
        args.regression_limit = to_count(*limit);
    }
    return args;
}

// `help` alone gives the whole help of the program, `help <name>` that of a subcommand.
CliExit help_subcommand(const CommandShape& top, std::span<const std::string> names) {
    if (names.empty()) {
        return {0, render_help(top, true), false};
    }
    // The words after "help" are taken as names, not options, so "help --json" is an unrecognized
    // subcommand. Hidden subcommands are found as well, and "help help" is refused.
    const auto known =
        std::ranges::find(top.subcommands, std::string_view(names.front()), &SubcommandShape::name);
    if (known == top.subcommands.end() || known->name == "help") {
        return usage_error(top, fmt::format("unrecognized subcommand '{}'", names.front()));
    }
    const CommandShape sub = subcommand_shape(top.path, known->name);
    // Found only after the name is resolved, so the error shows that subcommand's usage line.
    if (names.size() > 1) {
        return usage_error(sub, fmt::format("unexpected argument '{}' found", names[1]));
    }
    return {0, render_help(sub, true), false};
}

}  // namespace

std::variant<CliArgs, CliExit> parse_cli_args(const std::vector<std::string>& argv) {
    // Help and errors show just the file name: "/usr/bin/wim_dax" becomes "wim_dax". An empty list
    // or a path ending in a slash has no file name and takes the fixed one below.
    std::string program =
        argv.empty() ? std::string() : std::filesystem::path(argv.front()).filename().string();
    if (program.empty()) {
        program = "wim_dax";
    }
    const CommandShape top = top_shape(program);
    // Runs before collect because error texts quote the arguments. The size test comes first since
    // begin() + 1 would lie past the end of an empty list; the program's own name is not checked.
    if (argv.size() > 1 && !std::all_of(argv.begin() + 1, argv.end(), [](const std::string& arg) {
            return text::is_valid_utf8(arg);
        })) {
        return usage_error(top, "invalid UTF-8 was detected in one or more arguments");
    }
    auto level = collect(top, argv, 1);
    if (auto* exit = std::get_if<CliExit>(&level)) {
        return std::move(*exit);
    }
    const auto& collected = std::get<Collected>(level);
    // Options before the subcommand are kept beside it: "wim_dax --debug models" sets both debug
    // and the command.
    CliArgs args = make_args(collected);
    if (collected.subcommand_at == 0) {
        return args;
    }
    const std::string& name = argv[collected.subcommand_at];
    // Handled before the lookup, as "help" takes subcommand names instead of a shape of its own.
    if (name == "help") {
        return help_subcommand(top, std::span(argv).subspan(collected.subcommand_at + 1));
    }
    // This lookup must come before subcommand_shape and make_command, which would both treat an
    // unknown name as "health".
    const auto known =
        std::ranges::find(top.subcommands, std::string_view(name), &SubcommandShape::name);
    if (known == top.subcommands.end()) {
        return usage_error(top, fmt::format("unrecognized subcommand '{}'", name));
    }
    const CommandShape sub = subcommand_shape(program, name);
    // Starts just after the subcommand's name. The program's options are not in this shape, so
    // "wim_dax models --debug" is an error.
    auto sub_level = collect(sub, argv, collected.subcommand_at + 1);
    if (auto* exit = std::get_if<CliExit>(&sub_level)) {
        return std::move(*exit);
    }
    args.command = make_command(name, std::get<Collected>(sub_level));
    return args;
}

}  // namespace wim_dax::cli
