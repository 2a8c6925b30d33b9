#pragma once

// The health probes of the two speech servers and the ports they listen on.

#include <cstdint>

namespace wim_dax::tts::sidecar {

// 8008 unless WIM_DAX_SPEECH_RUNTIME_PORT names another.
std::uint16_t speech_runtime_listen_port();
// 8018 unless WIM_DAX_MLX_AUDIO_URL names another port.
std::uint16_t mlx_audio_listen_port();

// POST listen/prepare answered 2xx within 350 ms.
bool post_listen_prepare();
// GET /v1/models answered 2xx within 350 ms.
bool probe_mlx_audio_models();

}  // namespace wim_dax::tts::sidecar
