#pragma once

// The voice changer: a WAV recording re-spoken in a voice profile's voice by the local speech
// runtime, the answer stored as a new WAV file in the `voice-changer` data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tts/commands/speech_core.h"
#include "tts/voice_changer_result.h"

namespace wim_dax::tts::commands {

struct VoiceChangerTarget {
    std::string provider_id;
    std::string model_id;
    bool operator==(const VoiceChangerTarget&) const = default;
};

struct VoiceChangeRequest {
    std::string profile_id;
    std::optional<float> tau;
    std::optional<std::string> provider_id;
    std::optional<std::string> model_id;
};

// Blank counts as not given; "openvoice" or a Chatterbox model by default.
std::expected<VoiceChangerTarget, std::string> resolve_voice_changer_target(
    const std::optional<std::string>& provider_id, const std::optional<std::string>& model_id);

// Runs on the caller's thread; restarts the runtime and repeats once when the exchange breaks
// off or the runtime answers 404.
std::expected<VoiceChangerResult, std::string> convert_voice_file(
    SpeechCore& core, const std::filesystem::path& source, const VoiceChangeRequest& request);
std::expected<VoiceChangerResult, std::string> convert_voice_sample(
    SpeechCore& core, const std::string& source_path, const VoiceChangeRequest& request);
// The recording is saved under `voice-changer/sources` first and kept whatever the outcome.
std::expected<VoiceChangerResult, std::string> convert_voice_recording(
    SpeechCore& core, const std::vector<std::uint8_t>& wav_bytes,
    const VoiceChangeRequest& request);

}  // namespace wim_dax::tts::commands
