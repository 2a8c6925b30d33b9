/*
 * Turns a settings record into the list of entries that describes the user's settings to the
 * coach. A constant table holds the fixed texts of each setting next to a function pointer that
 * renders its current value; settings_catalog walks that table in order and copies each row into
 * an entry that owns its strings. The controller's method fetches the settings anew on each call,
 * so the values are a snapshot and nothing is cached here. A further setting needs one more row,
 * with a renderer that fits the type of its field.
 */
#include "convo/settings_catalog.h"

#include <functional>
#include <string_view>

#include "convo/convo_controller.h"
#include "convo/settings_read.h"
#include "settings/field/audio_ducking_enabled.h"
#include "settings/field/audio_feedback.h"
#include "settings/field/auto_submit.h"
#include "settings/field/autostart_enabled.h"
#include "settings/field/clipboard_handling.h"
#include "settings/field/correction_tracking_enabled.h"
#include "settings/field/debug_mode.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/mute_while_recording.h"
#include "settings/field/overlay_position.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/push_to_talk.h"
#include "settings/field/recording_overlay_style.h"
#include "settings/field/show_tray_icon.h"
#include "settings/field/snippets_enabled.h"
#include "settings/field/start_hidden.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/tts_auto_readback_mode.h"
#include "settings/field/tts_enabled.h"
#include "settings/variant_names.h"

namespace wim_dax::convo {
namespace {

using settings::AppSettings;

// One setting as constants. The views point at string literals, which live as long as the program,
// and the renderer is a bare function pointer, so the whole table can be constexpr.
struct CatalogRow {
    std::string_view key;
    std::string_view label;
    std::string_view description;
    std::string_view category;
    std::string_view section;
    // Runs when a catalogue is built, not when the table is; the string it returns owns its text
    // and no longer depends on the record.
    std::string (*value)(const AppSettings&);
};

// The shape a field accessor must have: it takes the record and returns a const reference. An
// accessor that returned by value would not match and could not be a template argument below.
template <typename Value>
using Reader = const Value& (*)(const AppSettings&);

// The accessor is a template argument, not a parameter, so that each instantiation has exactly the
// signature CatalogRow::value stores. With push_to_talk on, its row renders as "true".
template <Reader<bool> Field>
std::string flag(const AppSettings& settings) {
    return Field(settings) ? "true" : "false";
}

// The value type is spelled out before the accessor because the accessor's own type,
// Reader<Value>, depends on it.
template <typename Value, Reader<Value> Field>
std::string variant(const AppSettings& settings) {
    return settings::to_variant_name(Field(settings));
}

// Renders the stored id as it stands, without checking that a provider with this id is configured;
// resolve_provider in the text turn does that lookup.
std::string provider_id(const AppSettings& settings) {
    return settings::field::post_process_provider_id(settings);
}

// Row order becomes entry order. Category and section are independent: audio_feedback is under
// "Dictation" and start_hidden under "App", yet both lead to the section "general". The coach is
// told to put section ids in its markers, and those come back as the payload of "open_setting"
// suggestions, so a renamed section changes what such a suggestion opens.
constexpr CatalogRow kRows[] = {
    {"push_to_talk", "Push to Talk", "Hold the shortcut key to record instead of toggle.",
     "Dictation", "shortcuts", flag<settings::field::push_to_talk>},
    {"audio_feedback", "Audio Feedback", "Play sounds when recording starts and stops.",
     "Dictation", "general", flag<settings::field::audio_feedback>},
    {"paste_method", "Paste Method",
     "How transcribed text is inserted into the active application.", "Output", "output-paste",
     variant<settings::PasteMethod, settings::field::paste_method>},
    {"clipboard_handling", "Clipboard Handling", "Whether to copy transcription to clipboard.",
     "Output", "output-paste",
     variant<settings::ClipboardHandling, settings::field::clipboard_handling>},
    {"post_process_enabled", "Post-Processing",
     "Enable LLM-based text improvement after transcription.", "AI", "ai-setup",
     flag<settings::field::post_process_enabled>},
    {"post_process_provider_id", "Post-Process Provider",
     "The LLM provider used for post-processing.", "AI", "ai-setup", provider_id},
    {"overlay_position", "Overlay Position", "Where the recording overlay appears on screen.",
     "Appearance", "general",
     variant<settings::OverlayPosition, settings::field::overlay_position>},
    {"recording_overlay_style", "Recording Overlay Style",
     "Compact (minimal) or detailed (full level meters + partial text).", "Appearance", "general",
     variant<settings::RecordingOverlayStyle, settings::field::recording_overlay_style>},
    {"translate_to_english", "Translate to English", "Automatically translate speech to English.",
     "Translation", "translation", flag<settings::field::translate_to_english>},
    {"tts_enabled", "Text-to-Speech", "Enable text-to-speech playback.", "Listen", "voice-design",
     flag<settings::field::tts_enabled>},
    {"tts_auto_readback_mode", "Auto-Readback Mode",
     "When to automatically read back transcriptions.", "Listen", "voice-design",
     variant<settings::TtsAutoReadbackMode, settings::field::tts_auto_readback_mode>},
    {"auto_submit", "Auto Submit", "Automatically press Enter after pasting transcription.",
     "Output", "output-paste", flag<settings::field::auto_submit>},
    {"mute_while_recording", "Mute While Recording", "Mute system audio during recording.",
     "Recording", "recording-devices", flag<settings::field::mute_while_recording>},
    {"audio_ducking_enabled", "Audio Ducking", "Lower other apps' volume while recording.",
     "Recording", "recording-devices", flag<settings::field::audio_ducking_enabled>},
    {"start_hidden", "Start Hidden", "Launch the app without showing the main window.", "App",
     "general", flag<settings::field::start_hidden>},
    {"autostart_enabled", "Launch at Login", "Automatically start Wim Dax when you log in.", "App",
     "general", flag<settings::field::autostart_enabled>},
    {"show_tray_icon", "Show Tray Icon", "Display the Wim Dax icon in the system tray.", "App",
     "general", flag<settings::field::show_tray_icon>},
    {"snippets_enabled", "Phrase Keys", "Enable text expansion with phrase key shortcuts.",
     "Refine", "phrase-keys", flag<settings::field::snippets_enabled>},
    {"correction_tracking_enabled", "Correction Tracking",
     "Track corrections you make to improve future transcriptions.", "Corrections",
     "corrections-settings", flag<settings::field::correction_tracking_enabled>},
    {"local_privacy_mode", "Local Privacy Mode",
     "Force all AI processing to use local-only providers.", "Privacy", "privacy",
     flag<settings::field::local_privacy_mode>},
    {"debug_mode", "Debug Mode", "Show additional diagnostic information.", "Diagnostics",
     "diagnostics", flag<settings::field::debug_mode>},
};

}  // namespace

std::vector<SettingsCatalogEntry> settings_catalog(const AppSettings& settings) {
    std::vector<SettingsCatalogEntry> entries;
    entries.reserve(std::size(kRows));
    for (const auto& row : kRows) {
        // The views are copied into strings, and the designated initializers must stay in the
        // order in which the entry declares its members.
        entries.push_back({.key = std::string(row.key),
                           .label = std::string(row.label),
                           .description = std::string(row.description),
                           .current_value = row.value(settings),
                           .category = std::string(row.category),
                           .setting_section = std::string(row.section)});
    }
    return entries;
}

std::expected<std::vector<SettingsCatalogEntry>, std::string>
ConvoController::build_settings_catalog() {
    // The temporary settings copy lives until the end of this full expression, long enough for the
    // call that reads it; the returned entries keep no reference to it. This body has no path that
    // yields an error.
    return settings_catalog(*read_settings(services_.get_settings));
}

}  // namespace wim_dax::convo
