#pragma once

// The settings screens' view of recognition memory: the idle-unload timeout, whether a model
// is loaded, how much the program and its speech sidecar hold, and unloading at once.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "settings/settings_service.h"
#include "stt/sidecar.h"
#include "stt/transcription_manager.h"

namespace wim_dax::commands::file_transcription {

struct ModelMemoryServices {
    std::shared_ptr<settings::SettingsService> settings;  // required
    std::shared_ptr<stt::TranscriptionManager> main;      // required
    std::shared_ptr<stt::TranscriptionManager> files;     // may be absent
    std::shared_ptr<stt::SidecarManager> sidecar;         // none: not managed
    // The addresses probed for a running sidecar.
    std::string mlx_audio_models_url;
    std::string listen_prepare_url;
};

// Whether a recognition model is loaded, and which one the settings name.
struct ModelLoadStatus {
    bool is_loaded = false;
    std::optional<std::string> current_model;
};

// Resident memory of one process in MiB, read with `ps`; none when it cannot be measured.
std::optional<double> process_rss_mb(std::uint32_t pid);

std::expected<void, std::string> register_model_memory_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const ModelMemoryServices> services);

}  // namespace wim_dax::commands::file_transcription
