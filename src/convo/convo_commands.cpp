#include "convo/convo_commands.h"

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::convo {
namespace {

namespace frame = command_frame::settings_frame;
namespace declared = command_frame::declarations;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;
using Controller = std::shared_ptr<ConvoController>;

// The decoded arguments of one call, or the first refusal.
class Arguments {
public:
    Arguments(std::string_view command, const CommandCall& call) : command_(command), call_(call) {}

    template <typename T>
    T get(std::string_view key) {
        if (error_) {
            return T();
        }
        auto value = frame::decode_argument<T>(command_, call_.arguments, key);
        if (!value) {
            error_ = value.error();
            return T();
        }
        return std::move(*value);
    }

    std::optional<ConvoMode> mode() {
        const auto name = get<std::string>("mode");
        if (error_) {
            return std::nullopt;
        }
        auto mode = convo_mode_from_name(name);
        if (!mode) {
            error_ =
                fmt::format("invalid args `mode` for command `{}`: {}", command_, mode.error());
            return std::nullopt;
        }
        return *mode;
    }

    const std::optional<std::string>& error() const { return error_; }

private:
    std::string_view command_;
    const CommandCall& call_;
    std::optional<std::string> error_;
};

// A command whose arguments `run` reads and whose answer it makes.
template <typename Run>
frame::CommandEntry command(const CommandRow& row, Run run) {
    return frame::declared_entry(
        row, [&row, run = std::move(run)](const CommandCall& call) -> CommandResult {
            Arguments args(row.name, call);
            auto answer = run(args);
            if (args.error()) {
                return std::unexpected(*args.error());
            }
            return answer;
        });
}

template <typename T>
CommandResult json_answer(const std::expected<T, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    if constexpr (std::is_void_v<T>) {
        return Json(nullptr);
    } else {
        return Json(to_json(*result));
    }
}

void add_session_commands(frame::CommandTable& table, const Controller& convo) {
    table.push_back(
        command(declared::convo_prepare_session, [convo](Arguments& args) -> CommandResult {
            const auto mode = args.mode();
            auto voice = args.get<std::optional<std::string>>("voiceId");
            auto context = args.get<std::optional<std::string>>("context");
            if (!mode) {
                return Json();
            }
            return to_json(convo->prepare_session(*mode, std::move(voice), std::move(context)));
        }));
    table.push_back(
        command(declared::convo_send_text_turn, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            const auto text = args.get<std::string>("text");
            const auto context = args.get<std::optional<std::string>>("context");
            if (args.error()) {
                return Json();
            }
            return json_answer(convo->send_text_turn(id, text, context));
        }));
    table.push_back(
        command(declared::convo_reset_session, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            return args.error() ? Json() : json_answer(convo->reset_session(id));
        }));
    table.push_back(command(declared::convo_get_session, [convo](Arguments& args) -> CommandResult {
        const auto id = args.get<std::string>("sessionId");
        return args.error() ? Json() : json_answer(convo->get_session(id));
    }));
    table.push_back(
        command(declared::convo_update_speak_replies, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            const auto enabled = args.get<bool>("enabled");
            return args.error() ? Json() : json_answer(convo->update_speak_replies(id, enabled));
        }));
}

void add_context_commands(frame::CommandTable& table, const Controller& convo) {
    table.push_back(frame::declared_entry<declared::convo_capture_selection>(
        [convo](const CommandCall&) -> CommandResult {
            auto text = convo->capture_selection();
            if (!text) {
                return std::unexpected(text.error());
            }
            return *text ? Json(**text) : Json(nullptr);
        }));
    table.push_back(frame::no_argument<declared::convo_get_clipboard_text>(
        [convo] { return convo->get_clipboard_text(); }));
    table.push_back(
        command(declared::convo_add_context_item, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            auto label = args.get<std::string>("label");
            auto source = args.get<std::string>("sourceType");
            auto content = args.get<std::string>("content");
            if (args.error()) {
                return Json();
            }
            return json_answer(convo->add_context_item(id, std::move(label), std::move(source),
                                                       std::move(content)));
        }));
    table.push_back(
        command(declared::convo_remove_context_item, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            const auto item = args.get<std::string>("itemId");
            return args.error() ? Json() : json_answer(convo->remove_context_item(id, item));
        }));
    // The listing and the two pickers take the session id alone and answer a list of items.
    using ListOperation = std::expected<std::vector<ConvoContextItem>, std::string> (
        ConvoController::*)(const std::string&);
    for (const auto& [row, operation] :
         {std::pair<const CommandRow*, ListOperation>{&declared::convo_list_context_items,
                                                      &ConvoController::list_context_items},
          {&declared::convo_pick_files_context, &ConvoController::pick_files_context},
          {&declared::convo_pick_folder_context, &ConvoController::pick_folder_context}}) {
        table.push_back(command(*row, [convo, operation](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            return args.error() ? Json() : json_answer(((*convo).*operation)(id));
        }));
    }
    table.push_back(frame::declared_entry<declared::convo_get_settings_catalog>(
        [convo](const CommandCall&) { return json_answer(convo->build_settings_catalog()); }));
}

void add_audio_commands(frame::CommandTable& table, const Controller& convo) {
    table.push_back(frame::declared_entry<declared::convo_start_audio_capture>(
        [convo](const CommandCall&) -> CommandResult {
            auto started = convo->capture().start();
            if (!started) {
                return std::unexpected(started.error());
            }
            return to_json(ConvoAudioCaptureStatus{.capturing = true});
        }));
    table.push_back(frame::declared_entry<declared::convo_stop_audio_capture>(
        [convo](const CommandCall&) -> CommandResult {
            auto bytes = convo->capture().stop();
            if (!bytes) {
                return std::unexpected(bytes.error());
            }
            return Json(*bytes);
        }));
    table.push_back(
        command(declared::convo_save_audio_capture, [](Arguments& args) -> CommandResult {
            const auto path = args.get<std::string>("filePath");
            const auto bytes = args.get<std::vector<std::uint8_t>>("wavBytes");
            return args.error() ? Json() : frame::command_answer(save_audio_capture(path, bytes));
        }));
    table.push_back(frame::declared_entry<declared::convo_is_audio_capturing>(
        [convo](const CommandCall&) -> CommandResult {
            return to_json(ConvoAudioCaptureStatus{.capturing = convo->capture().capturing()});
        }));
    table.push_back(frame::declared_entry<declared::convo_check_availability>(
        [convo](const CommandCall&) -> CommandResult {
            return to_json(convo->check_availability());
        }));
    table.push_back(frame::no_argument<declared::convo_ensure_helper_running>(
        [convo] { return convo->helper().ensure_audio_server_running(); }));
    table.push_back(
        command(declared::convo_send_audio_turn, [convo](Arguments& args) -> CommandResult {
            const auto id = args.get<std::string>("sessionId");
            const auto bytes = args.get<std::vector<std::uint8_t>>("wavBytes");
            const auto context = args.get<std::optional<std::string>>("context");
            return args.error() ? Json() : json_answer(convo->send_audio_turn(id, bytes, context));
        }));
    table.push_back(
        command(declared::convo_play_audio_reply, [convo](Arguments& args) -> CommandResult {
            auto audio = args.get<std::string>("audioBase64");
            if (!args.error()) {
                convo->play_audio_reply(std::move(audio));
            }
            return Json(nullptr);
        }));
}

}  // namespace

std::expected<void, std::string> register_convo_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<ConvoController> controller) {
    frame::CommandTable table;
    add_session_commands(table, controller);
    add_context_commands(table, controller);
    add_audio_commands(table, controller);
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::convo
