/*
 * Turns a list of candidate URLs into one unpacked folder. For each candidate in turn, `fetch`
 * stores the archive in a `downloads` folder under the TTS models folder, `extract_tts_archive`
 * unpacks it and the archive is deleted. A failed fetch moves on to the next candidate, while a
 * failed unpacking ends the walk. The lock on the archive's path is held through all three steps.
 */
#include "tts/packs/tts_archive_download.h"

#include <cstdlib>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/artifact_download.h"
#include "models/path_lock.h"
#include "tts/packs/tts_archives.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// A folder that already exists is no error for `create_directories`, so this can run before each
// download.
std::expected<fs::path, std::string> download_folder() {
    const auto models = core::tts_models_dir();
    if (!models) {
        return std::unexpected("TTS dir error: " + models.error());
    }
    const auto folder = *models / "downloads";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected("Failed to create TTS download dir: " + error.message());
    }
    return folder;
}

// Without a sink the callback is empty. Otherwise it keeps the bare pointer, so the sink must
// outlive the download.
models::ProgressCallback progress_to(platform::EventSink* events) {
    if (events == nullptr) {
        return {};
    }
    return [events](models::ArtifactDownloadProgress record) {
        models::emit_artifact_download_progress(*events, std::move(record));
    };
}

// Downloads one candidate to its archive path.
std::expected<fs::path, std::string> fetch(platform::EventSink* events, std::string_view label,
                                           const TtsDownloadCandidate& candidate,
                                           const fs::path& folder,
                                           const models::CancelFlag& cancel) {
    const auto name = tts_download_file_name(candidate.url);
    const auto archive = folder / name;
    std::error_code error;
    // `symlink_status` does not follow links: a link whose target is gone still counts as present,
    // and the link itself is removed, not its target.
    if (fs::exists(fs::symlink_status(archive, error)) && !fs::remove(archive, error)) {
        return std::unexpected(
            fmt::format("Failed to clear previous {} archive: {}", name, error.message()));
    }
    // The partial file lies beside the archive and takes its name, so the caller's lock on that
    // name covers both.
    auto fetched = models::download_artifact({.domain = "tts",
                                              .artifact_id = std::string(label),
                                              .url = candidate.url,
                                              .partial_path = folder / (name + ".partial"),
                                              .destination = archive,
                                              .expected_size = std::nullopt,
                                              .expected_sha256 = candidate.sha256,
                                              .token = std::nullopt,
                                              .cancel_flag = cancel,
                                              .progress = progress_to(events)});
    if (!fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    return archive;
}

}  // namespace

// A variable that is set but empty still replaces the built-in digest, so it switches the digest
// off instead of falling back.
std::optional<std::string> digest_setting(const char* name, std::string_view built_in) {
    std::string value(built_in);
    if (const char* set = std::getenv(name); set != nullptr) {
        value = set;
    }
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

// The path `a/voice.tar.gz` gives `voice.tar.gz`, `a/` gives the fallback, and a text without a
// slash is used whole. `extract_tts_archive` later picks the format from this name, so its ending
// matters.
std::string tts_download_file_name(std::string_view url) {
    const auto slash = url.rfind('/');
    const auto name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    return name.empty() ? std::string("tts-asset.tar.gz") : std::string(name);
}

std::expected<void, std::string> download_tts_archive(
    platform::EventSink* events, std::string_view label,
    const std::vector<TtsDownloadCandidate>& candidates, const fs::path& destination,
    const models::CancelFlag& cancel) {
    const auto folder = download_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Returned as it stands when there are no candidates; each failed fetch overwrites it.
    std::string last_error = fmt::format("Failed to download {}.", label);
    for (const auto& candidate : candidates) {
        // Asked before each candidate, so a fetch that ended because of the flag does not lead to
        // the next source.
        if (models::is_cancelled(cancel)) {
            return std::unexpected(std::string(models::kDownloadCancelled));
        }
        // Two downloads of one file name would share the archive and its partial file.
        models::PathLock lock(*folder / tts_download_file_name(candidate.url));
        auto archive = fetch(events, label, candidate, *folder, cancel);
        if (!archive) {
            last_error = std::move(archive.error());
            continue;
        }
        auto extracted = extract_tts_archive(*archive, destination);
        std::error_code ignored;
        // A failed deletion does not spoil the result: `fetch` clears a leftover archive before it
        // downloads to that name again.
        fs::remove(*archive, ignored);
        return extracted;
    }
    return std::unexpected(std::move(last_error));
}

}  // namespace wim_dax::tts
