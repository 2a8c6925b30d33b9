#pragma once

// One chunk spoken by the local speech runtime into an audio file.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "settings/voice_presets.h"
#include "tts/engine_voices.h"

namespace wim_dax::tts {

// "mp3", "wav", "m4a", "ogg", "flac" from the media type, else from the first bytes, else "bin".
std::string_view speech_audio_extension(const std::optional<std::string>& media_type,
                                        std::string_view bytes);

struct RuntimeChunk {
    std::string_view text;
    std::string_view provider_id;
    const std::optional<std::string>& model_id;
    const std::optional<std::string>& voice_profile_id;
    const std::optional<std::string>& locale;
    const std::optional<std::string>& voice_id;
    const std::optional<VoiceInfo>& voice;
    const settings::TtsVoiceTuningSettings& tuning;
};

// `<temp>/wim-dax-sidecar-<uuid>.<ext>`, which the caller deletes.
std::expected<std::filesystem::path, std::string> synthesize_with_speech_runtime(
    const RuntimeChunk& chunk, const std::shared_ptr<std::atomic<bool>>& cancel);

}  // namespace wim_dax::tts
