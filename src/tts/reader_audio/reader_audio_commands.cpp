/*
 * Connects the Reader audio commands to their C++ operations. Each handler builds a request from
 * the call's JSON arguments, stops with an error text if any argument was refused, and otherwise
 * passes the request on and turns the outcome into JSON through answer. The unit and document
 * commands share one builder each, since their arguments have the same shape, while the two
 * exports read their own. Arguments keeps its error as state, so a handler reads all its fields
 * first and checks once afterwards.
 */
#include "tts/reader_audio/reader_audio_commands.h"

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/argument_reader.h"
#include "command_frame/settings_frame/command_table.h"
#include "platform/json/json_value_source.h"
#include "tts/reader_audio/reader_audio_record_fields.h"

namespace wim_dax::tts::reader_audio {

namespace declared = command_frame::declarations;

namespace {

namespace frame = command_frame::settings_frame;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;

// The scalar keys, and records read by their boundary table.
class Arguments : public frame::ArgumentReader {
public:
    using ArgumentReader::ArgumentReader;

    // A record or a list of records, read by its boundary table.
    template <typename T>
    T record(std::string_view key) {
        // Once an earlier read has failed, later records come back empty and the first error is
        // kept. Braced initializers are evaluated from left to right, so the order of the fields
        // in a request also decides which error is reported.
        if (error_) {
            return T{};
        }
        // Arguments that are not an object are treated as having no keys, so they end in the
        // missing key error below.
        const auto found = arguments_.is_object() ? arguments_.find(key) : arguments_.end();
        if (found == arguments_.end()) {
            // For a command X without "unit" the full text is: invalid args `unit` for command
            // `X`: command X missing required key unit.
            error_ = refusal(key, fmt::format("command {} missing required key {}", command_, key));
            return T{};
        }
        json::JsonValueSource source(*found);
        auto value = bindings::read_json<T>(source);
        if (!value) {
            error_ = refusal(key, value.error());
            return T{};
        }
        return std::move(*value);
    }

private:
    std::string refusal(std::string_view key, std::string_view reason) const {
        return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
    }
};

// Passes an operation's error text through unchanged, so the page sees the wording the operation
// chose.
template <typename T>
CommandResult answer(const std::expected<T, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return bindings::write_json_value(*result);
}

// The handler keeps a reference to the command row, which must therefore outlive the table entry,
// but its own copy of operation. That copy is called on every invocation, so it must not use
// itself up.
template <typename Operation>
frame::CommandEntry unit_command(const CommandRow& command, Operation operation) {
    return frame::declared_entry(command, [&command, operation](const CommandCall& call) {
        Arguments args(command.name, call);
        ReaderUnitRequest request{
            .document_id = args.scalar<std::string>("documentId"),
            .unit = args.record<ReaderAudioCacheUnit>("unit"),
            .playback_rate = args.scalar<std::optional<float>>("playbackRate"),
            .language = args.scalar<std::optional<std::string>>("language")};
        if (args.error()) {
            return CommandResult(std::unexpected(*args.error()));
        }
        return answer(operation(std::move(request)));
    });
}

// Same flow as unit_command, with a list under "units" in place of the single "unit". A malformed
// list refuses the whole command, so no operation sees a partly read document.
template <typename Operation>
frame::CommandEntry document_command(const CommandRow& command, Operation operation) {
    return frame::declared_entry(command, [&command, operation](const CommandCall& call) {
        Arguments args(command.name, call);
        ReaderDocumentAudioRequest request{
            .document_id = args.scalar<std::string>("documentId"),
            .units = args.record<std::vector<ReaderAudioCacheUnit>>("units"),
            .playback_rate = args.scalar<std::optional<float>>("playbackRate"),
            .language = args.scalar<std::optional<std::string>>("language")};
        if (args.error()) {
            return CommandResult(std::unexpected(*args.error()));
        }
        return answer(operation(std::move(request)));
    });
}

// Takes no document id or language: the export renders its texts directly and never looks in the
// per-document cache.
CommandResult export_command(const ReaderAudioServices& services, const CommandCall& call) {
    Arguments args(declared::export_reader_audio.name, call);
    ReaderAudioExportRequest request{
        .units = args.record<std::vector<ReaderAudioExportUnit>>("units"),
        .output_path = args.scalar<std::string>("outputPath"),
        .playback_rate = args.scalar<std::optional<float>>("playbackRate")};
    if (args.error()) {
        return std::unexpected(*args.error());
    }
    return answer(export_reader_audio(services, std::move(request)));
}

// The format and the cover arrive as plain text and are not checked here; a format that is a
// string but unknown passes this point and is left to the export.
CommandResult audiobook_command(const ReaderAudioServices& services, const CommandCall& call) {
    Arguments args(declared::export_reader_audiobook.name, call);
    ReaderAudiobookRequest request{
        .document_id = args.scalar<std::string>("documentId"),
        .chapters = args.record<std::vector<ReaderAudiobookChapter>>("chapters"),
        .output_path = args.scalar<std::string>("outputPath"),
        .format = args.scalar<std::string>("format"),
        .playback_rate = args.scalar<std::optional<float>>("playbackRate"),
        .language = args.scalar<std::optional<std::string>>("language"),
        .title = args.scalar<std::optional<std::string>>("title"),
        .author = args.scalar<std::optional<std::string>>("author"),
        .cover_data_url = args.scalar<std::optional<std::string>>("coverDataUrl")};
    if (args.error()) {
        return std::unexpected(*args.error());
    }
    return answer(export_reader_audiobook(services, std::move(request)));
}

}  // namespace

std::expected<void, std::string> register_reader_audio_commands(
    platform::CommandDispatcher& dispatcher, const ReaderAudioServices& services) {
    // The entries are collected first and handed over in one call, whose error, if any, becomes
    // the result of the registration.
    frame::CommandTable table;
    // The lambdas refer to the caller's services object rather than to a copy, so changes made to
    // it later are seen by the commands.
    table.push_back(
        unit_command(declared::synthesize_reader_audio_unit, [&](ReaderUnitRequest request) {
            return synthesize_reader_audio_unit(services, std::move(request));
        }));
    table.push_back(unit_command(declared::play_reader_audio_unit, [&](ReaderUnitRequest request) {
        return play_reader_audio_unit(services, std::move(request));
    }));
    table.push_back(document_command(
        declared::prepare_reader_audio_cache, [&](ReaderDocumentAudioRequest request) {
            return prepare_reader_audio_cache(services, std::move(request));
        }));
    table.push_back(document_command(
        declared::get_reader_audio_cache_status, [&](ReaderDocumentAudioRequest request) {
            return get_reader_audio_cache_status(services, std::move(request));
        }));
    table.push_back(frame::declared_entry<declared::export_reader_audio>(
        [&services](const CommandCall& call) { return export_command(services, call); }));
    table.push_back(frame::declared_entry<declared::export_reader_audiobook>(
        [&services](const CommandCall& call) { return audiobook_command(services, call); }));
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::tts::reader_audio
