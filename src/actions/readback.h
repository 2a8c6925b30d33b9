#pragma once

// Reading a delivered text back: its language, whether it is read back automatically, and the
// speech fields of its history entry.

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::actions {

struct AutoReadbackRequest {
    std::string text;
    std::string trigger;  // "auto_readback_dictation" or "auto_readback_selection"
    std::optional<std::string> locale;
    std::optional<std::string> engine;
    std::optional<std::string> voice_id;
    std::optional<std::string> status;  // "pending" when requested
    bool requested = false;
    bool operator==(const AutoReadbackRequest&) const = default;
};

struct TtsHistoryFields {
    std::optional<std::string> tts_engine;
    std::optional<std::string> tts_voice_id;
    std::optional<std::string> tts_locale;
    std::optional<std::string> tts_trigger;
    std::optional<std::string> tts_status;
    bool tts_requested = false;
    bool operator==(const TtsHistoryFields&) const = default;
};

std::optional<std::string> choose_readback_locale(settings::TtsReadbackTextMode text_mode,
                                                  settings::TranslationOutputMode output_mode,
                                                  bool selection_translation,
                                                  const std::optional<std::string>& source,
                                                  const std::optional<std::string>& target);

struct ReadbackInput {
    bool selection = false;
    bool preview_confirmed = false;
    std::string_view text;
    std::optional<std::string> translated_text;
    std::optional<std::string> locale;
};

AutoReadbackRequest build_auto_readback_request(const settings::AppSettings& settings,
                                                ReadbackInput input);

TtsHistoryFields tts_history_fields(const AutoReadbackRequest& request);

// Where the speech manager keeps the last delivered text for the speak-last-output action.
class LastOutputMemory {
public:
    virtual ~LastOutputMemory() = default;
    virtual void remember_last_output(std::string text, std::optional<std::string> locale) = 0;
};

// Skipped when no speech manager is registered.
void remember_output_for_speech(LastOutputMemory* speech, std::string_view text,
                                const std::optional<std::string>& locale);

}  // namespace wim_dax::actions
