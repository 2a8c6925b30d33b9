#include "tts/commands/tts_commands.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/settings_frame/argument_reader.h"
#include "commands/settings_frame/command_table.h"
#include "tts/commands/speak_commands.h"

namespace wim_dax::tts::commands {
namespace {

namespace frame = ::wim_dax::commands::settings_frame;
using platform::CommandCall;
using platform::CommandResult;

// The arguments read, then the operation's answer or the first refusal.
class Arguments : public frame::ArgumentReader {
public:
    using ArgumentReader::ArgumentReader;

    template <typename Operation>
    CommandResult answer(Operation operation) {
        if (error_) {
            return std::unexpected(*error_);
        }
        return frame::command_answer(operation());
    }
};

using SpeakOperation = SpeakResult (*)(SpeechCore&, SpeakArguments);

// The three speak commands share their keys; each reads only the ones it takes.
struct SpeakCommand {
    const char* name;
    SpeakOperation operation;
    const char* voice_key;
    bool preset_required;
    bool reader;
};

constexpr SpeakCommand kSpeakCommands[] = {
    {"tts_speak", &tts_speak, "preferredVoiceId", false, false},
    {"tts_speak_with_preset", &tts_speak_with_preset, nullptr, true, false},
    {"tts_speak_reader", &tts_speak_reader, nullptr, false, true},
};

CommandResult speak_command(const SpeakCommand& command, SpeechCore& core,
                            const CommandCall& call) {
    Arguments args(command.name, call);
    SpeakArguments speak{.text = args.scalar<std::string>("text"),
                         .locale = args.scalar<std::optional<std::string>>("locale")};
    if (command.voice_key) {
        speak.preferred_voice_id = args.scalar<std::optional<std::string>>(command.voice_key);
    }
    if (command.preset_required) {
        speak.preset_id = args.scalar<std::string>("presetId");
    } else if (command.reader) {
        speak.preset_id = args.scalar<std::optional<std::string>>("presetId");
        speak.playback_rate = args.scalar<std::optional<float>>("playbackRate");
    }
    speak.trigger = args.scalar<std::optional<std::string>>("trigger");
    speak.remember_last_output = args.scalar<std::optional<bool>>("rememberLastOutput");
    return args.answer([&] { return command.operation(core, std::move(speak)); });
}

void add_preview_commands(frame::CommandTable& table, SpeechCore& core) {
    table.emplace_back("preview_tts_voice", [&core](const CommandCall& call) {
        Arguments args("preview_tts_voice", call);
        auto voice_id = args.scalar<std::optional<std::string>>("voiceId");
        auto text = args.scalar<std::optional<std::string>>("previewText");
        return args.answer([&] { return preview_tts_voice(core, std::move(voice_id), text); });
    });
    table.emplace_back("preview_tts_voice_preset", [&core](const CommandCall& call) {
        Arguments args("preview_tts_voice_preset", call);
        auto preset_id = args.scalar<std::string>("presetId");
        auto text = args.scalar<std::optional<std::string>>("previewText");
        return args.answer(
            [&] { return preview_tts_voice_preset(core, std::move(preset_id), text); });
    });
    table.emplace_back("preview_tts_voice_preset_draft", [&core](const CommandCall& call) {
        Arguments args("preview_tts_voice_preset_draft", call);
        auto input = args.scalar<settings::TtsVoicePresetInput>("input");
        auto text = args.scalar<std::optional<std::string>>("previewText");
        return args.answer([&] { return preview_tts_voice_preset_draft(core, input, text); });
    });
}

}  // namespace

std::expected<void, std::string> register_tts_commands(platform::CommandDispatcher& dispatcher,
                                                       SpeechCore& core) {
    frame::CommandTable table;
    for (const auto& command : kSpeakCommands) {
        table.emplace_back(command.name, [&command, &core](const CommandCall& call) {
            return speak_command(command, core, call);
        });
    }
    table.emplace_back("tts_stop", [&core](const CommandCall&) -> CommandResult {
        tts_stop(core);
        return nlohmann::ordered_json(nullptr);
    });
    add_preview_commands(table, core);
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::tts::commands
