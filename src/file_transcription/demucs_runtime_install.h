#pragma once

// Installing or repairing what Demucs vocal isolation needs: the separation runtime (only the
// build whose digests this program trusts) and the htdemucs weights; one install at a time,
// reported as artifact download progress and cancelled through the shared cancel command.

#include <expected>
#include <string>
#include <string_view>

#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"

namespace wim_dax::file_transcription {

inline constexpr std::string_view kNoVerifiedDemucsRuntime =
    "No verified Demucs runtime is configured for this system.";

struct DemucsRuntimeStatus {
    bool runtime_installed = false;
    bool model_installed = false;

    bool operator==(const DemucsRuntimeStatus&) const = default;
};

// Computed afresh from the disk; creates nothing.
DemucsRuntimeStatus demucs_runtime_status();

// Downloads whatever is missing or damaged and answers the status afterwards. `secrets` (may
// be null) is where a saved Hugging Face token is looked up.
std::expected<DemucsRuntimeStatus, std::string> prepare_demucs_runtime(
    platform::EventSink& events, secrets::SecretStore* secrets);

}  // namespace wim_dax::file_transcription
