/*
 * Fixes the command line's contract: which options and subcommands are accepted, what they store,
 * and the exact text, stream and status when parsing ends the program instead. The parser returns
 * either CliArgs or a CliExit, and the helpers parsed and exited unwrap one of the two and record
 * a failure on the other. Usage errors end with status 2 on standard error, help with status 0 on
 * standard output. Messages are compared literally, so a change of wording in the parser has to be
 * made here too.
 */
#include "cli/cli_args/cli_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli_args/binding_flags.h"

namespace wim_dax::cli {
namespace {

// Puts a program path in front, as the parser expects a whole argv. An unexpected exit is recorded
// with ADD_FAILURE, because the fatal ASSERT macros cannot be used in a function that returns a
// value; the exit's output becomes the failure text.
CliArgs parsed(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "/opt/wim/wim_dax");
    auto result = parse_cli_args(argv);
    if (const auto* exit = std::get_if<CliExit>(&result)) {
        ADD_FAILURE() << exit->output;
        return {};
    }
    return std::get<CliArgs>(result);
}

// The mirror of parsed: here successful parsing is the failure, and an empty exit is returned so
// that the caller's own expectations still run.
CliExit exited(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "/opt/wim/wim_dax");
    auto result = parse_cli_args(argv);
    if (!std::holds_alternative<CliExit>(result)) {
        ADD_FAILURE() << "parsed without an exit";
        return {};
    }
    return std::get<CliExit>(result);
}

TEST(CliArgs, EveryOptionSetsItsField) {
    // Values are given both as a separate argument and after an equals sign, so both spellings are
    // covered in one command line.
    const auto args =
        parsed({"--start-hidden", "--no-tray", "--toggle-transcription", "--toggle-post-process",
                "--start-transcription", "--stop-transcription", "--cancel", "--debug",
                "--regression-manifest", "m.json", "--regression-output=out.json",
                "--regression-settings-file", "s.json", "--regression-limit", "0",
                "--regression-model-id", "parakeet-v3", "--regression-skip-post-process"});
    EXPECT_TRUE(args.start_hidden && args.no_tray && args.toggle_transcription &&
                args.toggle_post_process && args.start_transcription && args.stop_transcription &&
                args.cancel && args.debug && args.regression_skip_post_process);
    EXPECT_EQ(args.regression_manifest, "m.json");
    EXPECT_EQ(args.regression_output, "out.json");
    EXPECT_EQ(args.regression_settings_file, "s.json");
    // The limit is optional, and an explicit zero must stay distinct from a limit that was not
    // given, which the empty command line below leaves unset.
    EXPECT_EQ(args.regression_limit, 0u);
    EXPECT_EQ(args.regression_model_id, "parakeet-v3");
    EXPECT_FALSE(args.command);

    const auto none = parsed({});
    EXPECT_FALSE(none.start_hidden || none.debug || none.regression_manifest ||
                 none.regression_limit || none.command);
    // A leading plus sign is accepted in the number, whereas a leading minus is taken for an
    // option, as the usage errors below show.
    EXPECT_EQ(parsed({"--regression-limit", "+12"}).regression_limit, 12u);
}

// Each flag a desktop binds for a shortcut names the shortcut it presses; of two, the first.
TEST(CliArgs, BindingFlagsNameTheirShortcut) {
    // An empty binding is expected for a flag that belongs to no shortcut, and a flag without a
    // shortcut next to one with a shortcut does not disturb it.
    const struct {
        std::vector<std::string> argv;
        std::optional<std::string> binding;
    } cases[] = {
        {{"--rewrite-selection"}, "rewrite_selection"},
        {{"--translate-selection"}, "translate_selection"},
        {{"--speak-selection"}, "speak_selection"},
        {{"--speak-last-output"}, "speak_last_output"},
        {{"--stop-speaking"}, "stop_speaking"},
        {{"--toggle-command-menu"}, "toggle_command_menu"},
        {{"--start-hidden"}, std::nullopt},
        {{"--speak-selection", "--debug"}, "speak_selection"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.argv).binding_action, c.binding) << c.argv.front();
    }
    // binding_of_flags scans a raw argument list, program name included, without going through the
    // parser. With two shortcut flags present, the one that stands first on the command line
    // decides.
    EXPECT_EQ(binding_of_flags(
                  std::vector<std::string>{"wim_dax", "--stop-speaking", "--speak-selection"}),
              "stop_speaking");
    // Flags are matched whole: one extra letter at the end is enough to name no shortcut, so a
    // prefix comparison would fail here.
    EXPECT_EQ(binding_of_flags(std::vector<std::string>{"wim_dax", "--speak-selections"}),
              std::nullopt);
    // The shortcut flags are part of the public help, unlike the speech-asset command tested at
    // the end.
    EXPECT_THAT(exited({"--help"}).output, testing::HasSubstr("--translate-selection"));
}

TEST(CliArgs, SubcommandsCarryTheirArguments) {
    // A lone dash is a path value and not an option, which is how standard input is asked for.
    const auto stdin_transcribe = parsed({"transcribe", "-"});
    // std::get throws when the command is of another kind, so the type of the subcommand is
    // checked by the access itself.
    const auto& t = std::get<CliCommand::Transcribe>(stdin_transcribe.command->value);
    EXPECT_EQ(t.path, "-");
    EXPECT_EQ(t.format, CliTranscriptFormat::Text);
    EXPECT_FALSE(t.language);

    const struct {
        const char* format;
        CliTranscriptFormat expected;
    } formats[] = {{"text", CliTranscriptFormat::Text},
                   {"json", CliTranscriptFormat::Json},
                   {"srt", CliTranscriptFormat::Srt},
                   {"vtt", CliTranscriptFormat::Vtt}};
    for (const auto& f : formats) {
        // Options stand on both sides of the path here, which shows that the positional argument
        // is found wherever it comes.
        const auto args = parsed({"transcribe", "--format", f.format, "a.wav", "--language=de"});
        const auto& sub = std::get<CliCommand::Transcribe>(args.command->value);
        EXPECT_EQ(sub.format, f.expected) << f.format;
        EXPECT_EQ(sub.path, "a.wav");
        EXPECT_EQ(sub.language, "de");
    }
    // After a bare double dash nothing is read as an option, so a file whose name begins with
    // dashes can still be named.
    EXPECT_EQ(
        std::get<CliCommand::Transcribe>(parsed({"transcribe", "--", "--odd.wav"}).command->value)
            .path,
        "--odd.wav");
    EXPECT_TRUE(std::get<CliCommand::Models>(parsed({"models", "--json"}).command->value).json);
    EXPECT_FALSE(std::get<CliCommand::Models>(parsed({"models"}).command->value).json);

    // Top-level options are taken before the subcommand. After it they are refused, as the models
    // case with --start-hidden among the usage errors shows.
    const auto with_options = parsed({"--regression-manifest", "m.json", "--debug", "health"});
    EXPECT_TRUE(std::holds_alternative<CliCommand::Health>(with_options.command->value));
    EXPECT_EQ(with_options.regression_manifest, "m.json") << "read, but the subcommand wins";
}

TEST(CliArgs, UsageErrorsEndWithStatusTwo) {
    // The usage line tells how far parsing had come: errors met inside a subcommand show that
    // subcommand's usage, the others the top-level one.
    const char* top_usage =
        "\n\nUsage: wim_dax [OPTIONS] [COMMAND]\n\nFor more information, try '--help'.\n";
    const char* transcribe_usage =
        "\n\nUsage: wim_dax transcribe [OPTIONS] <PATH>\n\nFor more information, try '--help'.\n";
    // A few rows depend on the order of the parser's steps. "-1" looks like an option, so the
    // limit is reported as lacking a value, while "ten" is reported as an invalid one. The bytes
    // \xE9 and \xC0\xAF are not valid UTF-8, the second being an overlong form, and the transcribe
    // row still gets the top-level usage, so encoding is judged before the subcommand can claim
    // the error.
    const struct {
        std::vector<std::string> argv;
        std::string message;
        const char* usage;
    } cases[] = {
        {{"--version"}, "error: unexpected argument '--version' found", top_usage},
        {{"-V"}, "error: unexpected argument '-V' found", top_usage},
        {{"export"}, "error: unrecognized subcommand 'export'", top_usage},
        {{"transcribe"},
         "error: the following required arguments were not provided:\n  <PATH>",
         transcribe_usage},
        {{"transcribe", "x.wav", "--format", "xml"},
         "error: invalid value 'xml' for '--format <FORMAT>'\n  [possible values: text, json, "
         "srt, vtt]",
         transcribe_usage},
        {{"transcribe", "x.wav", "y.wav"},
         "error: unexpected argument 'y.wav' found",
         transcribe_usage},
        {{"--regression-limit", "ten"},
         "error: invalid value 'ten' for '--regression-limit <REGRESSION_LIMIT>': expected a "
         "whole number of zero or more",
         top_usage},
        {{"--regression-limit", "-1"},
         "error: a value is required for '--regression-limit <REGRESSION_LIMIT>' but none was "
         "supplied",
         top_usage},
        {{"--regression-limit=99999999999999999999999"},
         "error: invalid value '99999999999999999999999' for '--regression-limit "
         "<REGRESSION_LIMIT>': the number is too large",
         top_usage},
        {{"--regression-output"},
         "error: a value is required for '--regression-output <REGRESSION_OUTPUT>' but none was "
         "supplied",
         top_usage},
        {{"--debug", "--debug"},
         "error: the argument '--debug' cannot be used multiple times",
         top_usage},
        {{"--debug=yes"},
         "error: unexpected value 'yes' for '--debug' found; no more were expected",
         top_usage},
        {{"models", "--start-hidden"},
         "error: unexpected argument '--start-hidden' found",
         "\n\nUsage: wim_dax models [OPTIONS]\n\nFor more information, try '--help'.\n"},
        {{"health", "now"},
         "error: unexpected argument 'now' found",
         "\n\nUsage: wim_dax health\n\nFor more information, try '--help'.\n"},
        {{"help", "export"}, "error: unrecognized subcommand 'export'", top_usage},
        {{"help", "help"}, "error: unrecognized subcommand 'help'", top_usage},
        {{"help", "transcribe", "x.wav"},
         "error: unexpected argument 'x.wav' found",
         transcribe_usage},
        {{"transcribe", "caf\xE9.wav"},
         "error: invalid UTF-8 was detected in one or more arguments",
         top_usage},
        {{"--regression-model-id", "\xC0\xAF"},
         "error: invalid UTF-8 was detected in one or more arguments",
         top_usage},
    };
    for (const auto& c : cases) {
        const auto exit = exited(c.argv);
        EXPECT_EQ(exit.status, 2) << c.argv.front();
        EXPECT_TRUE(exit.to_stderr);
        // The whole output is compared, final newline included, so nothing may be printed before
        // or after the message and its usage.
        EXPECT_EQ(exit.output, c.message + c.usage);
    }
}

TEST(CliArgs, HelpEndsWithStatusZeroOnStandardOutput) {
    // The long form opens with the full explanation; the short form below opens with one title
    // line. The two are separate texts, and both are checked.
    const auto long_help = exited({"--help"});
    EXPECT_EQ(long_help.status, 0);
    EXPECT_FALSE(long_help.to_stderr);
    EXPECT_TRUE(long_help.output.starts_with(
        "Top-level CLI for Wim Dax.\n\nWithout a subcommand the binary launches the GUI as before. "
        "With a subcommand it acts as a thin HTTP client that talks to the local API of the "
        "running app instance and exits without ever opening a window. It finds the API on the "
        "port set in Settings → Automation & Agents (`WIM_DAX_API_PORT` "
        "names another) and sends the token of the keyring (`WIM_DAX_API_TOKEN` gives another) "
        "only to "
        "a listener of this user's own.\n\nUsage: wim_dax [OPTIONS] [COMMAND]\n"))
        << long_help.output;
    // In the long form the explanation stands on a line of its own below the option, indented by
    // ten spaces.
    EXPECT_NE(long_help.output.find("      --regression-limit <REGRESSION_LIMIT>\n          Limit "
                                    "regression processing to the first N manifest entries\n"),
              std::string::npos);

    // The short form puts name and explanation on one line, so the number of spaces after a
    // command's name is part of what is checked.
    const auto short_help = exited({"-h"});
    EXPECT_TRUE(short_help.output.starts_with("Wim Dax - Speech to Text\n\n"));
    EXPECT_NE(short_help.output.find("  health      Probe the local API and print version + "
                                     "status. Useful as a quick \"is the app running with the API "
                                     "on?\" check from scripts\n"),
              std::string::npos);

    // Help asked for after a subcommand describes that subcommand, but it keeps the status and
    // stream of the top-level help.
    const auto transcribe_help = exited({"transcribe", "--help"});
    EXPECT_EQ(transcribe_help.status, 0);
    EXPECT_TRUE(transcribe_help.output.starts_with(
        "Transcribe an audio file via the running Wim Dax instance.\n\nRequires the local API to "
        "be enabled in Settings → Automation & Agents and `WIM_DAX_API_TOKEN` to match the token "
        "shown there. The command takes WAV and the other formats the File Transcription page "
        "reads (MP3, M4A, FLAC, OGG and the rest ffmpeg decodes). Use `-` as the path to read the "
        "audio from stdin (e.g. `cat audio.mp3 | wim_dax transcribe -`).\n\nUsage: wim_dax "
        "transcribe [OPTIONS] <PATH>\n"))
        << transcribe_help.output;
    // The long help lists the values of --format one by one, each with its own explanation.
    EXPECT_NE(transcribe_help.output.find("          - json: Full JSON `{ text, segments }` "
                                          "payload on stdout\n"),
              std::string::npos)
        << transcribe_help.output;
    EXPECT_NE(exited({"models", "-h"})
                  .output.find("      --json  Emit JSON instead of "
                               "human-readable text\n"),
              std::string::npos);
    // The unknown option comes first and ends parsing before --help is reached, hence status 2 and
    // not 0.
    EXPECT_EQ(exited({"--bogus", "--help"}).status, 2) << "read from left to right";
}

TEST(CliArgs, HelpSubcommandPrintsTheWholeHelpOfItsTarget) {
    // Each row pairs the help subcommand with the flag spelling that must print the same text.
    // "help" equals the long --help, not the short -h, and a top-level option before it changes
    // nothing.
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> same_as;
    } cases[] = {
        {{"help"}, {"--help"}},
        {{"--debug", "help"}, {"--help"}},
        {{"help", "transcribe"}, {"transcribe", "--help"}},
        {{"help", "models"}, {"models", "--help"}},
        {{"help", "health"}, {"health", "--help"}},
    };
    for (const auto& c : cases) {
        const auto exit = exited(c.argv);
        EXPECT_EQ(exit.status, 0) << c.argv.back();
        EXPECT_FALSE(exit.to_stderr);
        // The expectation is the parser's own output for the flag form, so this test needs no
        // change when the help text is reworded.
        EXPECT_EQ(exit.output, exited(c.same_as).output) << c.argv.back();
    }
    EXPECT_NE(exited({"-h"}).output.find("  help        Print this message or the help of the "
                                         "given subcommand(s)\n"),
              std::string::npos)
        << exited({"-h"}).output;
    // The set-up's command is run by the set-up, not offered in the program's help.
    EXPECT_TRUE(
        std::holds_alternative<CliCommand::SpeechAsset>(parsed({"speech-asset"}).command->value));
    // Both forms are searched, since the command could be hidden from one and still show up in the
    // other.
    for (const auto* help : {"-h", "--help"}) {
        EXPECT_EQ(exited({help}).output.find("speech-asset"), std::string::npos) << help;
    }
    // Being left out of the help does not make the command lenient: an unknown option after it is
    // a usage error like elsewhere.
    EXPECT_EQ(exited({"speech-asset", "--now"}).status, 2);
    // The counterpart to the refused \xE9 byte: the same letter in two-byte UTF-8 is accepted, and
    // the path keeps its bytes unchanged.
    EXPECT_EQ(
        std::get<CliCommand::Transcribe>(parsed({"transcribe", "caf\xC3\xA9.wav"}).command->value)
            .path,
        "caf\xC3\xA9.wav");
}

}  // namespace
}  // namespace wim_dax::cli
