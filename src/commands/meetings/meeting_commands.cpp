/*
 * Puts the meeting page's commands on the dispatcher as two tables, a fixed one and an analysis
 * one that is empty when there are no analysis services. The handlers keep their own copy of the
 * shared services pointer, decode their arguments and turn the result of the work into a command
 * answer. Work on meeting files and the native capability query goes through on_blocking_pool,
 * while stopping, cancelling and asking for permissions call their objects directly.
 */
#include "commands/meetings/meeting_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "commands/meetings/blocking_call.h"
#include "commands/meetings/meeting_deletion.h"
#include "commands/meetings/meeting_reading.h"
#include "commands/meetings/meeting_start.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_summary.h"
#include "meeting_capture/meeting_transcription.h"
#include "meeting_capture/native_answers.h"

namespace wim_dax::commands::meetings {

namespace declared = command_frame::declarations;

namespace {

namespace mc = meeting_capture;
using command_frame::settings_frame::command_answer;
using command_frame::settings_frame::no_argument;
using command_frame::settings_frame::one_argument;
using command_frame::settings_frame::two_arguments;
using Services = std::shared_ptr<const MeetingCommandServices>;

// Gives the to_json conversions a form that can be named with one type and so passed to
// command_answer as a function.
template <typename T>
nlohmann::ordered_json as_json(const T& value) {
    return mc::to_json(value);
}

// Decodes all four arguments before looking at an error, then reports the first failure in the
// order title, processId, microphoneId, includeMicrophone. With a bad title and a bad processId
// the caller hears only of the title.
std::expected<mc::MeetingStartRequest, std::string> decode_start_request(
    const nlohmann::json& arguments) {
    using command_frame::settings_frame::decode_argument;
    const auto command = declared::start_meeting.name;
    auto title = decode_argument<std::string>(command, arguments, "title");
    // Read as 64 bits so that a number too large for the later cast is refused instead of changed:
    // 2147483647 passes, 2147483648 is out of range. Negative ids that fit 32 bits pass here and
    // are refused by start_meeting's checks.
    auto process_id = decode_argument<std::int64_t>(command, arguments, "processId");
    if (process_id && (*process_id < INT32_MIN || *process_id > INT32_MAX)) {
        process_id = std::unexpected("invalid args `processId` for command `" +
                                     std::string(command) + "`: the number is out of range");
    }
    auto microphone_id = decode_argument<std::string>(command, arguments, "microphoneId");
    auto include_microphone = decode_argument<bool>(command, arguments, "includeMicrophone");
    // A null pointer stands for an argument that decoded; the first other one ends the decoding
    // with its text.
    for (const std::string* error :
         {title ? nullptr : &title.error(), process_id ? nullptr : &process_id.error(),
          microphone_id ? nullptr : &microphone_id.error(),
          include_microphone ? nullptr : &include_microphone.error()}) {
        if (error != nullptr) {
            return std::unexpected(*error);
        }
    }
    return mc::MeetingStartRequest{.title = *title,
                                   .process_id = static_cast<std::int32_t>(*process_id),
                                   .microphone_id = *microphone_id,
                                   .include_microphone = *include_microphone};
}

// The command's checks read and write the meeting's files, so it runs on the blocking pool.
template <const command_frame::declarations::CommandRow& command, typename Analysis>
command_frame::settings_frame::CommandEntry analysis_command(const Services& s, Analysis analysis) {
    // The inner lambda copies the services pointer and the id, so the job itself holds what it
    // uses.
    return one_argument<command, std::string>([s, analysis](std::string id) {
        return on_blocking_pool<void>(s->runtime,
                                      [s, analysis, id] { return analysis(s->analysis, id); });
    });
}

// With an empty table neither command is registered, so their handlers never meet a null
// `analysis`.
command_frame::settings_frame::CommandTable analysis_commands(const Services& s) {
    if (!s->analysis) {
        return {};
    }
    return {analysis_command<declared::transcribe_meeting>(s, mc::transcribe_meeting),
            analysis_command<declared::summarize_meeting>(s, mc::summarize_meeting)};
}

command_frame::settings_frame::CommandTable meeting_command_table(const Services& s) {
    return {
        command_frame::settings_frame::declared_entry<declared::get_meeting_capabilities>(
            [s](const platform::CommandCall&) {
                return command_answer(
                    on_blocking_pool<mc::MeetingCapabilities>(
                        s->runtime, [s] { return mc::query_meeting_capabilities(*s->bridge); }),
                    as_json<mc::MeetingCapabilities>);
            }),
        command_frame::settings_frame::declared_entry<declared::request_meeting_permissions>(
            [s](const platform::CommandCall&) {
                // The answer is null whatever comes of the request; the permissions themselves are
                // read through get_meeting_capabilities.
                s->bridge->request_permissions();
                return platform::CommandResult(nlohmann::ordered_json(nullptr));
            }),
        command_frame::settings_frame::declared_entry<declared::list_meetings>(
            [s](const platform::CommandCall&) {
                return command_answer(
                    on_blocking_pool<std::vector<mc::MeetingSession>>(s->runtime, list_meetings),
                    as_json<std::vector<mc::MeetingSession>>);
            }),
        command_frame::settings_frame::declared_entry<declared::start_meeting>(
            [s](const platform::CommandCall& call) {
                auto request = decode_start_request(call.arguments);
                if (!request) {
                    return platform::CommandResult(std::unexpected(request.error()));
                }
                // Not wrapped in on_blocking_pool: start_meeting sends its own jobs there and
                // waits for them, so a wrapper would hold one pool thread waiting for another.
                return command_answer(start_meeting(*s, *request), as_json<mc::MeetingSession>);
            }),
        one_argument<declared::stop_meeting, std::string>(
            [s](std::string id) { return s->manager->stop_meeting(id); }),
        command_frame::settings_frame::declared_entry<declared::read_meeting>(
            [s](const platform::CommandCall& call) {
                // An id that does not decode is answered here, before a job is spawned.
                auto id = command_frame::settings_frame::decode_argument<std::string>(
                    declared::read_meeting.name, call.arguments, "id");
                if (!id) {
                    return platform::CommandResult(std::unexpected(id.error()));
                }
                return command_answer(on_blocking_pool<mc::MeetingDetail>(
                                          s->runtime, [id = *id] { return read_meeting(id); }),
                                      as_json<mc::MeetingDetail>);
            }),
        one_argument<declared::reveal_meeting, std::string>([s](std::string id) {
            return on_blocking_pool<void>(s->runtime,
                                          [s, id] { return reveal_meeting(*s->opener, id); });
        }),
        two_arguments<declared::delete_meeting, std::string, bool>(
            [s](std::string id, bool confirmed) {
                // The flag travels into the job because delete_meeting itself refuses an
                // unconfirmed deletion.
                return on_blocking_pool<void>(s->runtime, [s, id, confirmed] {
                    return delete_meeting(*s->manager, *s->events, id, confirmed);
                });
            }),
        one_argument<declared::cancel_meeting_analysis, std::string>(
            [s](std::string id) { return s->manager->cancel_operation(id); }),
    };
}

}  // namespace

// The fixed table goes first; if adding it fails, that error is returned and the analysis commands
// are not tried.
std::expected<void, std::string> register_meeting_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const MeetingCommandServices> services) {
    if (auto added = command_frame::settings_frame::add_commands(dispatcher,
                                                                 meeting_command_table(services));
        !added) {
        return added;
    }
    return command_frame::settings_frame::add_commands(dispatcher, analysis_commands(services));
}

}  // namespace wim_dax::commands::meetings
