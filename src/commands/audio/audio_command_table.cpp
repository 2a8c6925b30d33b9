/*
 * Builds a table that ties the declared audio commands to the functions that carry them out, and
 * registers it in one go. A call reaches a small lambda either as a decoded argument or whole, and
 * the lambda's result becomes the answer. The handlers that work on the audio state hold copies of
 * one context, so they share the recording manager it refers to. The level preview also sets on
 * that manager which window receives the levels: before the stream opens, and back to none after a
 * stop or a failed start.
 */
#include "commands/audio/audio_command_table.h"

#include <memory>
#include <optional>
#include <utility>

#include "command_frame/settings_frame/command_table.h"
#include "platform/log/log.h"

namespace wim_dax::commands::audio {

namespace declared = command_frame::declarations;

namespace {

namespace frame = command_frame::settings_frame;
constexpr std::string_view kLog = "wim_dax::commands::audio";
using Json = nlohmann::ordered_json;
using platform::CommandCall;
using platform::CommandResult;

// A listing as the page receives it.
CommandResult device_list(const std::expected<std::vector<AudioDevice>, std::string>& devices) {
    if (!devices) {
        return std::unexpected(devices.error());
    }
    return to_json(*devices);
}

// Builds the entry for a command that stores a device name, so the three such commands differ only
// in their row and their `store` function. The context is captured by value because the entry
// outlives this call.
frame::CommandEntry device_choice(
    const command_frame::declarations::CommandRow& command, const AudioCommandContext& context,
    std::expected<void, std::string> (*store)(const AudioCommandContext&, const std::string&)) {
    return frame::one_argument<std::string>(
        command, [context, store](const std::string& name) { return store(context, name); });
}

// Levels go to the window that opened the preview; a call without a window reaches them all.
CommandResult start_preview(const AudioCommandContext& context, const CommandCall& call) {
    auto& manager = *context.manager;
    // Set before the stream opens, so that the first levels already go to the right window. An
    // empty window name maps to `nullopt`, which stands for no particular window.
    manager.send_levels_to(call.window.empty() ? std::nullopt
                                               : std::optional<std::string>(call.window));
    auto started = start_microphone_level_preview(context);
    // A failed start must not leave the manager bound to this window, or levels from a later
    // stream would go there alone.
    if (!started) {
        manager.send_levels_to(std::nullopt);
    }
    return frame::command_answer(started);
}

CommandResult stop_preview(const AudioCommandContext& context) {
    auto stopped = stop_microphone_level_preview(context);
    // Reset whatever the stop did: the stream may keep running for an always-on microphone or a
    // recording, and its levels then reach every window again.
    context.manager->send_levels_to(std::nullopt);
    return frame::command_answer(stopped);
}

// The answer is success whether or not a sound is heard: an unknown type or a refused task shows
// up only in the log.
frame::CommandEntry test_sound(AudioCommandServices services) {
    return frame::one_argument<declared::play_test_sound, std::string>(
        [services = std::move(services)](std::string sound_type) {
            // The task may run after the command has returned, so it owns its context and sound
            // type. The context is copied and not moved, since the handler can be called again.
            auto play = [context = services.context, sound_type = std::move(sound_type)] {
                play_test_sound(context, sound_type);
            };
            // An empty `spawn` runs the sound on the calling thread, and the command then answers
            // only after `play_test_sound` returns.
            if (!services.spawn) {
                play();
            } else if (!services.spawn(std::move(play))) {
                log::warn(kLog, "The test sound was not played: the task runtime has stopped");
            }
            return std::expected<void, std::string>{};
        });
}

}  // namespace

std::expected<void, std::string> register_audio_commands(platform::CommandDispatcher& dispatcher,
                                                         AudioCommandServices services) {
    // Copied out first because `services` is moved into the test sound entry further down; the
    // lambdas must not read from it after that.
    const AudioCommandContext context = services.context;
    frame::CommandTable table;
    table.push_back(frame::one_argument<declared::update_microphone_mode, bool>(
        [context](bool always_on) { return update_microphone_mode(context, always_on); }));
    table.push_back(frame::no_argument<declared::get_microphone_mode>(
        [context] { return get_microphone_mode(context); }));
    table.push_back(frame::declared_entry<declared::start_microphone_level_preview>(
        [context](const CommandCall& call) { return start_preview(context, call); }));
    table.push_back(frame::declared_entry<declared::stop_microphone_level_preview>(
        [context](const CommandCall&) { return stop_preview(context); }));
    // No context is captured: the status does not depend on the recording manager.
    table.push_back(frame::declared_entry<declared::get_windows_microphone_permission_status>(
        [](const CommandCall&) {
            return CommandResult(to_json(get_windows_microphone_permission_status()));
        }));
    table.push_back(frame::no_argument<declared::open_microphone_privacy_settings>(
        [] { return open_microphone_privacy_settings(); }));
    table.push_back(frame::declared_entry<declared::get_available_microphones>(
        [context](const CommandCall&) { return device_list(get_available_microphones(context)); }));
    table.push_back(
        device_choice(declared::set_selected_microphone, context, set_selected_microphone));
    table.push_back(frame::no_argument<declared::get_selected_microphone>(
        [context] { return get_selected_microphone(context); }));
    table.push_back(frame::declared_entry<declared::get_available_output_devices>(
        [context](const CommandCall&) {
            return device_list(get_available_output_devices(context));
        }));
    table.push_back(
        device_choice(declared::set_selected_output_device, context, set_selected_output_device));
    table.push_back(frame::no_argument<declared::get_selected_output_device>(
        [context] { return get_selected_output_device(context); }));
    // The last use of `services`, which is left moved-from here. The entries after this one rely
    // on the `context` copy.
    table.push_back(test_sound(std::move(services)));
    table.push_back(
        frame::declared_entry<declared::check_custom_sounds>([context](const CommandCall&) {
            return CommandResult(to_json(check_custom_sounds(context)));
        }));
    table.push_back(
        device_choice(declared::set_clamshell_microphone, context, set_clamshell_microphone));
    table.push_back(frame::no_argument<declared::get_clamshell_microphone>(
        [context] { return get_clamshell_microphone(context); }));
    table.push_back(frame::declared_entry<declared::is_recording>(
        [context](const CommandCall&) { return CommandResult(Json(is_recording(context))); }));
    // The commands reach the dispatcher only here, in the order they were pushed, and the result
    // of that registration is the caller's answer.
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::commands::audio
