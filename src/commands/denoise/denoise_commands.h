#pragma once

// The DeepFilterNet runtime commands of the pages: its status, its set-up and the set-up's
// cancellation, and showing an enhanced file in the file manager.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/opener/opener.h"
#include "speech_analysis/denoise_runtime.h"

namespace wim_dax::commands::denoise {

// Whether DeepFilterNet can run, as the pages' set-up panel shows it.
struct DenoiseRuntimeStatus {
    bool installed = false;

    bool operator==(const DenoiseRuntimeStatus&) const = default;
};

// Looked up afresh; starts nothing.
DenoiseRuntimeStatus denoise_runtime_status();

struct DenoiseCommandServices {
    std::shared_ptr<speech_analysis::DenoiseSetupSlot> slot;  // required
    std::shared_ptr<opener::Opener> opener;                   // required
};

// "File not found: {path}" when nothing is there, and then nothing is started.
std::expected<void, std::string> reveal_enhanced_audio(opener::Opener& opener,
                                                       const std::filesystem::path& path);

std::expected<void, std::string> register_denoise_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const DenoiseCommandServices> services);

}  // namespace wim_dax::commands::denoise
