/*
 * Chooses the locale for reading text aloud and turns the settings plus one delivered output into
 * an AutoReadbackRequest. build_auto_readback_request uses the locale in its input as given, so a
 * caller that wants the choice made by choose_readback_locale has to run that first. A request
 * comes back even when nothing is to be spoken; its requested flag carries the decision.
 * tts_history_fields then copies everything but the text into the fields of the history entry.
 */
#include "actions/readback.h"

#include "platform/text/trim.h"
#include "settings/field/tts_auto_readback_mode.h"
#include "settings/field/tts_auto_readback_scope.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_enabled.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_readback_text_mode.h"
#include "settings/settings_enums.h"

namespace wim_dax::actions {
namespace {

using settings::TranslationOutputMode;
using settings::TtsAutoReadbackMode;
using settings::TtsReadbackTextMode;

const std::optional<std::string>& first_present(const std::optional<std::string>& preferred,
                                                const std::optional<std::string>& fallback) {
    return preferred ? preferred : fallback;
}

}  // namespace

// The source locale goes first unless the translated block is read back or a dictation is output
// bilingually. With source "en" and target "de", a bilingual dictation gives "de"; a bilingual
// selection gives "en" as long as the text mode is not TranslatedBlock.
std::optional<std::string> choose_readback_locale(TtsReadbackTextMode text_mode,
                                                  TranslationOutputMode output_mode,
                                                  bool selection_translation,
                                                  const std::optional<std::string>& source,
                                                  const std::optional<std::string>& target) {
    const bool source_first =
        text_mode != TtsReadbackTextMode::TranslatedBlock &&
        (selection_translation || output_mode != TranslationOutputMode::Bilingual);
    // Only an absent value triggers the fallback. A first choice that is present but blank is kept
    // and ends as nullopt below.
    const std::optional<std::string>& chosen =
        source_first ? first_present(source, target) : first_present(target, source);
    if (!chosen) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim(*chosen);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

AutoReadbackRequest build_auto_readback_request(const settings::AppSettings& settings,
                                                ReadbackInput input) {
    const TtsAutoReadbackMode mode = settings::field::tts_auto_readback_mode(settings);
    const bool source_allowed =
        !input.selection || settings::field::tts_auto_readback_scope(settings) ==
                                settings::TtsAutoReadbackScope::DictationAndSelection;
    const bool moment =
        mode == TtsAutoReadbackMode::AfterOutput ||
        (mode == TtsAutoReadbackMode::AfterPreviewConfirm && input.preview_confirmed);
    // Blankness is judged on input.text, even when the translated block is the text that goes into
    // the request.
    const bool requested = mode != TtsAutoReadbackMode::Off &&
                           settings::field::tts_enabled(settings) && source_allowed && moment &&
                           !text::is_blank(input.text);
    const bool translated_block =
        settings::field::tts_readback_text_mode(settings) == TtsReadbackTextMode::TranslatedBlock &&
        input.translated_text && !text::is_blank(*input.translated_text);
    AutoReadbackRequest request{
        .text = translated_block ? *input.translated_text : std::string(input.text),
        .trigger = input.selection ? "auto_readback_selection" : "auto_readback_dictation",
        .locale = std::move(input.locale),
        .voice_id = settings::field::tts_default_voice_id(settings),
        .requested = requested,
    };
    // Engine and status stay unset when nothing is requested, while trigger, locale and voice are
    // filled either way. The history entry therefore shows "pending" only for a readback that was
    // really asked for.
    if (requested) {
        request.engine =
            std::string(settings::to_stored_name(settings::field::tts_engine_preference(settings)));
        request.status = "pending";
    }
    return request;
}

TtsHistoryFields tts_history_fields(const AutoReadbackRequest& request) {
    return {.tts_engine = request.engine,
            .tts_voice_id = request.voice_id,
            .tts_locale = request.locale,
            .tts_trigger = request.trigger,
            .tts_status = request.status,
            .tts_requested = request.requested};
}

void remember_output_for_speech(LastOutputMemory* speech, std::string_view text,
                                const std::optional<std::string>& locale) {
    if (speech != nullptr) {
        speech->remember_last_output(std::string(text), locale);
    }
}

}  // namespace wim_dax::actions
