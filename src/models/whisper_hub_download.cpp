/*
 * Makes an engine model file in two steps: fetch the pinned checkpoint into a folder of its own,
 * then let the maker convert it. The folder links the steps, since its presence tells the next
 * attempt to skip the fetch. It is removed once the file is made and kept when the conversion
 * fails or is cancelled. A lock on the folder is held over both steps and the cleanup.
 */
#include "models/whisper_hub_download.h"

#include <algorithm>

#include <fmt/core.h>

#include "models/path_lock.h"
#include "models/pinned_hub_download.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// The fetch's own last record is not the end of this download: the file is still to be made.
ProgressCallback fetch_progress(const ProgressCallback& progress) {
    // Holds the callback by reference, so the request has to outlive the fetch; it does, because
    // the fetch is waited for.
    return [&progress](ArtifactDownloadProgress record) {
        if (record.phase != "complete") {
            call_progress_callback(progress, std::move(record));
        }
    };
}

std::expected<void, std::string> fetch_checkpoint(const WhisperHubRequest& request,
                                                  const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return {};  // fetched and checked by an earlier attempt
    }
    // Appends to the folder's name instead of adding a path component, so the staging folder is a
    // sibling. Inside the folder it would make the directory test above succeed for an unfinished
    // fetch.
    auto staging = folder;
    staging += ".staging";
    return download_pinned_hub_files({
        .source = &request.source->checkpoint,
        .staging_dir = staging,
        .install_dir = folder,
        .token = request.token,
        .cancel_flag = request.cancel_flag,
        .progress = fetch_progress(request.progress),
    });
}

std::expected<void, std::string> make_model_file(const WhisperHubRequest& request,
                                                 const fs::path& folder) {
    const std::string_view id = request.source->checkpoint.model_id;
    const auto report = [&](std::string_view phase, std::uint64_t written, std::uint64_t total) {
        call_progress_callback(request.progress,
                               make_download_progress("stt", id, phase, std::nullopt, std::nullopt,
                                                      std::nullopt, written, total));
    };
    report("converting", 0, 0);
    auto made = request.maker->make({
        .checkpoint_dir = folder,
        .output = request.output,
        .weight_type = request.source->weight_type,
        .progress = [&](std::uint64_t written,
                        std::uint64_t total) { report("converting", written, total); },
        .cancel = request.cancel_flag.get(),
    });
    // Cancellation is passed on unwrapped, so a caller can still recognise it by comparing with
    // kDownloadCancelled.
    if (!made && made.error() == kDownloadCancelled) {
        return made;
    }
    if (!made) {
        return std::unexpected(fmt::format(
            "Wim Dax could not make the model file from {} at {}: {}",
            request.source->checkpoint.repo_id, request.source->checkpoint.revision, made.error()));
    }
    std::error_code error;
    const auto size = fs::file_size(request.output, error);
    // A size that cannot be read is reported as 0 and does not turn the finished file into a
    // failure.
    report("complete", error ? 0 : size, error ? 0 : size);
    return {};
}

}  // namespace

fs::path whisper_checkpoint_dir(const fs::path& models_dir, const PinnedHubSource& checkpoint) {
    // The slash is replaced so that the repository gives one folder: "owner/name" at revision
    // "abc" becomes ".checkpoints/owner-name-abc". With the revision in the name, another commit
    // does not reuse these files.
    std::string name(checkpoint.repo_id);
    std::ranges::replace(name, '/', '-');
    return models_dir / ".checkpoints" / fmt::format("{}-{}", name, checkpoint.revision);
}

std::expected<void, std::string> download_whisper_from_hub(const WhisperHubRequest& request) {
    // Tested before the lock and the fetch, so no weights are downloaded that could not be
    // converted.
    if (request.maker == nullptr) {
        return std::unexpected(fmt::format("This program cannot make the model file of {} from {}.",
                                           request.source->checkpoint.model_id,
                                           request.source->checkpoint.repo_id));
    }
    const auto folder = whisper_checkpoint_dir(request.models_dir, request.source->checkpoint);
    // Two rows made from one checkpoint (Medium and its Q4_1 file) take turns with it.
    const PathLock lock(folder);
    std::error_code ignored;
    if (auto fetched = fetch_checkpoint(request, folder); !fetched) {
        fs::remove(folder.parent_path(), ignored);  // the checkpoints' folder, when it is empty
        return fetched;
    }
    if (auto made = make_model_file(request, folder); !made) {
        return made;
    }
    // The made file holds everything the engine needs from the checkpoint.
    fs::remove_all(folder, ignored);
    // Removes only an empty folder; while another checkpoint is kept there the call fails, and the
    // error is ignored.
    fs::remove(folder.parent_path(), ignored);
    return {};
}

}  // namespace wim_dax::models
