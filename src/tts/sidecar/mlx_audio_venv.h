#pragma once

// The Python 3.11 environment the MLX speech models and the mlx-audio server run in: created
// from a Python 3.11 on the machine, filled with the pinned packages, patched, and marked with
// the pins it holds so that a change of any pin rebuilds it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/event_sink.h"

namespace wim_dax::tts::sidecar {

// The marker's exact text.
extern const std::string_view kMlxAudioRuntimeSpec;

// `<app data>/mlx-audio-venv`.
std::expected<std::filesystem::path, std::string> mlx_audio_venv_dir();

// The first `lib/<entry>/site-packages` that exists, in listing order.
std::expected<std::filesystem::path, std::string> find_mlx_audio_site_packages(
    const std::filesystem::path& venv);

std::expected<void, std::string> apply_mlx_audio_patches(const std::filesystem::path& venv);

// The eight pip steps of a build, each the arguments after the interpreter.
std::vector<std::vector<std::string>> mlx_audio_install_steps();

// Sends `speech-backend-setup-progress` for "mlx_audio"; a failure to send is ignored.
void emit_speech_backend_setup_progress(platform::EventSink* events, std::string_view stage,
                                        std::string_view detail);

// The environment's interpreter: reused (and re-patched) while its marker holds the current
// pins, else rebuilt from scratch. Two callers that find it outdated build it once: the
// second waits and then finds it current.
std::expected<std::filesystem::path, std::string> ensure_mlx_audio_venv(
    platform::EventSink* events);

}  // namespace wim_dax::tts::sidecar
