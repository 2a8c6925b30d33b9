/*
 * Connects the audio-file commands of the pages to the file_transcription library. The two file
 * commands decode their arguments step by step and return the first refusal before any audio work
 * begins; they then make one library call and turn its record into JSON. The two Demucs runtime
 * commands take no arguments and share a single status converter. Handlers that need services hold
 * a shared pointer to them, so the raw pointers they pass on stay valid for as long as the handler
 * exists.
 */
#include "commands/file_transcription/audio_file_commands.h"

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_arguments.h"
#include "command_frame/settings_frame/command_table.h"
#include "file_transcription/audio_cleanup.h"
#include "file_transcription/audio_enhancement.h"
#include "file_transcription/demucs_record_fields.h"
#include "file_transcription/demucs_runtime_install.h"
#include "platform/json/json_value_source.h"

namespace wim_dax::commands::file_transcription {

namespace declared = command_frame::declarations;

namespace {

namespace transcription = wim_dax::file_transcription;
using command_frame::settings_frame::decode_argument;
using nlohmann::ordered_json;
using Services = std::shared_ptr<const AudioFileCommandServices>;

// Also handed to command_answer as the converter for prepare_demucs_runtime, so a page gets the
// same shape from an install as from a status query.
ordered_json status_json(const transcription::DemucsRuntimeStatus& status) {
    return *bindings::write_json_value(status);
}

// What both file commands have in common; output_path stays empty when the caller named no target.
struct FileArguments {
    std::string path;
    std::optional<std::string> output_path;
};

std::expected<FileArguments, std::string> decode_file_arguments(std::string_view command,
                                                                const nlohmann::json& arguments) {
    // Decoded first, so a call in which both arguments are wrong is told about `path`.
    auto path = decode_argument<std::string>(command, arguments, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    // Two layers here: the outer expected says whether decoding worked, the inner optional whether
    // a target was given. Testing `!output` therefore catches a bad value, not an omitted one.
    auto output = decode_argument<std::optional<std::string>>(command, arguments, "outputPath");
    if (!output) {
        return std::unexpected(output.error());
    }
    return FileArguments{std::move(*path), std::move(*output)};
}

// Absent or null: the defaults.
std::expected<std::optional<transcription::EnhanceAudioOptions>, std::string> decode_options(
    std::string_view command, const nlohmann::json& arguments) {
    // The order of the tests matters: contains() must succeed before the const operator[] is used,
    // because nlohmann does not allow that operator on a missing key of a const object.
    if (!arguments.is_object() || !arguments.contains("options") ||
        arguments["options"].is_null()) {
        // This is a success that holds an empty optional, not an error; enhance_command passes it
        // on unchanged.
        return std::nullopt;
    }
    json::JsonValueSource source(arguments["options"]);
    auto options = transcription::read_enhance_audio_options(source);
    if (!options) {
        return std::unexpected(
            fmt::format("invalid args `options` for command `{}`: {}", command, options.error()));
    }
    return std::move(*options);
}

// The lambda copies the shared pointer, so the services outlive the registering call.
platform::CommandHandler enhance_command(Services services) {
    return [services](const platform::CommandCall& call) -> platform::CommandResult {
        constexpr std::string_view kCommand = declared::enhance_audio_file.name;
        auto files = decode_file_arguments(kCommand, call.arguments);
        if (!files) {
            return std::unexpected(files.error());
        }
        auto options = decode_options(kCommand, call.arguments);
        if (!options) {
            return std::unexpected(options.error());
        }
        // A null runtime is allowed and makes the job run on the calling thread. The decoded
        // strings are local to this call and not read again, so they can be moved out.
        const auto result =
            transcription::enhance_audio_file(services->runtime.get(), std::move(files->path),
                                              std::move(files->output_path), std::move(*options));
        return command_frame::settings_frame::command_answer(
            result, [](const transcription::EnhanceAudioFileResult& r) {
                // Answer keys are in snake_case although the arguments arrive in camelCase, as
                // with `outputPath` and `output_path`; ordered_json keeps them in the order
                // written.
                return ordered_json{{"output_path", r.output_path},
                                    {"sample_rate", r.sample_rate},
                                    {"duration_ms", r.duration_ms},
                                    {"model", r.model}};
            });
    };
}

platform::CommandHandler clean_command(Services services) {
    return [services](const platform::CommandCall& call) -> platform::CommandResult {
        constexpr std::string_view kCommand = declared::clean_audio_file.name;
        auto files = decode_file_arguments(kCommand, call.arguments);
        if (!files) {
            return std::unexpected(files.error());
        }
        const auto result = transcription::clean_audio_file(
            services->runtime.get(), std::move(files->path), std::move(files->output_path));
        return command_frame::settings_frame::command_answer(
            result, [](const transcription::CleanAudioFileResult& r) {
                return ordered_json{{"output_path", r.output_path}, {"duration_ms", r.duration_ms}};
            });
    };
}

}  // namespace

std::expected<void, std::string> register_audio_file_commands(
    platform::CommandDispatcher& dispatcher, Services services) {
    // Each factory gets its own copy of the pointer, and the status handler captures nothing
    // because its query needs no services.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::declared_entry<declared::enhance_audio_file>(
             enhance_command(services)),
         command_frame::settings_frame::declared_entry<declared::clean_audio_file>(
             clean_command(services)),
         command_frame::settings_frame::declared_entry<declared::demucs_runtime_status>(
             [](const platform::CommandCall&) -> platform::CommandResult {
                 return status_json(transcription::demucs_runtime_status());
             }),
         command_frame::settings_frame::declared_entry<declared::prepare_demucs_runtime>(
             [services](const platform::CommandCall&) -> platform::CommandResult {
                 // The event sink is dereferenced without a test since the services struct
                 // requires it, while the secret store goes over as a pointer that may be null.
                 return command_frame::settings_frame::command_answer(
                     transcription::prepare_demucs_runtime(*services->events,
                                                           services->secrets.get()),
                     status_json);
             })});
}

}  // namespace wim_dax::commands::file_transcription
