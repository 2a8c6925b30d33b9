#pragma once

// The Python environment the Gemma audio server runs in: built once with pinned packages and
// marked with a version file, rebuilt from scratch whenever the mark differs.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::stt::servers {

inline constexpr std::string_view kGemmaAudioVenvMarker =
    "gemma-audio-runtime-2026-06-07-py311-transformers-mlxvlm-v1";

bool gemma_audio_venv_ready();

// The environment's interpreter, building the environment first when it is not ready.
std::expected<std::filesystem::path, std::string> ensure_gemma_audio_venv();

}  // namespace wim_dax::stt::servers
