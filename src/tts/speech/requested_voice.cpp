/*
 * Decides whether a voice id from a caller may go on to an engine, using the spelling first and
 * the engine's voice list only when that does not settle it.
 */
#include "tts/speech/requested_voice.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/text/trim.h"
#include "settings/settings_types.h"
#include "tts/speech/available_voices.h"

namespace wim_dax::tts {
namespace {

// Only ASCII letters and digits count, whatever the locale. "v1.5" passes, ".v1" and "a..b" fail
// on their dots, and "a/b" fails on the slash.
bool is_plain_name(std::string_view id) {
    const bool plain_characters = std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == ' ';
    });
    return plain_characters && !id.starts_with('.') && id.find("..") == std::string_view::npos;
}

}  // namespace

std::expected<void, std::string> check_requested_voice(const TtsManager& manager,
                                                       const settings::AppSettings& settings,
                                                       const std::optional<std::string>& voice_id) {
    // The cheap tests come first because fetching the list can start the speech runtime.
    if (!voice_id || text::trim(*voice_id).empty() || is_plain_name(*voice_id)) {
        return {};
    }
    const auto voices = tts_voices_for_settings(manager, settings);
    if (!voices) {
        return std::unexpected(voices.error());
    }
    // The id is compared exactly and untrimmed, so a stray space around a listed id is a mismatch.
    if (std::ranges::find(*voices, *voice_id, &VoiceInfo::id) != voices->end()) {
        return {};
    }
    return std::unexpected(fmt::format(
        "No voice {:?} is available for the speech engine in use; the voice list names the "
        "voices to choose from.",
        *voice_id));
}

}  // namespace wim_dax::tts
