/*
 * Turns each speak or preview call into one request for the core, whose speak call blocks until
 * the speech is over. The voice is named in one of three ways: a preferred voice id, a preset id
 * that the core looks up, or a complete preset worked out beforehand. Checks and preset building
 * come before that call, so a refused request never reaches the speech queue.
 */
#include "tts/commands/speak_commands.h"

#include <utility>

#include "platform/text/trim.h"
#include "tts/reader_audio/reader_audio_limits.h"
#include "tts/reader_audio/reader_voice_preset.h"
#include "tts/voice_preset_input.h"

namespace wim_dax::tts::commands {
namespace {

// Moves the text, locale and trigger out of `arguments`, so a check that reads them has to come
// first. The voice id, preset id and playback rate are left in place and can still be read
// afterwards.
SpeakRequest spoken_text(SpeakArguments& arguments) {
    return {.text = std::move(arguments.text),
            .locale = std::move(arguments.locale),
            .trigger = std::move(arguments.trigger),
            .remember_last_output = arguments.remember_last_output.value_or(false)};
}

// Sets just the text and the trigger; each preview then adds its own choice of voice.
SpeakRequest preview_request(const std::optional<std::string>& text, std::string trigger) {
    return {.text = preview_text(text), .trigger = std::move(trigger)};
}

}  // namespace

SpeakResult tts_speak(SpeechCore& core, SpeakArguments arguments) {
    auto request = spoken_text(arguments);
    request.preferred_voice_id = std::move(arguments.preferred_voice_id);
    return core.speak(std::move(request), "tts-command-speak");
}

SpeakResult tts_speak_with_preset(SpeechCore& core, SpeakArguments arguments) {
    // An absent id and a blank one both end as none. The trimmed id is the one that goes into the
    // request, so " warm " asks for "warm".
    const auto preset_id = text::non_empty_trimmed(arguments.preset_id);
    if (!preset_id) {
        return std::unexpected(std::string("A voice preset is required for Reader playback."));
    }
    auto request = spoken_text(arguments);
    request.preset_id = preset_id;
    return core.speak(std::move(request), "tts-command-speak-preset");
}

SpeakResult tts_speak_reader(SpeechCore& core, SpeakArguments arguments) {
    const auto rate = reader_audio::clamp_reader_playback_rate(arguments.playback_rate);
    if (!rate) {
        return std::unexpected(rate.error());
    }
    // Has to run before spoken_text, which moves the text away and would leave nothing meaningful
    // to measure.
    if (auto length = reader_audio::check_reader_part_length(arguments.text); !length) {
        return std::unexpected(length.error());
    }
    // The clamped rate is handed to the preset resolver and isn't set on the request itself, so it
    // can take effect only through the resolved preset.
    auto preset =
        reader_audio::resolve_reader_voice_preset(*settings_copy(core), arguments.preset_id, *rate);
    if (!preset) {
        return std::unexpected(preset.error());
    }
    auto request = spoken_text(arguments);
    request.preset = std::move(*preset);
    return core.speak(std::move(request), "tts-command-reader-speak");
}

void tts_stop(SpeechCore& core) {
    core.stop();
}

std::string preview_text(const std::optional<std::string>& text) {
    if (auto trimmed = text::non_empty_trimmed(text)) {
        return *trimmed;
    }
    return std::string(kDefaultPreviewText);
}

SpeakResult preview_tts_voice(SpeechCore& core, std::optional<std::string> voice_id,
                              const std::optional<std::string>& text) {
    auto request = preview_request(text, "preview_tts_voice");
    // An absent voice id is passed on as none, which leaves the choice of voice to the core.
    request.preferred_voice_id = std::move(voice_id);
    return core.speak(std::move(request), "tts-command-preview-voice");
}

SpeakResult preview_tts_voice_preset(SpeechCore& core, std::string preset_id,
                                     const std::optional<std::string>& text) {
    auto request = preview_request(text, "preview_tts_voice_preset");
    // Passed on as given: the blank check and trimming of tts_speak_with_preset don't apply to
    // this preview.
    request.preset_id = std::move(preset_id);
    return core.speak(std::move(request), "tts-command-preview-preset");
}

SpeakResult preview_tts_voice_preset_draft(SpeechCore& core,
                                           const settings::TtsVoicePresetInput& input,
                                           const std::optional<std::string>& text) {
    // The draft is turned into a full preset that travels inside the request, so it can be heard
    // without being saved and without an id to look up.
    auto preset = tts_voice_preset_from_input(input, std::nullopt);
    if (!preset) {
        return std::unexpected(preset.error());
    }
    auto request = preview_request(text, "preview_tts_voice_preset_draft");
    request.preset = std::move(*preset);
    return core.speak(std::move(request), "tts-command-preview-draft");
}

}  // namespace wim_dax::tts::commands
