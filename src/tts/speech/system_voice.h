#pragma once

// The system voice: espeak-ng renders one chunk to a 16-bit mono WAV file at 22,050 Hz in the
// speech cache folder.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::tts {

// `<app data>/tts-cache/<uuid>.<extension>`, the folder made; the file is not.
std::expected<std::filesystem::path, std::string> tts_cache_file_path(std::string_view extension);

// Words per minute for a tempo factor: 180 times the tempo clamped to 0.5 .. 2.0, rounded.
int system_voice_rate(float tempo);

// The finished file, which the caller deletes. A render that fails or is cancelled (the flag is
// read every 20 ms) leaves no file behind.
std::expected<std::filesystem::path, std::string> render_system_voice_wav(
    std::string_view text, const std::optional<std::string>& voice, const std::atomic<bool>& cancel,
    float tempo);

}  // namespace wim_dax::tts
