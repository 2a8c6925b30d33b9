/*
 * Finds the Whisper speech file in one of two places, or makes it and puts a stamp beside it. A
 * caller gets the two candidate paths, asks which one is usable or stamped, and otherwise has the
 * file made. Making takes one of two routes, a local file linked or copied or a checkpoint fetched
 * and converted, and both end in the same stamping step. The stamp is written last, so it vouches
 * for a file that was already finished.
 */
#include "models/builtin_speech_asset.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/hub_checkpoint_download.h"
#include "platform/kv_store/file_write.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// Appends to the whole name, so "ggml-base.bin" gets "ggml-base.bin.stamp"; the / operator would
// make a child path of it instead.
fs::path stamp_path(const fs::path& asset) {
    auto stamp = asset;
    stamp += ".stamp";
    return stamp;
}

// What the stamp holds: the checkpoint's commit and the weight type the file was made in.
std::string stamp_text() {
    // The stamp is compared as a whole string, so a change to this format makes the stamps already
    // on disk count as outdated.
    const auto& source = speech_asset_source();
    return fmt::format("{} {}\n", source.checkpoint.revision, source.weight_type);
}

// A file that cannot be opened reads as empty text. That never equals a stamp, which holds at
// least a space and a newline, so a missing stamp needs no check of its own.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of a download of the "base" checkpoint, shown on the built-in row.
ProgressCallback as_builtin_row(const ProgressCallback& progress) {
    // The returned callback refers to `progress` instead of copying it, so the caller's callback
    // must outlive it.
    return [&progress](ArtifactDownloadProgress record) {
        record.artifact_id = std::string(kBuiltinSpeechRowId);
        call_progress_callback(progress, std::move(record));
    };
}

std::expected<void, std::string> link_or_copy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::exists(to, error)) {
        return {};
    }
    fs::create_directories(to.parent_path(), error);
    auto staging = to;
    staging += ".partial";
    // A leftover from an interrupted run would make both the link and the copy fail, since neither
    // overwrites an existing file.
    fs::remove(staging, error);
    error.clear();
    fs::create_hard_link(from, staging, error);
    if (error) {
        error.clear();
        fs::copy_file(from, staging, error);
    }
    if (!error) {
        // The sibling lies in the same folder, so the rename stays on one drive and `to` appears
        // in one step.
        fs::rename(staging, to, error);
    }
    // The clean-up has an error code of its own, so the message still names the first cause.
    if (error) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return std::unexpected(fmt::format("Wim Dax could not copy {} to {}: {}", from.string(),
                                           to.string(), error.message()));
    }
    return {};
}

std::expected<void, std::string> fetch_and_make(const SpeechAssetRequest& request) {
    std::error_code error;
    fs::create_directories(request.output.parent_path(), error);
    if (error) {
        return std::unexpected(fmt::format("Wim Dax could not make the folder {}: {}",
                                           request.output.parent_path().string(), error.message()));
    }
    auto made = download_checkpoint_from_hub({.source = &speech_asset_source(),
                                              .maker = request.maker,
                                              .name = "Whisper Base",
                                              .models_dir = request.output.parent_path(),
                                              .output = request.output,
                                              .token = request.token,
                                              .cancel_flag = request.cancel_flag,
                                              .progress = as_builtin_row(request.progress)});
    if (!made) {
        // A folder that still holds something makes this removal fail. That error is dropped on
        // purpose: the caller gets the failure in `made`.
        fs::remove(request.output.parent_path(), error);  // only when nothing is kept there
    }
    return made;
}

}  // namespace

SpeechAssetPlaces speech_asset_places(const fs::path& resource_dir,
                                      const fs::path& stt_models_dir) {
    // The parent of <data folder>/models/stt is <data folder>/models, which gives
    // models/speech/ggml-base.bin. The path must come without a trailing slash, or its parent
    // would be the stt folder itself.
    return {.shared = resource_dir / "resources" / "models" / "speech" / kSpeechAssetFile,
            .own = stt_models_dir.parent_path() / "speech" / kSpeechAssetFile};
}

const HubCheckpointSource& speech_asset_source() {
    // Relies on the hub knowing a source for this id, as the result is dereferenced unchecked.
    return *hub_checkpoint_source(kSpeechAssetModelId);
}

bool speech_asset_wanted() {
    const char* choice = std::getenv("WIM_DAX_BUILTIN_RECOGNISER");
    // The comparison is exact, so an unset variable, an empty one or "PocketSphinx" all leave the
    // asset wanted.
    return choice == nullptr || std::string_view(choice) != "pocketsphinx";
}

std::optional<fs::path> ready_speech_asset(const SpeechAssetPlaces& places) {
    for (const auto& file : {places.shared, places.own}) {
        if (!file.empty() && core::path_is_usable(file)) {
            return file;
        }
    }
    return std::nullopt;
}

// Unlike ready_speech_asset, this looks at how the file was made: a changed revision or weight
// type turns the answer to false while the file is still there.
bool speech_asset_is_stamped(const fs::path& asset) {
    std::error_code error;
    return fs::is_regular_file(asset, error) && read_text(stamp_path(asset)) == stamp_text();
}

std::expected<void, std::string> make_speech_asset(const SpeechAssetRequest& request) {
    std::error_code error;
    // An error while looking, or an empty path, counts as no file and leads to the fetch.
    const bool reuse = fs::is_regular_file(request.base_row_file, error);
    auto made = reuse ? place_file_copy(request.base_row_file, request.output, kBuiltinSpeechRowId,
                                        request.progress)
                      : fetch_and_make(request);
    if (!made) {
        return made;
    }
    // A stop between the two steps leaves a file without a stamp, which speech_asset_is_stamped
    // does not accept.
    if (auto stamped = kv_store::write_file_atomically(stamp_path(request.output), stamp_text());
        !stamped) {
        fs::remove(request.output, error);
        return stamped;
    }
    return {};
}

std::expected<void, std::string> place_file_copy(const fs::path& from, const fs::path& to,
                                                 std::string_view artifact_id,
                                                 const ProgressCallback& progress) {
    if (auto placed = link_or_copy(from, to); !placed) {
        return placed;
    }
    std::error_code error;
    const auto size = fs::file_size(to, error);
    // Done and total are the same size, so the record shows 100 percent; when the size cannot be
    // read both are 0, and so is the percentage.
    call_progress_callback(
        progress, make_download_progress("stt", artifact_id, "complete", std::nullopt, std::nullopt,
                                         std::nullopt, error ? 0 : size, error ? 0 : size));
    return {};
}

std::string speech_asset_failure_sentence(std::string_view reason) {
    return fmt::format(
        "The Whisper model of the built-in recogniser could not be fetched ({}); until then "
        "pocketsphinx hears US English dictations, and Wim Dax tries again at its next start.",
        reason);
}

}  // namespace wim_dax::models
