#pragma once

// The parsed command line of wim_dax: the options of the application and an optional
// subcommand, which makes the program a client of the running application instead.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace wim_dax::cli {

enum class CliTranscriptFormat { Text, Json, Srt, Vtt };

struct CliCommand {
    struct Transcribe {
        std::string path;  // "-" reads the WAV data from standard input
        CliTranscriptFormat format = CliTranscriptFormat::Text;
        std::optional<std::string> language;
    };
    struct Models {
        bool json = false;
    };
    struct Health {};
    // The set-up's: makes the built-in recogniser's speech asset, without the running app.
    struct SpeechAsset {};

    std::variant<Transcribe, Models, Health, SpeechAsset> value;
};

struct CliArgs {
    bool start_hidden = false;
    bool no_tray = false;
    bool toggle_transcription = false;
    bool toggle_post_process = false;
    bool start_transcription = false;  // a held binding's press
    bool stop_transcription = false;   // and its release
    bool cancel = false;
    // The shortcut a binding flag presses (kBindingFlags), the first one given.
    std::optional<std::string> binding_action;
    bool debug = false;
    bool headless = false;  // no windows or tray even with a display
    std::optional<std::string> regression_manifest;
    std::optional<std::string> regression_output;
    std::optional<std::string> regression_settings_file;
    std::optional<std::size_t> regression_limit;
    std::optional<std::string> regression_model_id;
    bool regression_skip_post_process = false;
    std::optional<CliCommand> command;
};

}  // namespace wim_dax::cli
