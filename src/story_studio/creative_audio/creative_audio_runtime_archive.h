#pragma once

// Installing a published runtime archive into its folder: the digest is checked against the
// one this build trusts, the archive is fetched with resumption, unpacked safely into a staging
// folder, a single top folder is lifted up, and only then does it take the runtime's place.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::story_studio::creative_audio {

struct CreativeAudioRuntimeArchiveRequest {
    std::string model_id;  // progress events go out under it
    std::string repo_id;
    std::string archive_name;
    std::string checksum_name;
    std::filesystem::path runtime_dir;
    std::string verified_sha256;  // lower-case hex, pinned by the build
    std::optional<std::string> token;
    models::CancelFlag cancel;
};

// The first word of a checksum file, lower-cased, when it is 64 hexadecimal digits.
std::expected<std::string, std::string> parse_runtime_checksum(std::string_view archive_name,
                                                               std::string_view body);

std::expected<void, std::string> install_creative_audio_runtime_archive(
    platform::EventSink& events, const CreativeAudioRuntimeArchiveRequest& request);

// Puts `staging` in the runtime's place. The old runtime is moved aside first and deleted only
// once the new one is in place; a failed move puts it back.
std::expected<void, std::string> replace_creative_audio_runtime(
    const std::filesystem::path& staging, const std::filesystem::path& runtime);

// Empties `staging` and unpacks the archive into it; links, unsafe paths and other special
// entries refuse it, and resource-fork litter ("__MACOSX", "._*") is left out.
std::expected<void, std::string> extract_creative_audio_runtime_archive(
    const std::filesystem::path& archive, const std::filesystem::path& staging);

}  // namespace wim_dax::story_studio::creative_audio
