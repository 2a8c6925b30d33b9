/*
 * Downloads a whole Hugging Face repository by listing it, fetching its files one after another
 * into a staging folder, and then swapping that folder in for the install folder. Both download
 * functions build a short-lived worker object and run it once; they differ only in the flag that
 * adds a subfolder. The run fills in the file count and byte total from the listing before the
 * first fetch, and the fetches advance the running byte count. Progress events read those shared
 * counters, so the order of these steps decides what listeners see. Failures travel back as text
 * in the return value, not as events.
 */
#include "tts/install/tts_hf_snapshot.h"

#include <vector>

#include <fmt/core.h>

#include "models/hf_file_transfer.h"
#include "models/hf_listing.h"
#include "models/partial_file.h"
#include "models/service_endpoints.h"
#include "models/tts_hf_download.h"
#include "platform/log/log.h"
#include "tts/install/hub_file_fetch.h"
#include "tts/install/staging_folder.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::tts";
// 1 << 20 is 1,048,576 bytes, the least growth between two progress events inside one file.
// Without such a step, each call of the report callback would send an event.
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;

// Handed to fetch_hub_file by address, so it lives at namespace scope. Transport and status
// failures share their opening words and differ in what follows the colon.
const HubFileTexts kSnapshotTexts{
    .transport = "Failed to download {path}: {error}",
    .status = "Failed to download {path}: HTTP {error}",
    .create = "Failed to write {path}: {error}",
    .stream = "Failed to read {path}: {error}",
    .write = "Failed to write {path}: {error}",
    .flush = "Failed to finalize {path}: {error}",
};

// "org/voice" gives "voice", and an id without a slash is used whole. An id that ends in a slash
// gives an empty name, because substr may start at the very end.
std::string last_segment(std::string_view repo_id) {
    const auto slash = repo_id.rfind('/');
    return std::string(slash == std::string_view::npos ? repo_id : repo_id.substr(slash + 1));
}

// Serves one run. The byte counters start at zero and are only added to, so a second run on the
// same object would count on top of the first. Context and request are held by reference and must
// outlive the object.
class Snapshot {
public:
    Snapshot(const InstallContext& context, const TtsHfSnapshotRequest& request, bool subdir)
        : context_(context), request_(request), subdir_(subdir) {}

    std::expected<void, std::string> run();

private:
    std::expected<std::vector<models::HfSibling>, std::string> list_files();
    std::expected<void, HubFileFailure> fetch(const models::HfSibling& file, std::size_t index,
                                              const fs::path& folder);
    // Adds the shared counters to an event, so count_ and the sizes must be settled before the
    // first call. The total is left out when a size is unknown, since a partial sum would let the
    // downloaded bytes pass it.
    void emit(std::string_view stage, std::optional<std::string> file,
              std::optional<std::size_t> index) const {
        emit_tts_hf_snapshot_progress(
            context_, request_.repo_id,
            {.stage = stage,
             .file = std::move(file),
             .file_index = index,
             .file_count = count_,
             .downloaded_bytes = downloaded_,
             .total_bytes = sizes_known_ ? std::optional(total_) : std::nullopt});
    }
    std::string label() const { return std::string(request_.label); }

    const InstallContext& context_;
    const TtsHfSnapshotRequest& request_;
    bool subdir_;
    // One client serves the listing and the file downloads of this run.
    const http::Client client_;
    std::size_t count_ = 0;
    // Starts true and is cleared by the first listed file without a size. With an empty listing it
    // stays true and the total is 0.
    bool sizes_known_ = true;
    std::uint64_t total_ = 0;
    std::uint64_t downloaded_ = 0;
};

// Turns the different listing failures into the text the user gets. Nothing on disk has been
// touched at this point, so an error here leaves the installed copy as it was.
std::expected<std::vector<models::HfSibling>, std::string> Snapshot::list_files() {
    using Kind = models::HfListingFailure::Kind;
    const auto& repo = request_.repo_id;
    log::info(kLogTarget, "HF snapshot: listing files from {}/api/models/{}",
              models::hugging_face_base_url(), repo);
    // Sent without the emit member, because that would report a file count and byte total of 0
    // before the listing is known.
    emit_tts_hf_snapshot_progress(context_, repo, {.stage = "preparing"});
    auto body =
        models::fetch_hf_model_info(client_, repo, hub_token(context_.secrets), request_.cancel);
    if (!body) {
        const auto& failure = body.error();
        // Only a status failure leaves the switch; the other kinds return their own text. The code
        // below may therefore read failure.status as an HTTP status.
        switch (failure.kind) {
            case Kind::Cancelled:
                return std::unexpected(std::string(models::kDownloadCancelled));
            case Kind::Transport:
                return std::unexpected(fmt::format("Failed to query HuggingFace API for {}: {}",
                                                   label(), failure.message));
            case Kind::Body:
                return std::unexpected(
                    fmt::format("Failed to parse HuggingFace API response for {}: {}", label(),
                                failure.message));
            case Kind::Status:
                break;
        }
        // 401 and 403 mean the repository wants a login or granted access, so they get their own
        // text in place of a bare status.
        if (failure.status == 401 || failure.status == 403) {
            return std::unexpected(hf_access_text(repo));
        }
        return std::unexpected(fmt::format("Failed to query HuggingFace API for {}: HTTP {}",
                                           label(), http::status_with_reason(failure.status)));
    }
    // Every other caller of the listing reads it leniently; a snapshot without the file list
    // would clear the folder for nothing.
    auto siblings = models::parse_hf_model_info(*body, models::HfSiblings::Required);
    if (!siblings) {
        return std::unexpected(fmt::format("Failed to parse HuggingFace API response for {}: {}",
                                           label(), siblings.error()));
    }
    return siblings;
}

// Brings one listed file into the folder and checks its length. The failures built here leave the
// refused flag off, so run keeps the staging folder; those from fetch_hub_file pass through with
// the flag they came with.
std::expected<void, HubFileFailure> Snapshot::fetch(const models::HfSibling& file,
                                                    std::size_t index, const fs::path& folder) {
    const auto failed = [](std::string message) {
        return std::unexpected(HubFileFailure{false, std::move(message)});
    };
    if (models::is_cancelled(request_.cancel)) {
        return failed(std::string(models::kDownloadCancelled));
    }
    const auto& name = file.rfilename;
    // The name comes from the repository listing, so staging_path_for has to accept it before any
    // folder is created for it.
    auto destination = models::staging_path_for(folder, name);
    if (!destination) {
        return failed(fmt::format("Refusing to download {}: {}", name, destination.error()));
    }
    std::error_code error;
    // A name such as "voices/a.bin" needs its "voices" folder before the file can be written.
    fs::create_directories(destination->parent_path(), error);
    if (error) {
        return failed(fmt::format("Failed to create directory for {}: {}", name, error.message()));
    }
    log::info(kLogTarget, "HF snapshot: downloading {}", name);
    emit("downloading", name, index);
    // Starts from the running count of the whole snapshot, not from zero. With 5 MiB already
    // fetched, the next event inside this file comes at 6 MiB. The subtraction below is unsigned
    // and relies on count not falling below this value.
    std::uint64_t reported = downloaded_;
    auto arrived = fetch_hub_file({.client = &client_,
                                   .repo_id = request_.repo_id,
                                   .remote_path = name,
                                   .destination = *destination,
                                   .label = request_.label,
                                   .token = hub_token(context_.secrets),
                                   .cancel = request_.cancel,
                                   .texts = &kSnapshotTexts,
                                   .downloaded = &downloaded_,
                                   .report = [&](std::uint64_t count) {
                                       if (count - reported >= kProgressStep) {
                                           reported = count;
                                           emit("downloading", name, index);
                                       }
                                   }});
    if (!arrived) {
        return std::unexpected(std::move(arrived.error()));
    }
    // A body cut short by a proxy or a server that went away must not pass for the file.
    if (file.size && *file.size != *arrived) {
        return failed(fmt::format("Downloaded {} but expected {} bytes and found {} bytes.", name,
                                  *file.size, *arrived));
    }
    // Here the index counts finished files: in a set of three, the last file starts with index 2
    // and ends with 3.
    emit("downloading", name, index + 1);
    return {};
}

std::expected<void, std::string> Snapshot::run() {
    auto files = list_files();
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    count_ = files->size();
    // Sizes are summed before any download so that the first event can carry the total. For sizes
    // 10, unknown and 30, total_ holds 40 but the events carry no total.
    for (const auto& file : *files) {
        if (!file.size) {
            sizes_known_ = false;
        } else {
            total_ = models::saturating_add(total_, *file.size);
        }
    }
    emit("downloading", std::nullopt, 0);
    const auto staging = staging_dir_for(request_.install_dir);
    // For "org/voice" with the subfolder wanted, files go to "voice" below the staging folder. The
    // swap later moves the staging folder itself, so "voice" ends up inside the install folder.
    const auto folder = subdir_ ? staging / last_segment(request_.repo_id) : staging;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create install dir for {}: {}", label(), error.message()));
    }
    // Files are fetched strictly in listing order, and the first failure ends the run before the
    // install folder is touched.
    for (std::size_t index = 0; index < files->size(); ++index) {
        if (auto fetched = fetch((*files)[index], index, folder); !fetched) {
            // A refusal ends the attempt for good; anything else keeps what arrived.
            if (fetched.error().refused) {
                discard_staging_dir(staging);
            }
            return std::unexpected(std::move(fetched.error().message));
        }
    }
    if (auto placed = replace_install_dir(staging, request_.install_dir, request_.label,
                                          "Failed to clear install dir for {}: {}");
        !placed) {
        return placed;
    }
    log::info(kLogTarget, "HF snapshot: completed {} ({} files)", label(), count_);
    // Sent only after the swap succeeded, so a listener that sees "complete" can expect the files
    // in the install folder.
    emit("complete", std::nullopt, count_);
    return {};
}

}  // namespace

// Also called by the pack installer, which may pass a pack id where a repository id goes. The
// views are copied into owned strings, so the caller's text need only last for the call.
void emit_tts_hf_snapshot_progress(const InstallContext& context, std::string_view repo_id,
                                   const SnapshotProgress& progress) {
    if (context.events == nullptr) {
        return;
    }
    models::emit_tts_hf_download_progress(*context.events,
                                          {.repo_id = std::string(repo_id),
                                           .stage = std::string(progress.stage),
                                           .file = progress.file,
                                           .file_index = progress.file_index,
                                           .file_count = progress.file_count,
                                           .downloaded_bytes = progress.downloaded_bytes,
                                           .total_bytes = progress.total_bytes,
                                           .error = std::nullopt});
}

std::expected<void, std::string> download_tts_hf_snapshot(const InstallContext& context,
                                                          const TtsHfSnapshotRequest& request) {
    return Snapshot(context, request, false).run();
}

std::expected<void, std::string> download_tts_hf_snapshot_subdir(
    const InstallContext& context, const TtsHfSnapshotRequest& request) {
    return Snapshot(context, request, true).run();
}

}  // namespace wim_dax::tts::install
