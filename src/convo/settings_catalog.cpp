#include "convo/settings_catalog.h"

#include <functional>
#include <string_view>

#include "convo/convo_controller.h"
#include "settings/app_settings.h"
#include "settings/variant_names.h"

namespace wim_dax::convo {
namespace {

using settings::AppSettings;

struct CatalogRow {
    std::string_view key;
    std::string_view label;
    std::string_view description;
    std::string_view category;
    std::string_view section;
    std::string (*value)(const AppSettings&);
};

template <bool AppSettings::*Field>
std::string flag(const AppSettings& settings) {
    return settings.*Field ? "true" : "false";
}

template <auto Field>
std::string variant(const AppSettings& settings) {
    return settings::to_variant_name(settings.*Field);
}

std::string provider_id(const AppSettings& settings) {
    return settings.post_process_provider_id;
}

constexpr CatalogRow kRows[] = {
    {"push_to_talk", "Push to Talk", "Hold the shortcut key to record instead of toggle.",
     "Dictation", "shortcuts", flag<&AppSettings::push_to_talk>},
    {"audio_feedback", "Audio Feedback", "Play sounds when recording starts and stops.",
     "Dictation", "general", flag<&AppSettings::audio_feedback>},
    {"paste_method", "Paste Method",
     "How transcribed text is inserted into the active application.", "Output", "output-paste",
     variant<&AppSettings::paste_method>},
    {"clipboard_handling", "Clipboard Handling", "Whether to copy transcription to clipboard.",
     "Output", "output-paste", variant<&AppSettings::clipboard_handling>},
    {"post_process_enabled", "Post-Processing",
     "Enable LLM-based text improvement after transcription.", "AI", "ai-setup",
     flag<&AppSettings::post_process_enabled>},
    {"post_process_provider_id", "Post-Process Provider",
     "The LLM provider used for post-processing.", "AI", "ai-setup", provider_id},
    {"overlay_position", "Overlay Position", "Where the recording overlay appears on screen.",
     "Appearance", "general", variant<&AppSettings::overlay_position>},
    {"recording_overlay_style", "Recording Overlay Style",
     "Compact (minimal) or detailed (full level meters + partial text).", "Appearance", "general",
     variant<&AppSettings::recording_overlay_style>},
    {"translate_to_english", "Translate to English", "Automatically translate speech to English.",
     "Translation", "translation", flag<&AppSettings::translate_to_english>},
    {"tts_enabled", "Text-to-Speech", "Enable text-to-speech playback.", "Listen", "voice-design",
     flag<&AppSettings::tts_enabled>},
    {"tts_auto_readback_mode", "Auto-Readback Mode",
     "When to automatically read back transcriptions.", "Listen", "voice-design",
     variant<&AppSettings::tts_auto_readback_mode>},
    {"auto_submit", "Auto Submit", "Automatically press Enter after pasting transcription.",
     "Output", "output-paste", flag<&AppSettings::auto_submit>},
    {"mute_while_recording", "Mute While Recording", "Mute system audio during recording.",
     "Recording", "recording-devices", flag<&AppSettings::mute_while_recording>},
    {"audio_ducking_enabled", "Audio Ducking", "Lower other apps' volume while recording.",
     "Recording", "recording-devices", flag<&AppSettings::audio_ducking_enabled>},
    {"start_hidden", "Start Hidden", "Launch the app without showing the main window.", "App",
     "general", flag<&AppSettings::start_hidden>},
    {"autostart_enabled", "Launch at Login", "Automatically start Wim Dax when you log in.", "App",
     "general", flag<&AppSettings::autostart_enabled>},
    {"show_tray_icon", "Show Tray Icon", "Display the Wim Dax icon in the system tray.", "App",
     "general", flag<&AppSettings::show_tray_icon>},
    {"snippets_enabled", "Phrase Keys", "Enable text expansion with phrase key shortcuts.",
     "Refine", "phrase-keys", flag<&AppSettings::snippets_enabled>},
    {"correction_tracking_enabled", "Correction Tracking",
     "Track corrections you make to improve future transcriptions.", "Corrections",
     "corrections-settings", flag<&AppSettings::correction_tracking_enabled>},
    {"local_privacy_mode", "Local Privacy Mode",
     "Force all AI processing to use local-only providers.", "Privacy", "privacy",
     flag<&AppSettings::local_privacy_mode>},
    {"debug_mode", "Debug Mode", "Show additional diagnostic information.", "Diagnostics",
     "diagnostics", flag<&AppSettings::debug_mode>},
};

}  // namespace

std::vector<SettingsCatalogEntry> settings_catalog(const AppSettings& settings) {
    std::vector<SettingsCatalogEntry> entries;
    entries.reserve(std::size(kRows));
    for (const auto& row : kRows) {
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
    return settings_catalog(services_.get_settings());
}

}  // namespace wim_dax::convo
