#pragma once

// The actions that work on text already there: speak the last output again, speak the
// selection, and translate the selection in place.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "actions/selection/selection_capture.h"
#include "actions/selection/tts_manager.h"
#include "history/history_manager.h"
#include "platform/bridge/event_sink.h"
#include "post_processing/preview_manager.h"
#include "settings/settings_service.h"
#include "text_rules/translation.h"

namespace wim_dax::actions::selection {

using TranslateText = std::function<std::expected<text_rules::TranslationOutcome, std::string>(
    const std::optional<std::string>& source_language, const std::string& text,
    const settings::AppSettings& settings)>;
// Puts text in place of the selection by the configured paste method.
using DeliverText = std::function<std::expected<void, std::string>(
    std::string_view text, const settings::AppSettings& settings)>;

struct SelectionActionServices {
    settings::SettingsService* settings = nullptr;
    std::shared_ptr<platform::EventSink> events;  // to every window
    CaptureServices capture;
    std::shared_ptr<TtsManager> tts;                   // none: not registered
    std::shared_ptr<history::HistoryManager> history;  // none: not registered
    std::shared_ptr<post_processing::PreviewManager> previews;
    std::function<void()> show_main_window;
    TranslateText translate;
    DeliverText deliver;
    // The screen-context metadata of an entry made without a capture; optional.
    std::function<std::optional<history::ScreenContextHistoryMetadata>()> screen_context_metadata;
    // Starts a task on the shared runtime; without it tasks run in place.
    std::function<void(std::function<void()>)> spawn;
    std::chrono::milliseconds preview_limit = post_processing::kPreviewTimeLimit;
};

struct TranslationPreviewRequest {
    std::string source_text;
    std::string preview_text;
    std::optional<std::string> translated_text;
    std::string destination_label;
    std::string origin;
};

inline constexpr std::size_t kPreviewAboveChars = 800;

// The speech locale of a `selected_language`: trimmed, "_" as "-", none when empty.
std::optional<std::string> selection_speech_locale(std::string_view selected_language);

void run_tts_shortcut_playback(const SelectionActionServices& services,
                               const TtsSpeakRequest& request,
                               std::optional<std::int64_t> entry_id);
void spawn_tts_shortcut_playback(const SelectionActionServices& services, TtsSpeakRequest request,
                                 std::optional<std::int64_t> entry_id);

void run_speak_last_output(const SelectionActionServices& services);
void run_speak_selection(const SelectionActionServices& services);
void run_translate_selection(const SelectionActionServices& services);

// The text to deliver, or none when the user rejected it or never answered.
std::optional<std::string> request_translation_preview(const SelectionActionServices& services,
                                                       const TranslationPreviewRequest& request);

// Spawns `body` with a copy of the services; fit for the `run_speak_*` slots of DictationApp.
std::function<void()> selection_task(SelectionActionServices services,
                                     void (*body)(const SelectionActionServices&));

}  // namespace wim_dax::actions::selection
