#pragma once

// What the screen and the user's word lists add to one dictation: hint terms for the
// recogniser, screen phrases that correct near-miss words, and phrase keys seen on screen.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_entry.h"
#include "screen_context/context_capture_manager.h"
#include "screen_context/screen_context_refresh.h"
#include "screen_context/screen_context_snapshot.h"
#include "settings/settings_types.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions {

using screen_context::ScreenContextSnapshot;
using text_rules::ActiveAppContext;

// The fresh capture of the target application, without waiting for the capture thread.
std::optional<ScreenContextSnapshot> screen_context_for_dictation(
    const settings::AppSettings& settings, screen_context::ContextCaptureManager& manager,
    const std::optional<ActiveAppContext>& target);

// Dictionary written forms, custom words, the application's name and names seen on screen;
// none when no term passed.
std::optional<std::vector<std::string>> gather_recognition_hints(
    const settings::AppSettings& settings, const std::optional<ScreenContextSnapshot>& capture,
    const std::optional<ActiveAppContext>& target,
    const std::vector<settings::DictionaryEntry>& dictionary);

using screen_context::capture_age_ms;
using screen_context::is_fresh;

// The screen-context part of a history entry made without a capture: the capture thread's
// status, or disabled without a capture manager.
history::ScreenContextHistoryMetadata screen_context_history_metadata(
    screen_context::ContextCaptureManager* manager);

struct ScreenPhraseCorrection {
    std::string text;
    std::vector<std::string> applied;
};

// Runs of one to four words nearly identical to a short phrase on screen become that phrase.
ScreenPhraseCorrection correct_screen_phrases(std::string_view text,
                                              const ScreenContextSnapshot& capture);

// The leading and the trailing run of ASCII punctuation of a word.
std::pair<std::string, std::string> split_edge_punctuation(std::string_view word);

}  // namespace wim_dax::actions
