/*
 * Connects the page's speech commands to the operations that carry them out. Registration fills
 * one table with an entry for each command and passes it to the dispatcher as a whole. When a call
 * arrives, its entry reads the arguments by key, and the operation runs only if no read has
 * failed. The entries hold references to the core, the settings service and the event sink, so
 * these must outlive the entries, while the group of pack downloads is held by shared pointer.
 */
#include "tts/commands/tts_commands.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/argument_reader.h"
#include "command_frame/settings_frame/command_table.h"
#include "settings/record_fields.h"
#include "tts/commands/pack_commands.h"
#include "tts/commands/speak_commands.h"
#include "tts/commands/voice_changer.h"
#include "tts/commands/voice_list_commands.h"
#include "tts/commands/voice_preset_commands.h"
#include "tts/commands/voice_profile_commands.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::tts::commands {

namespace declared = command_frame::declarations;

namespace {

namespace frame = ::wim_dax::command_frame::settings_frame;
using command_frame::declarations::CommandRow;
using platform::CommandCall;
using platform::CommandResult;

// The arguments read, then the operation's answer or the first refusal.
class Arguments : public frame::ArgumentReader {
public:
    using ArgumentReader::ArgumentReader;

    // A failed read doesn't end the handler: it leaves its error in `error_`, and the following
    // reads still run. Work on the arguments therefore belongs inside `operation`, which is
    // skipped after a refusal; code placed in the handler beside it would run on values that
    // weren't read.
    template <typename Operation>
    CommandResult answer(Operation operation) {
        if (error_) {
            return std::unexpected(*error_);
        }
        return frame::command_answer(operation());
    }

    // A record or a list of records, written by its boundary table.
    template <typename Operation>
    CommandResult record_answer(Operation operation) {
        // The same gate as in `answer`: after a failed read the operation isn't called, so a
        // partly read preset input is never stored.
        if (error_) {
            return std::unexpected(*error_);
        }
        auto result = operation();
        // The operation must return an expected type: its error is passed on as the command's
        // error, and only its value is written as JSON.
        if (!result) {
            return std::unexpected(std::move(result.error()));
        }
        return bindings::write_json_value(*result);
    }
};

// The declared command whose arguments `run` reads from the call.
template <const CommandRow& command, typename Run>
frame::CommandEntry with_arguments(Run run) {
    // The row is a template argument, so it must be known at compile time. `run` is copied into
    // the stored handler, and each call gets its own Arguments, so an error from one call can't
    // carry over to the next.
    return frame::declared_entry<command>([run](const CommandCall& call) {
        Arguments args(command.name, call);
        return run(args);
    });
}

using SpeakOperation = SpeakResult (*)(SpeechCore&, SpeakArguments);

// The three speak commands share their keys; each reads only the ones it takes.
struct SpeakCommand {
    const CommandRow* declared;
    SpeakOperation operation;
    // Null for a command that takes no voice id; the key is then not read at all.
    const char* voice_key;
    // Makes `presetId` mandatory. speak_command tests this flag before `reader`, so a row with
    // both set would not read `playbackRate`.
    bool preset_required;
    // Reads `presetId` as optional, together with `playbackRate`.
    bool reader;
};

// The handlers keep references to these rows after registration has returned, so the array needs
// static storage.
constexpr SpeakCommand kSpeakCommands[] = {
    {&declared::tts_speak, &tts_speak, "preferredVoiceId", false, false},
    {&declared::tts_speak_with_preset, &tts_speak_with_preset, nullptr, true, false},
    {&declared::tts_speak_reader, &tts_speak_reader, nullptr, false, true},
};

CommandResult speak_command(const SpeakCommand& command, SpeechCore& core,
                            const CommandCall& call) {
    Arguments args(command.declared->name, call);
    // Designated initialisers are evaluated in order, so `text` is read before `locale`. The order
    // of reads matters because the first refusal is the one answered: if `text` and `trigger` are
    // both malformed, the page gets the error for `text`.
    SpeakArguments speak{.text = args.scalar<std::string>("text"),
                         .locale = args.scalar<std::optional<std::string>>("locale")};
    if (command.voice_key) {
        speak.preferred_voice_id = args.scalar<std::optional<std::string>>(command.voice_key);
    }
    if (command.preset_required) {
        // A missing key is refused as an argument error, while a blank id passes this read and is
        // refused by tts_speak_with_preset.
        speak.preset_id = args.scalar<std::string>("presetId");
    } else if (command.reader) {
        speak.preset_id = args.scalar<std::optional<std::string>>("presetId");
        speak.playback_rate = args.scalar<std::optional<float>>("playbackRate");
    }
    speak.trigger = args.scalar<std::optional<std::string>>("trigger");
    speak.remember_last_output = args.scalar<std::optional<bool>>("rememberLastOutput");
    // Returns only when the speech has ended, since the core's speak call blocks. Moving `speak`
    // is fine because the operation runs at most once per call.
    return args.answer([&] { return command.operation(core, std::move(speak)); });
}

void add_preview_commands(frame::CommandTable& table, SpeechCore& core) {
    // Two lifetimes meet in these handlers. The outer lambda is stored in the table and captures
    // only the long-lived core; the inner one captures the handler's locals by reference, which
    // works because `answer` runs it before the handler returns.
    table.push_back(with_arguments<declared::preview_tts_voice>([&core](Arguments& args) {
        auto voice_id = args.scalar<std::optional<std::string>>("voiceId");
        auto text = args.scalar<std::optional<std::string>>("previewText");
        return args.answer([&] { return preview_tts_voice(core, std::move(voice_id), text); });
    }));
    table.push_back(with_arguments<declared::preview_tts_voice_preset>([&core](Arguments& args) {
        auto preset_id = args.scalar<std::string>("presetId");
        auto text = args.scalar<std::optional<std::string>>("previewText");
        return args.answer(
            [&] { return preview_tts_voice_preset(core, std::move(preset_id), text); });
    }));
    table.push_back(
        with_arguments<declared::preview_tts_voice_preset_draft>([&core](Arguments& args) {
            auto input = args.scalar<settings::TtsVoicePresetInput>("input");
            auto text = args.scalar<std::optional<std::string>>("previewText");
            return args.answer([&] { return preview_tts_voice_preset_draft(core, input, text); });
        }));
}

void add_preset_commands(frame::CommandTable& table, SpeechCore& core,
                         settings::SettingsService& settings) {
    table.push_back(with_arguments<declared::list_tts_voice_presets>([&core,
                                                                      &settings](Arguments& args) {
        // The presets come from the settings and the profile ids from the core. The ids are passed
        // as a callable, so the listing itself decides when to ask for them and receives the error
        // if that fails.
        return args.record_answer([&] {
            return list_tts_voice_presets(settings, [&core] { return core.voice_profile_ids(); });
        });
    }));
    table.push_back(with_arguments<declared::create_tts_voice_preset>([&settings](Arguments& args) {
        auto input = args.scalar<settings::TtsVoicePresetInput>("input");
        // Leaving `activate` out counts as true: a new preset is also put in use unless the page
        // sends false.
        const bool activate = args.scalar<std::optional<bool>>("activate").value_or(true);
        return args.record_answer([&] {
            return create_tts_voice_preset(settings, input,
                                           activate ? PresetUse::active : PresetUse::only_saved);
        });
    }));
    table.push_back(with_arguments<declared::update_tts_voice_preset>([&settings](Arguments& args) {
        auto id = args.scalar<std::string>("presetId");
        auto input = args.scalar<settings::TtsVoicePresetInput>("input");
        return args.record_answer([&] { return update_tts_voice_preset(settings, id, input); });
    }));
    table.push_back(with_arguments<declared::delete_tts_voice_preset>([&settings](Arguments& args) {
        auto id = args.scalar<std::string>("presetId");
        return args.answer([&] { return delete_tts_voice_preset(settings, id); });
    }));
    table.push_back(
        with_arguments<declared::set_active_tts_voice_preset>([&settings](Arguments& args) {
            auto id = args.scalar<std::string>("presetId");
            return args.record_answer([&] { return set_active_tts_voice_preset(settings, id); });
        }));
}

void add_voice_list_commands(frame::CommandTable& table, SpeechCore& core) {
    table.push_back(with_arguments<declared::get_available_tts_voices>([&core](Arguments& args) {
        return args.record_answer([&] { return get_available_tts_voices(core); });
    }));
    table.push_back(with_arguments<declared::refresh_tts_voices>([&core](Arguments& args) {
        return args.record_answer([&] { return refresh_tts_voices(core); });
    }));
    table.push_back(with_arguments<declared::get_tts_voices_for_selection>([&core](
                                                                               Arguments& args) {
        // The provider must be named, while the model may be left out and is then passed on as
        // none.
        auto provider_id = args.scalar<std::string>("providerId");
        auto model_id = args.scalar<std::optional<std::string>>("modelId");
        return args.record_answer([&] {
            return get_tts_voices_for_selection(core, std::move(provider_id), std::move(model_id));
        });
    }));
    table.push_back(with_arguments<declared::prepare_sidecar_engine>([&core](Arguments& args) {
        auto provider_id = args.scalar<std::string>("providerId");
        return args.answer([&] { return prepare_sidecar_engine(core, std::move(provider_id)); });
    }));
}

using ProfileOperation = ProfileResult (*)(const std::string&);

// The profile commands that take only the id and answer its descriptor.
constexpr std::pair<const CommandRow*, ProfileOperation> kProfileOfIdCommands[] = {
    {&declared::clear_profile_collected_data, &clear_profile_collected_data},
    {&declared::get_voice_profile_progress, &get_voice_profile_progress},
};

// Only the sample import uses the core and only the deletion uses the settings; the other handlers
// capture neither.
void add_profile_commands(frame::CommandTable& table, SpeechCore& core,
                          settings::SettingsService& settings) {
    table.push_back(with_arguments<declared::list_tts_voice_profiles>([](Arguments& args) {
        return args.record_answer([] { return list_tts_voice_profiles(); });
    }));
    table.push_back(with_arguments<declared::create_tts_voice_profile>([](Arguments& args) {
        auto label = args.scalar<std::string>("label");
        auto description = args.scalar<std::optional<std::string>>("description");
        auto transcript = args.scalar<std::optional<std::string>>("transcript");
        return args.record_answer(
            [&] { return create_tts_voice_profile(label, description, transcript); });
    }));
    table.push_back(
        with_arguments<declared::import_tts_voice_profile_sample>([&core](Arguments& args) {
            auto id = args.scalar<std::string>("profileId");
            auto source = args.scalar<std::string>("sourcePath");
            auto transcript = args.scalar<std::optional<std::string>>("transcript");
            return args.record_answer(
                [&] { return import_tts_voice_profile_sample(core, id, source, transcript); });
        }));
    table.push_back(
        with_arguments<declared::delete_tts_voice_profile>([&settings](Arguments& args) {
            auto id = args.scalar<std::string>("profileId");
            return args.answer([&] { return delete_tts_voice_profile(settings, id); });
        }));
    table.push_back(with_arguments<declared::set_active_improvement_profile>([](Arguments& args) {
        // Both arguments are required, so the page has to say on or off outright; there is no
        // default as there is for `activate`.
        auto id = args.scalar<std::string>("profileId");
        auto enabled = args.scalar<bool>("enabled");
        return args.record_answer([&] { return set_active_improvement_profile(id, enabled); });
    }));
    // The row pointer and the function pointer are copied into each handler, so nothing in it
    // refers to the loop's own variables once the loop is over.
    for (const auto& [command, operation] : kProfileOfIdCommands) {
        table.push_back(
            frame::declared_entry(*command, [command, operation](const CommandCall& call) {
                // The same steps as in with_arguments, written out because the command comes from
                // an array at run time and can't be a template argument there.
                Arguments args(command->name, call);
                auto id = args.scalar<std::string>("profileId");
                return args.record_answer([&] { return operation(id); });
            }));
    }
}

// Reads the arguments that both conversion commands share. It has to be called before
// record_answer, so that a malformed `tau`, for example, is noted in `args` and keeps the
// conversion from running. Only the profile id is required; the other three stay empty when left
// out.
VoiceChangeRequest voice_change_request(Arguments& args) {
    VoiceChangeRequest request;
    request.profile_id = args.scalar<std::string>("profileId");
    request.tau = args.scalar<std::optional<float>>("tau");
    request.provider_id = args.scalar<std::optional<std::string>>("providerId");
    request.model_id = args.scalar<std::optional<std::string>>("modelId");
    return request;
}

void add_voice_changer_commands(frame::CommandTable& table, SpeechCore& core) {
    table.push_back(with_arguments<declared::convert_voice_sample>([&core](Arguments& args) {
        auto source = args.scalar<std::string>("sourcePath");
        const auto request = voice_change_request(args);
        return args.record_answer([&] { return convert_voice_sample(core, source, request); });
    }));
    table.push_back(with_arguments<declared::convert_voice_recording>([&core](Arguments& args) {
        // The recording travels inside the call as bytes, where convert_voice_sample takes a path.
        // The vector belongs to the handler and lasts until the conversion has returned.
        auto bytes = args.scalar<std::vector<std::uint8_t>>("wavBytes");
        const auto request = voice_change_request(args);
        return args.record_answer([&] { return convert_voice_recording(core, bytes, request); });
    }));
}

void add_pack_commands(frame::CommandTable& table, SpeechCore& core, platform::EventSink& events,
                       std::shared_ptr<threads::TaskGroup> downloads) {
    table.push_back(with_arguments<declared::get_available_tts_packs>([&core](Arguments& args) {
        return args.record_answer([&] {
            // The pack list has no error of its own, so it is wrapped as a success to fit what
            // record_answer expects.
            return std::expected<std::vector<TtsPackInfo>, std::string>(
                get_available_tts_packs(core));
        });
    }));
    // Capturing the shared pointer by copy keeps the group in existence as long as this handler.
    // The core and the event sink are plain references and aren't kept alive this way, so the
    // group still has to be stopped before they go.
    table.push_back(with_arguments<declared::download_tts_pack>([&core, &events,
                                                                 downloads](Arguments& args) {
        auto pack_id = args.scalar<std::string>("packId");
        // Success means that the thread has started, not that the pack is installed; the outcome
        // arrives later as a progress event.
        return args.answer([&] { return download_tts_pack(core, events, pack_id, *downloads); });
    }));
    table.push_back(with_arguments<declared::remove_tts_pack>([&core](Arguments& args) {
        auto pack_id = args.scalar<std::string>("packId");
        return args.answer([&] { return remove_tts_pack(core, pack_id); });
    }));
}

}  // namespace

std::expected<void, std::string> register_tts_commands(
    platform::CommandDispatcher& dispatcher, SpeechCore& core, settings::SettingsService& settings,
    platform::EventSink& events, std::shared_ptr<threads::TaskGroup> pack_downloads) {
    frame::CommandTable table;
    // `command` must stay a reference to the array's row, because the handler captures it by
    // reference. A loop variable held by value would be gone by the time a call arrives.
    for (const auto& command : kSpeakCommands) {
        table.push_back(
            frame::declared_entry(*command.declared, [&command, &core](const CommandCall& call) {
                return speak_command(command, core, call);
            }));
    }
    // Reads no arguments, so it needs no Arguments object. The return type is spelled out because
    // the body returns plain JSON, which has to become a CommandResult; null stands for success
    // without a value.
    table.push_back(
        frame::declared_entry<declared::tts_stop>([&core](const CommandCall&) -> CommandResult {
            tts_stop(core);
            return nlohmann::ordered_json(nullptr);
        }));
    add_preview_commands(table, core);
    add_preset_commands(table, core, settings);
    add_voice_list_commands(table, core);
    // The pointer is moved into the pack handlers, so `pack_downloads` must not be used after this
    // line.
    add_pack_commands(table, core, events, std::move(pack_downloads));
    add_profile_commands(table, core, settings);
    add_voice_changer_commands(table, core);
    // The dispatcher isn't touched before this point, and an error from adding the entries goes
    // back to the caller.
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::tts::commands
