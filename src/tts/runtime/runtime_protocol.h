#pragma once

// The client side of the local speech runtime's HTTP protocol: the speech request body, the
// speech call, provider preparation, the readiness probe, the voice inventory, and the reading
// of the runtime's error bodies.

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/voice_presets.h"
#include "tts/engine_voices.h"

namespace wim_dax::tts {

struct RuntimeSpeechRequest {
    std::string text;
    std::string provider_id;
    std::optional<std::string> model;  // the MLX repository id for MLX providers
    std::optional<std::string> voice;
    std::optional<std::string> locale;
    std::optional<std::string> profile_id;
    settings::TtsVoiceTuningSettings tuning;  // normalised
};

// The body, keys in byte order.
nlohmann::json runtime_speech_body(const RuntimeSpeechRequest& request);

struct RuntimeAudio {
    std::string bytes;
    std::optional<std::string> media_type;
};

inline constexpr std::chrono::seconds kSpeechRequestLimit{180};

// Polls `cancel` every 100 ms while the exchange and the body read run.
std::expected<RuntimeAudio, std::string> post_speech_request(
    const std::string& speech_url, const RuntimeSpeechRequest& request, std::string_view label,
    std::chrono::seconds limit, const std::shared_ptr<std::atomic<bool>>& cancel);

// One line of text from an error body; empty when it has none.
std::string runtime_error_detail(std::string_view body);
std::optional<std::string> json_error_message(const nlohmann::json& value);

// `listen/prepare` for the provider and model (600 s).
std::expected<void, std::string> prepare_runtime_provider_request(
    std::string_view provider_id, const std::optional<std::string>& model_id);

// The runtime port: 8008 unless WIM_DAX_SPEECH_RUNTIME_PORT names another.
int speech_runtime_port();

// POST "{}" to 127.0.0.1:{port}/listen/prepare within 350 ms; true for a 2xx answer.
bool probe_speech_runtime_ready();

// `listen/voices`; a 404 gives an empty inventory and a warning.
std::expected<std::vector<VoiceInfo>, std::string> fetch_runtime_voices(
    std::string_view provider_id, const std::optional<std::string>& model_id);

}  // namespace wim_dax::tts
