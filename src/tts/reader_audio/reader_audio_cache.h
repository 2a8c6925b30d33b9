#pragma once

// The per-document Reader audio cache: one 24 kHz mono WAV per reading unit, named by the
// SHA-256 of everything that changes its sound, rendered once and then reused.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_types.h"
#include "settings/voice_presets.h"
#include "tts/reader_audio/reader_chunk_renderer.h"

namespace wim_dax::tts::reader_audio {

struct ReaderAudioCacheUnit {
    std::string id;
    std::string text;
    std::optional<std::string> preset_id;
};

struct ReaderAudioCacheEntry {
    std::filesystem::path wav;
    settings::TtsVoicePreset preset;
};

struct EnsuredReaderUnit {
    std::filesystem::path wav;
    bool cache_hit = false;
};

// `<app data>/reader/audio-cache/<id>` for a trimmed id of 1 to 32 hexadecimal digits; the
// folder is not made.
std::expected<std::filesystem::path, std::string> reader_audio_cache_dir(
    std::string_view document_id);

// Trimmed; none when absent, empty or "auto" in any case.
std::optional<std::string> normalize_reader_language(const std::optional<std::string>& language);

// The compact key text whose digest names the unit's file.
std::string reader_audio_cache_key(std::string_view document_id, const ReaderAudioCacheUnit& unit,
                                   const settings::TtsVoicePreset& preset,
                                   const std::optional<std::string>& language,
                                   std::optional<float> playback_rate);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// The unit's WAV path and its voice preset; no file is touched.
std::expected<ReaderAudioCacheEntry, std::string> resolve_reader_audio_cache_entry(
    const settings::AppSettings& settings, std::string_view document_id,
    const ReaderAudioCacheUnit& unit, const std::optional<std::string>& language,
    std::optional<float> playback_rate);

// The unit's cached WAV, rendered and stored first when missing. Each writer fills a temporary
// file of its own, so two renders of one unit at once never mix their samples.
std::expected<EnsuredReaderUnit, std::string> ensure_reader_audio_unit(
    const settings::AppSettings& settings, ReaderChunkRenderer& renderer,
    std::string_view document_id, const ReaderAudioCacheUnit& unit,
    const std::optional<std::string>& language, std::optional<float> playback_rate);

}  // namespace wim_dax::tts::reader_audio
