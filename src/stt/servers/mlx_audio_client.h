#pragma once

// The client of the mlx-audio server: samples sent as raw PCM (a WAV upload where the server
// lacks that route), its answer read as one JSON object or as JSON lines, one restart and one
// retry after a connection failure, and loading and releasing a model in the server.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "stt/sidecar.h"

namespace wim_dax::stt::servers {

inline constexpr std::string_view kMlxAudioBaseUrl = "http://127.0.0.1:8018";
inline constexpr std::size_t kMlxAudioMaxBody = 10 * 1024 * 1024;

// The response body of one transcription.
std::expected<std::string, std::string> mlx_audio_transcribe_request(
    std::string_view base_url, std::string_view model, std::span<const float> samples);

// The transcript of a response body; `model` only names it in the log.
std::expected<std::string, std::string> parse_mlx_audio_body(std::string_view body,
                                                             std::string_view model);

// After a connection failure and with a supervisor, restarts the server, loads the model again
// and tries once more.
std::expected<std::string, std::string> mlx_audio_transcribe_with_recovery(
    std::string_view base_url, std::string_view model, std::span<const float> samples,
    SidecarManager* sidecar);

std::expected<void, std::string> preload_mlx_audio_model(std::string_view base_url,
                                                         std::string_view model);
// A model the server does not hold counts as released.
std::expected<void, std::string> unload_mlx_audio_model(std::string_view base_url,
                                                        std::string_view model);

}  // namespace wim_dax::stt::servers
