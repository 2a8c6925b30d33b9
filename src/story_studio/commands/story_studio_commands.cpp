/*
 * Connects the declared story studio commands to their operations and adds them to the dispatcher
 * as one table. A typical handler decodes its arguments, locks the app it holds weakly, runs the
 * operation, and turns the result into JSON or an error text. Two templates build the handlers
 * that take plain text arguments or a single `request` record; the remaining handlers are written
 * out by hand. The playback handlers hold the services they need instead of the app.
 */
#include "story_studio/commands/story_studio_commands.h"

#include <array>
#include <tuple>

#include <nlohmann/json.hpp>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "platform/audio/pulse_audio_host.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "story_studio/commands/create_speech.h"
#include "story_studio/commands/story_audio_library_commands.h"
#include "story_studio/commands/story_playback_commands.h"
#include "story_studio/commands/story_processed_audio.h"
#include "story_studio/commands/story_render_commands.h"
#include "story_studio/commands/story_request_argument.h"
#include "story_studio/commands/story_sound_generation.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::story_studio {

namespace declared = command_frame::declarations;

namespace {

namespace frame = command_frame::settings_frame;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;
using WeakApp = std::weak_ptr<shell::App>;

constexpr std::string_view kAppEnded = "The application has ended.";

// Null for a void success, else the value written by its boundary table.
template <typename T>
CommandResult answer(const std::expected<T, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    // Must be decided at compile time: a void result has no value to hand to the JSON writer, so
    // that branch would not compile for it.
    if constexpr (std::is_void_v<T>) {
        return nlohmann::ordered_json(nullptr);
    } else {
        return bindings::write_json_value(*result);
    }
}

// A command whose declared text arguments are decoded in order and handed, after the app, to
// `operation`. The handler holds the app weakly, so that the dispatcher does not keep it alive.
template <const CommandRow& command, typename Operation>
frame::CommandEntry text_command(WeakApp weak, Operation operation) {
    // The argument count comes from the declaration at compile time and sizes the array below.
    constexpr auto N = command_frame::declarations::argument_count(command.arguments);
    return frame::declared_entry<command>(
        [weak = std::move(weak), operation](const CommandCall& call) -> CommandResult {
            std::array<std::string, N> values;
            for (std::size_t i = 0; i < N; ++i) {
                auto value = frame::decode_argument<std::string>(command.name, call.arguments,
                                                                 frame::declared_key(command, i));
                // The first argument that does not decode ends the call, so the operation never
                // sees a partly filled set.
                if (!value) {
                    return std::unexpected(value.error());
                }
                values[i] = std::move(*value);
            }
            // Locked after decoding, so a bad argument is reported as such even when the app has
            // ended. The local pointer keeps the app alive until the operation returns.
            const auto app = weak.lock();
            if (!app) {
                return std::unexpected(std::string(kAppEnded));
            }
            // Spreads the array into separate string arguments. An operation whose parameter count
            // differs from the declared one does not compile.
            return std::apply([&](auto&... texts) { return answer(operation(*app, texts...)); },
                              values);
        });
}

// A command whose one argument `request` is read by the story record reader of `T`.
template <typename T, const CommandRow& command, typename Operation>
frame::CommandEntry request_command(WeakApp weak, Operation operation) {
    return frame::declared_entry<command>(
        [weak = std::move(weak), operation](const CommandCall& call) -> CommandResult {
            auto request = read_request_argument<T>(
                command.name, call.arguments,
                [](const nlohmann::json& value) { return read_story_command_request<T>(value); });
            if (!request) {
                return std::unexpected(request.error());
            }
            const auto app = weak.lock();
            if (!app) {
                return std::unexpected(std::string(kAppEnded));
            }
            // Hands over the shared handle and not a plain reference, because sound generation
            // passes it on to a task on the pool.
            return answer(operation(app, *request));
        });
}

void add_playback_commands(frame::CommandTable& table, const shell::AppHandle& app) {
    // Looked up once, at registration, so a service added to the app later is not picked up. The
    // settings themselves are read anew for each playback through `get_settings`.
    const auto settings = app->try_state<settings::SettingsService>();
    auto playback = std::make_shared<StoryPlaybackServices>(StoryPlaybackServices{
        .audio = std::make_shared<platform::audio::PulseAudioHost>(),
        .get_settings =
            [settings] {
                return settings ? settings::read_copy(*settings) : settings::SettingsCopy();
            },
        .runtime = app->try_state<tasks::TaskRuntime>()});
    table.push_back(frame::declared_entry<declared::play_story_audio>(
        [playback](const CommandCall& call) -> CommandResult {
            auto path = frame::decode_argument<std::string>(declared::play_story_audio.name,
                                                            call.arguments, "path");
            if (!path) {
                return std::unexpected(path.error());
            }
            // The answer comes only when the playback has ended, been stopped or been replaced, so
            // the call lasts as long as the sound does.
            return answer(play_story_audio(*playback, *path));
        }));
    // Needs neither arguments nor the app, and answers with success even when nothing is playing.
    table.push_back(frame::declared_entry<declared::stop_story_audio>([](const CommandCall&) {
        stop_story_audio();
        return answer(std::expected<void, std::string>{});
    }));
    std::shared_ptr<opener::Opener> opener = app->try_state<opener::Opener>();
    // The reveal handler dereferences the opener without a check, so there must be one; without a
    // registered opener the headless one takes its place.
    if (!opener) {
        opener = std::make_shared<opener::HeadlessOpener>();
    }
    table.push_back(frame::declared_entry<declared::reveal_story_audio>(
        [opener](const CommandCall& call) -> CommandResult {
            auto path = frame::decode_argument<std::string>(declared::reveal_story_audio.name,
                                                            call.arguments, "path");
            if (!path) {
                return std::unexpected(path.error());
            }
            return answer(reveal_story_audio(*opener, *path));
        }));
}

}  // namespace

std::expected<void, std::string> register_story_studio_commands(
    platform::CommandDispatcher& dispatcher, const shell::AppHandle& app) {
    // The handlers capture this and not the `app` parameter; inside them, `app` names the pointer
    // they have just locked.
    const WeakApp weak = app;
    frame::CommandTable table;
    // Written by hand because `render_story_audio` takes the raw arguments and decodes them
    // itself. The app is therefore checked first here: after it has ended, even a malformed
    // request gets the ended message.
    table.push_back(frame::declared_entry<declared::render_story_audio>(
        [weak](const CommandCall& call) -> CommandResult {
            const auto app = weak.lock();
            if (!app) {
                return std::unexpected(std::string(kAppEnded));
            }
            return answer(render_story_audio(app, call.arguments));
        }));
    // Cancelling returns nothing, so the lambda supplies the success that `answer` needs. The
    // caller gets null whether or not a job had that id.
    table.push_back(text_command<declared::cancel_story_render>(
        weak, [](shell::App& app, const std::string& id) -> std::expected<void, std::string> {
            cancel_story_render(app, id);
            return {};
        }));
    table.push_back(frame::declared_entry<declared::list_story_render_jobs>([](const CommandCall&) {
        return answer(std::expected<std::vector<StoryRenderJobSummary>, std::string>(
            list_story_render_jobs()));
    }));
    table.push_back(frame::declared_entry<declared::list_story_audio>(
        [](const CommandCall&) { return answer(list_story_audio()); }));
    table.push_back(text_command<declared::toggle_story_audio_starred>(
        weak, [](shell::App& app, const std::string& id) {
            return toggle_story_audio_starred(app, id);
        }));
    // Serves two commands. Both declarations must list the id before the title: the two arguments
    // are strings, so a swapped order would still compile and would rename by the wrong value.
    const auto rename = [](shell::App& app, const std::string& id, const std::string& title) {
        return rename_story_audio(app, id, title);
    };
    table.push_back(text_command<declared::rename_story_audio>(weak, rename));
    table.push_back(text_command<declared::update_story_audio_title>(weak, rename));
    table.push_back(text_command<declared::delete_story_audio>(
        weak, [](shell::App& app, const std::string& id) { return delete_story_audio(app, id); }));
    table.push_back(
        request_command<ProcessStoryAudioRequest, declared::create_processed_story_audio>(
            weak, [](const shell::AppHandle& app, const ProcessStoryAudioRequest& request) {
                return create_processed_story_audio(*app, request);
            }));
    // The handler returns only when the generation has finished, failed or been cancelled.
    table.push_back(request_command<GenerateStorySoundRequest, declared::generate_story_sound>(
        weak, [](const shell::AppHandle& app, const GenerateStorySoundRequest& request) {
            return spawn_story_sound_generation(app, request);
        }));
    // The app goes unused by the operation but is still locked by the template, so a cancel after
    // the app has ended returns an error.
    table.push_back(text_command<declared::cancel_story_sound_generation>(
        weak, [](shell::App&, const std::string& id) -> std::expected<void, std::string> {
            cancel_story_sound_generation(id);
            return {};
        }));
    table.push_back(
        request_command<CreateSpeechAudioRequest, declared::generate_create_speech_audio>(
            weak, [](const shell::AppHandle& app, const CreateSpeechAudioRequest& request) {
                return generate_create_speech_audio(app, request);
            }));
    add_playback_commands(table, app);
    // Nothing reaches the dispatcher before this call; a failure to add the commands goes back to
    // the caller.
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::story_studio
