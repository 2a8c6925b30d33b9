#include "tts/packs/sherpa_runtime.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/path_lock.h"
#include "models/service_endpoints.h"
#include "tts/packs/tts_archive_download.h"
#include "tts/packs/tts_archives.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRuntimeArchive = "tts-sherpa-runtime-linux-x64.tar.gz";
constexpr std::string_view kProgram = "bin/sherpa-onnx-offline-tts";
constexpr std::string_view kUpstreamAsset =
    "/k2-fsa/sherpa-onnx/releases/download/v1.12.20/sherpa-onnx-v1.12.20-linux-x64-shared.tar.bz2";

std::vector<TtsDownloadCandidate> verified_candidates() {
    std::vector<TtsDownloadCandidate> candidates;
    if (auto digest =
            digest_setting("WIM_DAX_SHERPA_RUNTIME_SHA256", WIM_DAX_SHERPA_RUNTIME_SHA256)) {
        candidates.push_back({tts_models_base_url(kRuntimeArchive), std::move(digest)});
    }
    if (auto digest =
            digest_setting("WIM_DAX_SHERPA_UPSTREAM_SHA256", WIM_DAX_SHERPA_UPSTREAM_SHA256)) {
        candidates.push_back(
            {models::github_web_url() + std::string(kUpstreamAsset), std::move(digest)});
    }
    return candidates;
}

// A release archive wraps the runtime in a folder named after itself.
std::optional<fs::path> installed_program(const fs::path& folder) {
    const auto root = models::find_extracted_root_dir(folder);
    std::error_code error;
    if (root && fs::is_regular_file(*root / kProgram, error)) {
        return *root / kProgram;
    }
    return std::nullopt;
}

}  // namespace

std::expected<fs::path, std::string> sherpa_runtime_dir() {
    const auto models = core::tts_models_dir();
    if (!models) {
        return std::unexpected("TTS dir error: " + models.error());
    }
    return *models / "runtime" / "sherpa-onnx-linux-x64";
}

std::expected<fs::path, std::string> ensure_sherpa_runtime(platform::EventSink* events,
                                                           const models::CancelFlag& cancel) {
    const auto folder = sherpa_runtime_dir();
    if (!folder) {
        return folder;
    }
    // One fetch at a time; a second caller finds what the first unpacked.
    const models::PathLock lock(*folder);
    if (auto installed = installed_program(*folder)) {
        return *installed;
    }
    const auto candidates = verified_candidates();
    if (candidates.empty()) {
        return std::unexpected(
            std::string("No verified Sherpa-ONNX runtime is configured for this system."));
    }
    if (auto fetched =
            download_tts_archive(events, "Sherpa-ONNX runtime", candidates, *folder, cancel);
        !fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    if (auto installed = installed_program(*folder)) {
        return *installed;
    }
    return std::unexpected(std::string(
        "Sherpa-ONNX runtime download completed, but the offline-tts binary is missing."));
}

}  // namespace wim_dax::tts
