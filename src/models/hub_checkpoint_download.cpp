/*
 * Makes a model file from a checkpoint pinned on the hub: check the room on the drive, lock the
 * checkpoint folder, fetch or verify the checkpoint, let the maker convert it, then delete the
 * checkpoint. The checkpoint lives in a folder named after its repository and revision, with a
 * ".staging" folder beside it while it is fetched. If the making fails the checkpoint stays, so
 * the next attempt verifies it instead of fetching it all again. Progress from both stages reaches
 * the same callback, and "complete" is passed on only after the making.
 */
#include "models/hub_checkpoint_download.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "models/disk_room.h"
#include "models/file_digest.h"
#include "models/path_lock.h"
#include "models/pinned_hub_download.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// The fetch's own last record is not the end of this download: the file is still to be made.
ProgressCallback fetch_progress(const ProgressCallback& progress) {
    // Captures the callback by reference, so the caller's request must outlive the fetch that uses
    // this wrapper.
    return [&progress](ArtifactDownloadProgress record) {
        if (record.phase != "complete") {
            call_progress_callback(progress, std::move(record));
        }
    };
}

constexpr std::size_t kDigestBuffer = 1 << 20;

// The kept files that no longer hold their pinned bytes: changed or cut since they were fetched.
std::vector<const PinnedHubFile*> damaged_files(const PinnedHubSource& source,
                                                const fs::path& folder) {
    // The pointers lead into source.files and are valid only as long as the source is.
    std::vector<const PinnedHubFile*> damaged;
    for (const auto& file : source.files) {
        const auto path = folder / file.saved_as;
        std::error_code error;
        const auto size = fs::file_size(path, error);
        // The size is compared first because it costs no reading: a missing or cut file is found
        // without hashing it.
        if (error || size != file.size) {
            damaged.push_back(&file);
            continue;
        }
        const auto digest = sha256_file_hex(path, kDigestBuffer);
        // A file whose digest can't be computed counts as damaged, like one whose digest differs.
        if (!digest || !digests_match(file.sha256, *digest)) {
            damaged.push_back(&file);
        }
    }
    return damaged;
}

// A kept checkpoint is used again only when every file still has its digest. Otherwise the
// damaged files go and the rest becomes the staging folder a fetch resumes from. Answers the
// damaged files' names, none when the checkpoint is whole.
std::expected<std::string, std::string> set_aside_damaged(const HubCheckpointRequest& request,
                                                          const fs::path& folder,
                                                          const fs::path& staging) {
    const auto& source = request.source->checkpoint;
    // Reported before the check starts, because hashing every file can take long and sends no
    // progress of its own.
    call_progress_callback(request.progress,
                           make_download_progress("stt", source.model_id, "verifying", std::nullopt,
                                                  std::nullopt, std::nullopt, 0, 0));
    std::string names;
    std::error_code error;
    for (const auto* file : damaged_files(source, folder)) {
        names += fmt::format("{}{}", names.empty() ? "" : ", ", file->saved_as);
        fs::remove(folder / file->saved_as, error);
    }
    if (names.empty()) {
        return names;
    }
    // The kept folder takes the place of any older staging folder, which has to go first: a folder
    // can't be renamed onto one that isn't empty. The rename sets `error` anew, so the test below
    // judges the rename alone.
    fs::remove_all(staging, error);
    fs::rename(folder, staging, error);
    if (error) {
        return std::unexpected(
            fmt::format("The kept checkpoint {} no longer holds its pinned {} and could not be "
                        "set aside to fetch it again: {}.",
                        folder.string(), names, error.message()));
    }
    return names;
}

std::expected<void, std::string> fetch_checkpoint(const HubCheckpointRequest& request,
                                                  const fs::path& folder) {
    auto staging = folder;
    // Appends to the last name without a separator, so "x" becomes "x.staging" beside it.
    // room_to_make counts the folder with this same suffix, and the two must stay alike.
    staging += ".staging";
    std::string damaged;
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        auto kept = set_aside_damaged(request, folder, staging);
        if (!kept) {
            return std::unexpected(kept.error());
        }
        // No damaged names means every file matched its size and digest, so nothing is fetched.
        if (kept->empty()) {
            return {};
        }
        damaged = std::move(*kept);
    }
    auto fetched = download_pinned_hub_files({
        .source = &request.source->checkpoint,
        .staging_dir = staging,
        .install_dir = folder,
        .token = request.token,
        .cancel_flag = request.cancel_flag,
        .progress = fetch_progress(request.progress),
    });
    // Adds why a fetch was needed at all when a kept checkpoint was damaged. A cancellation is
    // left as it is, so that its text can still be compared with kDownloadCancelled.
    if (!fetched && !damaged.empty() && fetched.error() != kDownloadCancelled) {
        return std::unexpected(
            fmt::format("The kept checkpoint's {} no longer matched its pinned SHA-256, and "
                        "fetching it again failed: {}",
                        damaged, fetched.error()));
    }
    return fetched;
}

// A folder that doesn't exist gives 0, which room_to_make relies on before a first fetch. An error
// while walking ends the count with what was added so far.
std::uint64_t bytes_below(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error)) {
            total += entry->file_size(error);
        }
    }
    return total;
}

fs::path with_suffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

// A folder row's file is made in a folder beside its place, which is renamed into place whole.
std::expected<void, std::string> make_model_file(const HubCheckpointRequest& request,
                                                 const fs::path& folder) {
    const std::string_view id = request.source->checkpoint.model_id;
    // A single file is written straight to request.output; only a folder goes through the
    // ".making" name.
    const auto output = request.folder ? with_suffix(request.output, ".making") : request.output;
    std::error_code error;
    if (request.folder) {
        // Clears what an interrupted attempt may have left, so old files don't end up in the new
        // folder.
        fs::remove_all(output, error);
    }
    const auto report = [&](std::string_view phase, std::uint64_t written, std::uint64_t total) {
        call_progress_callback(request.progress,
                               make_download_progress("stt", id, phase, std::nullopt, std::nullopt,
                                                      std::nullopt, written, total));
    };
    report("converting", 0, 0);
    auto made = request.maker->make({
        .engine = request.source->engine,
        .checkpoint_dir = folder,
        .output = output,
        .weight_type = request.source->weight_type,
        .progress = [&](std::uint64_t written,
                        std::uint64_t total) { report("converting", written, total); },
        .cancel = request.cancel_flag.get(),
    });
    if (made && request.folder) {
        // Fails when a folder that isn't empty already stands at request.output. The failure is
        // stored in `made`, so it gets the same cleanup and wording as a failed conversion.
        fs::rename(output, request.output, error);
        if (error) {
            made = std::unexpected(fmt::format("the folder {} could not be put in place: {}.",
                                               request.output.string(), error.message()));
        }
    }
    if (!made) {
        std::error_code ignored;
        // Removes a partial file or a partial folder alike, and its own error doesn't hide the
        // reason for the failure.
        fs::remove_all(output, ignored);
    }
    // Must come before the wording below: callers recognise a cancellation by its exact text.
    if (!made && made.error() == kDownloadCancelled) {
        return made;
    }
    if (!made) {
        return std::unexpected(fmt::format(
            "Wim Dax could not make the model file from {} at {}: {}",
            request.source->checkpoint.repo_id, request.source->checkpoint.revision, made.error()));
    }
    // After the rename nothing is left at `output`, so a folder is measured at its final place. A
    // size that can't be read is reported as 0 of 0 and doesn't turn the finished file into a
    // failure.
    const auto size = request.folder ? bytes_below(request.output) : fs::file_size(output, error);
    report("complete", error ? 0 : size, error ? 0 : size);
    return {};
}

}  // namespace

// Bytes needed for the rest of the fetch plus the making, which is reckoned as half and a
// twentieth of the whole checkpoint. For 1000 bytes with 300 already on the drive this is 700 +
// 500 + 50 = 1250.
std::uint64_t room_to_make(const PinnedHubSource& checkpoint, const fs::path& models_dir) {
    std::uint64_t whole = 0;
    for (const auto& file : checkpoint.files) {
        whole += file.size;
    }
    const auto kept = hub_checkpoint_dir(models_dir, checkpoint);
    const std::uint64_t fetched =
        std::min(whole, bytes_below(kept) + bytes_below(with_suffix(kept, ".staging")));
    return whole - fetched + whole / 2 + whole / 20;
}

// The slash in the repository name becomes a dash so that the name stays one folder: "owner/model"
// at revision "abc" gives ".checkpoints/owner-model-abc". With the revision in the name, two
// revisions of one repository don't share a folder.
fs::path hub_checkpoint_dir(const fs::path& models_dir, const PinnedHubSource& checkpoint) {
    std::string name(checkpoint.repo_id);
    std::ranges::replace(name, '/', '-');
    return models_dir / ".checkpoints" / fmt::format("{}-{}", name, checkpoint.revision);
}

std::expected<void, std::string> download_checkpoint_from_hub(const HubCheckpointRequest& request) {
    // Checked first, so that nothing is downloaded that couldn't be converted. request.source is
    // read here and in all later steps, so it must be set.
    if (request.maker == nullptr) {
        return std::unexpected(fmt::format("This program cannot make the model file of {} from {}.",
                                           request.source->checkpoint.model_id,
                                           request.source->checkpoint.repo_id));
    }
    const auto& checkpoint = request.source->checkpoint;
    // Checked before anything is written, so that a drive without the room is left as it was.
    if (auto room = check_room(request.models_dir, request.name,
                               room_to_make(checkpoint, request.models_dir));
        !room) {
        return room;
    }
    const auto folder = hub_checkpoint_dir(request.models_dir, checkpoint);
    // Two rows made from one checkpoint (Medium and its Q4_1 file) take turns with it.
    const PathLock lock(folder);
    std::error_code ignored;
    if (auto fetched = fetch_checkpoint(request, folder); !fetched) {
        fs::remove(folder.parent_path(), ignored);  // the checkpoints' folder, when it is empty
        return fetched;
    }
    // Returns without touching the checkpoint folder, which is what lets a retry reuse the fetched
    // files.
    if (auto made = make_model_file(request, folder); !made) {
        return made;
    }
    // The made file holds everything the engine needs from the checkpoint.
    fs::remove_all(folder, ignored);
    // remove deletes only an empty folder, so the shared parent stays while another checkpoint is
    // in it.
    fs::remove(folder.parent_path(), ignored);
    return {};
}

}  // namespace wim_dax::models
