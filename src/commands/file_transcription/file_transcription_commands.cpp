/*
 * Serves the transcription page: one command transcribes a file, and two exports write segments
 * sent by the page to a subtitle file. The exports share one builder and differ in their
 * declaration, label and renderer. Segments go through decode_segments, which reads them one at a
 * time with read_segment and stops at the first bad one, so nothing is rendered or written from a
 * partly valid list. Errors travel back as text that names the command and argument or the file
 * concerned.
 */
#include "commands/file_transcription/file_transcription_commands.h"

#include <fmt/core.h>

#include "command_frame/settings_frame/command_arguments.h"
#include "command_frame/settings_frame/command_table.h"
#include "file_transcription/transcribe_file.h"
#include "file_transcription/transcription_json.h"
#include "history/subtitles.h"
#include "platform/posix/file_replace.h"

namespace wim_dax::commands::file_transcription {

namespace declared = command_frame::declarations;

namespace {

namespace transcription = wim_dax::file_transcription;
using command_frame::settings_frame::decode_argument;

// Adds the argument and command to a reason found deeper down, so that read_ms and read_segment
// need to know neither.
std::string invalid_segments(std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `segments` for command `{}`: {}", command, reason);
}

// nlohmann keeps signed and unsigned integers as separate kinds, so a non-negative signed value is
// let in as well. 1500 passes in either kind; -5 and 1.5 are refused, the first with "invalid
// type: -5, expected u64".
std::expected<std::uint64_t, std::string> read_ms(const nlohmann::json& value) {
    if (!value.is_number_unsigned() &&
        !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        return std::unexpected(fmt::format("invalid type: {}, expected u64", value.dump()));
    }
    return value.get<std::uint64_t>();
}

// Both accepted forms are first reduced to three pointers into `value`, after which one set of
// type checks serves them both. The pointers borrow from `value` and are not kept past the call.
std::expected<history::TimedSegment, std::string> read_segment(const nlohmann::json& value) {
    const nlohmann::json* fields[3] = {nullptr, nullptr, nullptr};
    if (value.is_array()) {
        // The length must match exactly: [0, 900] is refused with "invalid length 2", and a fourth
        // element is not ignored the way an extra object key is.
        if (value.size() != 3) {
            return std::unexpected(fmt::format(
                "invalid length {}, expected struct TimedSegment with 3 elements", value.size()));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            fields[i] = &value[i];
        }
    } else if (value.is_object()) {
        // The keys stand in the same order as the array form's positions, so fields[0] is the
        // start, fields[1] the end and fields[2] the text in both cases. An empty object is
        // reported as missing `start_ms`, the first key looked up.
        const char* keys[3] = {"start_ms", "end_ms", "text"};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto found = value.find(keys[i]);
            if (found == value.end()) {
                return std::unexpected(fmt::format("missing field `{}`", keys[i]));
            }
            fields[i] = &*found;
        }
    } else {
        return std::unexpected(
            fmt::format("invalid type: {}, expected struct TimedSegment", value.dump()));
    }
    auto start = read_ms(*fields[0]);
    auto end = read_ms(*fields[1]);
    // Both times have been read by now; if both are bad, the error for the start is the one
    // reported.
    if (!start || !end) {
        return std::unexpected(start ? end.error() : start.error());
    }
    if (!fields[2]->is_string()) {
        return std::unexpected(
            fmt::format("invalid type: {}, expected a string", fields[2]->dump()));
    }
    // Designated initialisers must follow the order in which the struct declares its members,
    // which is why the text comes first here and last in the input.
    return history::TimedSegment{
        .text = fields[2]->get<std::string>(), .start_ms = *start, .end_ms = *end};
}

using Renderer = std::string (*)(std::span<const history::TimedSegment>);

// `kind` appears only in the failure message. The handler keeps it as a view, so it must refer to
// text that outlives the handler, as the string literals at registration do.
command_frame::settings_frame::CommandEntry export_command(
    const command_frame::declarations::CommandRow& declared, std::string_view kind,
    Renderer render) {
    const auto command = declared.name;
    return command_frame::settings_frame::declared_entry(
        declared,
        [command, kind, render](const platform::CommandCall& call) -> platform::CommandResult {
            // Both arguments are decoded before anything touches the disk. An empty `segments`
            // array is valid and still leads to a file being written, from whatever the renderer
            // gives for no segments.
            auto segments = decode_segments(command, call.arguments);
            if (!segments) {
                return std::unexpected(segments.error());
            }
            auto path = decode_argument<std::string>(command, call.arguments, "path");
            if (!path) {
                return std::unexpected(path.error());
            }
            // The whole subtitle text is rendered in memory and handed over in one call; mode 0644
            // lets the owner write and everyone else read.
            if (auto written = posix::replace_file(*path, render(*segments), 0644); !written) {
                return std::unexpected(
                    fmt::format("Failed to write {} file '{}': {}", kind, *path, written.error()));
            }
            // A successful export has nothing to report, so the page receives null.
            return nlohmann::ordered_json(nullptr);
        });
}

platform::CommandHandler transcribe_file_command(
    std::shared_ptr<const FileTranscriptionCommandServices> services) {
    return [services](const platform::CommandCall& call) -> platform::CommandResult {
        const auto command = declared::transcribe_file.name;
        // Arguments come before the state checks, so a call with a bad path gets the argument
        // error even when a manager is absent.
        auto path = decode_argument<std::string>(command, call.arguments, "path");
        if (!path) {
            return std::unexpected(path.error());
        }
        // The manager is tested for presence but not passed on; the call below works from the
        // transcription services and the correction store.
        if (!services->sidecar_manager) {
            return std::unexpected(
                command_frame::settings_frame::state_not_managed(command, "sidecarManager"));
        }
        if (!services->correction_store) {
            return std::unexpected(
                command_frame::settings_frame::state_not_managed(command, "correctionStore"));
        }
        auto result = transcription::transcribe_file(services->transcription,
                                                     *services->correction_store, *path);
        if (!result) {
            return std::unexpected(result.error());
        }
        return transcription::transcription_file_result_json(*result);
    };
}

}  // namespace

// All or nothing: the caller gets every segment in input order, or the error of the first one that
// fails.
std::expected<std::vector<history::TimedSegment>, std::string> decode_segments(
    std::string_view command, const nlohmann::json& arguments) {
    // The string decode is made just for its error. That is sound in this branch because the key
    // is absent and the decode fails; calling error() on a success would be undefined.
    if (!arguments.is_object() || !arguments.contains("segments")) {
        // The decoder's own text for a missing key or a bytes body.
        return std::unexpected(
            decode_argument<std::string>(command, arguments, "segments").error());
    }
    const auto& value = arguments["segments"];
    // A null counts as present for contains(), so it ends up here as "invalid type: null, expected
    // a sequence".
    if (!value.is_array()) {
        return std::unexpected(invalid_segments(
            command, fmt::format("invalid type: {}, expected a sequence", value.dump())));
    }
    std::vector<history::TimedSegment> segments;
    for (const auto& element : value) {
        auto segment = read_segment(element);
        if (!segment) {
            return std::unexpected(invalid_segments(command, segment.error()));
        }
        segments.push_back(std::move(*segment));
    }
    return segments;
}

std::expected<void, std::string> register_file_transcription_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const FileTranscriptionCommandServices> services) {
    // Only transcribe_file uses the services, so the pointer can be moved into its handler; the
    // exports depend on nothing but their arguments.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::declared_entry<declared::transcribe_file>(
             transcribe_file_command(std::move(services))),
         export_command(declared::export_subtitles_srt, "SRT", history::subtitles::render_srt),
         export_command(declared::export_subtitles_vtt, "VTT", history::subtitles::render_vtt)});
}

}  // namespace wim_dax::commands::file_transcription
