// Bringing one recognition model onto the disk: a file or archive over HTTP with resume, or a
// repository snapshot.
#include <chrono>
#include <limits>

#include <fmt/core.h>

#include "models/archive_extraction.h"
#include "models/disk_room.h"
#include "models/download_failure.h"
#include "models/download_refusal.h"
#include "models/file_digest.h"
#include "models/github_release.h"
#include "models/hf_snapshot.h"
#include "models/hub_checkpoint_download.h"
#include "models/model_manager.h"
#include "models/model_sources.h"
#include "models/partial_file.h"
#include "models/path_lock.h"
#include "models/pinned_hub_download.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::models {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kLogTarget = "model_manager";
constexpr std::size_t kChecksumBuffer = 64 * 1024;

fs::path with_suffix(fs::path path, std::string_view suffix) {
    path += std::string(suffix);
    return path;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::uint64_t catalogue_size_bytes(std::uint64_t size_mb) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (size_mb > std::numeric_limits<std::uint64_t>::max() / kMiB) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return size_mb * kMiB;
}

// A body without an announced length may carry the catalogue's size, rounded to whole MiB there,
// and a tenth more; none for a row without a size.
std::optional<std::uint64_t> catalogue_bound(const ModelInfo& model) {
    if (model.size_mb == 0) {
        return std::nullopt;
    }
    const std::uint64_t size = catalogue_size_bytes(model.size_mb);
    return saturating_add(size, size / 10);
}

// Progress of the HTTP branch: both events from one count.
class HttpProgress {
public:
    HttpProgress(platform::EventSink& events, std::string model_id, std::uint64_t total,
                 bool size_known)
        : events_(events), model_id_(std::move(model_id)), total_(total), size_known_(size_known) {}

    void emit(std::uint64_t downloaded, std::optional<double> exact = std::nullopt) const {
        emit_artifact_download_progress(
            events_, make_download_progress("stt", model_id_, "downloading", std::nullopt,
                                            std::nullopt, std::nullopt, downloaded, total_));
        emit_ordered(events_, "model-download-progress",
                     serialize_model_download_progress(
                         {model_id_, downloaded, total_, exact.value_or(percentage(downloaded))}));
    }

private:
    double percentage(std::uint64_t downloaded) const {
        if (total_ == 0) {
            return 0.0;
        }
        const double value = static_cast<double>(downloaded) / static_cast<double>(total_) * 100.0;
        return std::clamp(value, 0.0, size_known_ ? 100.0 : 99.0);
    }

    platform::EventSink& events_;
    std::string model_id_;
    std::uint64_t total_;
    bool size_known_;
};

std::expected<void, std::string> verify_model_digest(const ModelInfo& model,
                                                     const fs::path& partial_path) {
    const std::string expected(text::trim(model.sha256.value_or("")));
    if (expected.empty()) {
        return {};
    }
    auto actual = sha256_file_hex(partial_path, kChecksumBuffer);
    if (!actual) {
        remove_quietly(partial_path);
        return std::unexpected(actual.error().message);
    }
    if (!digests_match(expected, *actual)) {
        remove_quietly(partial_path);
        return std::unexpected(fmt::format(
            "SHA-256 mismatch for downloaded model: expected {}, got {}", expected, *actual));
    }
    return {};
}

// Writes the answer's body to the partial file and checks its length: false when cancelled.
std::expected<bool, std::string> receive_model_body(
    http::Response& response, const ModelInfo& model, const fs::path& partial_path,
    std::uint64_t resume_from, const CancelFlag& cancel, platform::EventSink& events) {
    if (const int status = response.status(); status < 200 || status > 299) {
        return std::unexpected(server_answer_sentence(status));
    }

    const std::uint64_t length = response.content_length().value_or(0);
    const std::uint64_t server_total =
        resume_from > 0 ? saturating_add(resume_from, length) : length;
    // A resumed answer without a length leaves the size unknown, like a fresh one.
    const bool size_known = length != 0;
    const std::uint64_t total = size_known ? server_total : catalogue_size_bytes(model.size_mb);
    auto file = PartialFile::open(partial_path, resume_from > 0);
    if (!file) {
        return std::unexpected(file.error());
    }
    if (resume_from == 0) {
        file->remember_source(response);
    }
    std::uint64_t downloaded = resume_from;
    const HttpProgress progress(events, model.id, total, size_known);
    progress.emit(downloaded);
    const auto limit = size_known ? length : catalogue_bound(model);
    const auto copied = copy_body(response, *file, downloaded,
                                  {.cancel = cancel,
                                   .report_interval = 100ms,
                                   .report = [&](std::uint64_t count) { progress.emit(count); },
                                   .limit = limit});
    switch (copied.outcome) {
        case BodyCopyResult::Outcome::Cancelled:
            file->close();
            log::info(kLogTarget, "Download cancelled for: {}", model.id);
            return false;
        case BodyCopyResult::Outcome::StreamFailed:
            return std::unexpected(fmt::format("Failed to download model: {}", copied.error));
        case BodyCopyResult::Outcome::WriteFailed:
            return std::unexpected(copied.error);
        case BodyCopyResult::Outcome::TooLong:
            file->discard(partial_path);
            return std::unexpected(too_long_sentence(model.filename, resume_from + *limit));
        case BodyCopyResult::Outcome::OutOfRoom:
            file->discard(partial_path);
            return std::unexpected(
                no_room_left_sentence(partial_path.parent_path(), model.filename, total));
        case BodyCopyResult::Outcome::Complete:
            break;
    }
    progress.emit(downloaded, 100.0);
    if (auto closed = file->close(); !closed) {
        return std::unexpected(closed.error());
    }
    if (size_known) {
        std::error_code error;
        const auto on_disk = fs::file_size(partial_path, error);
        if (error || on_disk != server_total) {
            remove_quietly(partial_path);
            return std::unexpected(
                fmt::format("Download incomplete: expected {} bytes, got {} bytes", server_total,
                            error ? 0 : on_disk));
        }
    }
    return true;
}

}  // namespace

ProgressCallback forward_model_progress(platform::EventSink& events, std::string model_id) {
    return [&events, id = std::move(model_id)](ArtifactDownloadProgress record) {
        const ModelDownloadProgress forwarded{id, record.downloaded_bytes, record.total_bytes,
                                              record.percentage};
        emit_artifact_download_progress(events, std::move(record));
        emit_ordered(events, "model-download-progress",
                     serialize_model_download_progress(forwarded));
    };
}

// Undoes the registration of a download on every way out that does not finish it.
class ModelManager::DownloadGuard {
public:
    DownloadGuard(ModelManager& manager, std::string model_id, bool clears_extraction)
        : manager_(manager),
          model_id_(std::move(model_id)),
          clears_extraction_(clears_extraction) {}
    DownloadGuard(const DownloadGuard&) = delete;
    DownloadGuard& operator=(const DownloadGuard&) = delete;
    ~DownloadGuard() {
        if (armed_) {
            release();
        }
    }

    void mark_extraction_started() { extraction_started_ = true; }
    void release() {
        armed_ = false;
        manager_.clear_downloading(model_id_);
        manager_.remove_cancel_flag(model_id_);
        if (clears_extraction_ && extraction_started_) {
            manager_.remove_extracting_mark(model_id_);
        }
    }

private:
    ModelManager& manager_;
    std::string model_id_;
    bool clears_extraction_;
    bool extraction_started_ = false;
    bool armed_ = true;
};

CancelFlag ModelManager::register_download(std::string_view model_id) {
    {
        std::lock_guard lock(catalogue_mutex_);
        if (auto found = catalogue_.find(model_id); found != catalogue_.end()) {
            found->second.is_downloading = true;
        }
    }
    auto flag = make_cancel_flag();
    std::lock_guard lock(cancel_flags_->mutex);
    cancel_flags_->flags[std::string(model_id)] = flag;
    return flag;
}

void ModelManager::mark_downloaded(std::string_view model_id) {
    std::lock_guard lock(catalogue_mutex_);
    if (auto found = catalogue_.find(model_id); found != catalogue_.end()) {
        found->second.is_downloaded = true;
        found->second.is_downloading = false;
        found->second.partial_size = 0;
    }
}

std::expected<void, std::string> ModelManager::download_model(std::string_view model_id) {
    const auto model = get_model_info(model_id);
    if (!model) {
        return std::unexpected(model_not_found_error(model_id));
    }
    if (auto refused = download_refusal(*model, apple_speech_available())) {
        return std::unexpected(std::move(*refused));
    }
    // A second download of the same model waits for the first, then finds its result.
    const PathLock lock(models_dir_ / model->filename);
    std::expected<void, std::string> downloaded;
    const auto* checkpoint = hub_checkpoint_source(model->id);
    if (checkpoint && model->url == pinned_hub_page_url(checkpoint->checkpoint)) {
        downloaded = download_pinned(*model, checkpoint->checkpoint);
    } else if (const auto* pinned = pinned_hub_source(model->id)) {
        downloaded = download_pinned(*model, *pinned);
    } else if (const auto repo_id = snapshot_repo_id(*model->url)) {
        downloaded = download_snapshot(*model, *repo_id);
    } else {
        downloaded = download_over_http(*model);
    }
    if (!downloaded) {
        // A folder of files is not something to put in place by hand.
        return std::unexpected(model->is_directory
                                   ? downloaded.error()
                                   : with_place_file_hint(downloaded.error(), models_dir_));
    }
    if (const auto chosen = prefer_user_model()) {
        emit("active-model-changed", *chosen);
    }
    return downloaded;
}

std::expected<void, std::string> ModelManager::download_over_http(const ModelInfo& model) {
    const auto model_path = models_dir_ / model.filename;
    const auto partial_path = with_suffix(model_path, ".partial");
    std::error_code error;
    if (fs::exists(fs::symlink_status(model_path, error))) {
        remove_quietly(partial_path);
        update_download_status();
        return {};
    }
    std::uint64_t resume_from = 0;
    if (fs::exists(partial_path, error)) {
        resume_from = fs::file_size(partial_path, error);
        if (error) {
            return std::unexpected(error.message());
        }
        log::info(kLogTarget, "Resuming download of model {} from byte {}", model.id, resume_from);
    } else {
        log::info(kLogTarget, "Starting fresh download of model {} from {}", model.id, *model.url);
    }

    const CancelFlag cancel = register_download(model.id);
    DownloadGuard guard(*this, model.id, true);
    const http::Client client;
    auto response = get_with_github_release_fallback(
        client, *model.url,
        {resume_from, cancel, resume_from > 0 ? partial_source(partial_path) : std::nullopt});
    // A refused range that starts at the file's end: the partial file holds all of it.
    const bool complete = response && resume_from > 0 && response->status() == 416 &&
                          refusal_means_complete(*response, resume_from, std::nullopt);
    if (response && resume_from > 0 && !complete &&
        (response->status() == 200 || response->status() == 416)) {
        log::warn(kLogTarget,
                  "Server doesn't support range requests for model {}, restarting download",
                  model.id);
        response = std::unexpected(std::string());  // drops the first answer before the next
        remove_quietly(partial_path);
        resume_from = 0;
        response = get_with_github_release_fallback(client, *model.url, {std::nullopt, cancel});
    }
    if (!response && response.error() == kDownloadCancelled) {
        log::info(kLogTarget, "Download cancelled for: {}", model.id);
        return {};
    }
    if (!response) {
        return std::unexpected(response.error());
    }
    if (complete) {
        log::info(kLogTarget, "The partial download of model {} is already complete", model.id);
        HttpProgress(*options_.events, model.id, resume_from, true).emit(resume_from, 100.0);
    } else {
        auto received = receive_model_body(*response, model, partial_path, resume_from, cancel,
                                           *options_.events);
        if (!received) {
            return std::unexpected(received.error());
        }
        if (!*received) {
            return {};  // cancelled
        }
    }
    if (auto verified = verify_model_digest(model, partial_path); !verified) {
        return std::unexpected(verified.error());
    }
    if (is_tar_gz_url(*model.url) || model.is_directory) {
        if (auto extracted = extract_archive(model, partial_path, model_path, guard); !extracted) {
            return std::unexpected(extracted.error());
        }
    } else {
        fs::rename(partial_path, model_path, error);
        if (error) {
            return std::unexpected(error.message());
        }
    }
    mark_downloaded(model.id);
    emit("model-download-complete", model.id);
    log::info(kLogTarget, "Successfully downloaded model {} to {}", model.id, model_path.string());
    guard.release();
    return {};
}

std::expected<void, std::string> ModelManager::extract_archive(const ModelInfo& model,
                                                               const fs::path& partial_path,
                                                               const fs::path& model_path,
                                                               DownloadGuard& guard) {
    {
        std::lock_guard lock(extracting_->mutex);
        extracting_->ids.insert(model.id);
    }
    guard.mark_extraction_started();
    emit("model-extraction-started", model.id);
    log::info(kLogTarget, "Extracting archive for model: {}", model.id);

    const auto extraction = with_suffix(model_path, ".extracting");
    std::error_code error;
    fs::remove_all(extraction, error);
    fs::create_directories(extraction, error);
    if (error) {
        return std::unexpected(error.message());
    }
    if (auto unpacked = unpack_tar_gz(partial_path, extraction); !unpacked) {
        const std::string message = fmt::format("Failed to extract archive: {}", unpacked.error());
        fs::remove_all(extraction, error);
        remove_extracting_mark(model.id);
        emit("model-extraction-failed", {{"error", message}, {"model_id", model.id}});
        return std::unexpected(message);
    }
    if (auto installed = install_extracted_model(model.id, model.filename, model.is_directory,
                                                 extraction, model_path);
        !installed) {
        return std::unexpected(installed.error());
    }
    if (auto normalized = normalize_extracted_model_layout(model.id, model_path); !normalized) {
        emit("model-extraction-failed",
             {{"error",
               fmt::format("Failed to normalize extracted model layout: {}", normalized.error())},
              {"model_id", model.id}});
        return std::unexpected(normalized.error());
    }
    log::info(kLogTarget, "Successfully extracted archive for model: {}", model.id);
    remove_extracting_mark(model.id);
    emit("model-extraction-completed", model.id);
    remove_quietly(partial_path);
    return {};
}

// The row's folder of files, or the engine's file made from the maker's checkpoint.
std::expected<void, std::string> ModelManager::download_pinned(const ModelInfo& model,
                                                               const PinnedHubSource& source) {
    const auto target = models_dir_ / model.filename;
    std::error_code error;
    if (fs::exists(target, error)) {
        update_download_status();
        return {};
    }
    const CancelFlag cancel = register_download(model.id);
    DownloadGuard guard(*this, model.id, false);
    auto token = options_.stt_services->resolve_hugging_face_token();
    auto progress = forward_model_progress(*options_.events, model.id);
    const auto* checkpoint = hub_checkpoint_source(model.id);
    // The base row's weights are those of the built-in recogniser's asset.
    const auto asset =
        model.id == kSpeechAssetModelId ? ready_speech_asset(asset_places()) : std::nullopt;
    const auto fetched =
        asset ? place_file_copy(*asset, target, model.id, progress)
        : checkpoint != nullptr
            ? download_checkpoint_from_hub({.source = checkpoint,
                                            .maker = options_.model_file_maker.get(),
                                            .name = model.name,
                                            .models_dir = models_dir_,
                                            .output = target,
                                            .folder = model.is_directory,
                                            .token = std::move(token),
                                            .cancel_flag = cancel,
                                            .progress = std::move(progress)})
            : download_pinned_hub_files({.source = &source,
                                         .staging_dir = models_dir_ / (".staging-" + model.id),
                                         .install_dir = target,
                                         .token = std::move(token),
                                         .cancel_flag = cancel,
                                         .progress = std::move(progress)});
    if (!fetched && fetched.error() == kDownloadCancelled) {
        log::info(kLogTarget, "Download cancelled for: {}", model.id);
        return {};
    }
    if (!fetched) {
        return fetched;
    }
    mark_downloaded(model.id);
    emit("model-download-complete", model.id);
    log::info(kLogTarget, "Successfully downloaded model {} from {} at {} to {}", model.id,
              source.repo_id, source.revision, target.string());
    guard.release();
    return {};
}

std::expected<void, std::string> ModelManager::download_snapshot(const ModelInfo& model,
                                                                 const std::string& repo_id) {
    const auto model_dir = models_dir_ / model.filename;
    std::error_code error;
    if (fs::exists(model_dir, error)) {
        update_download_status();
        return {};
    }
    const auto parent = model_dir.parent_path();
    if (parent.empty()) {
        return std::unexpected(invalid_model_path_error(model_dir));
    }
    fs::create_directories(parent, error);
    if (error) {
        return std::unexpected(error.message());
    }
    const CancelFlag cancel = register_download(model.id);
    DownloadGuard registration(*this, model.id, false);
    platform::EventSink& events = *options_.events;
    auto result = download_hugging_face_snapshot({
        .domain = "stt",
        .artifact_id = model.id,
        .repo_id = repo_id,
        .staging_dir = parent / (".staging-" + model.id),
        .install_dir = model_dir,
        .token = options_.stt_services->resolve_hugging_face_token(),
        .cancel_flag = cancel,
        .progress = forward_model_progress(events, model.id),
        .requires_access = false,
        .resume_staging = true,
    });
    if (!result && result.error() == kDownloadCancelled) {
        log::info(kLogTarget, "Hugging Face snapshot download cancelled for: {}", model.id);
        return {};
    }
    if (!result) {
        return std::unexpected(result.error());
    }
    if (options_.stt_services->is_sidecar_model(model.id) &&
        !options_.stt_services->model_directory_has_required_files(model.id, model_dir).empty()) {
        fs::remove_all(model_dir, error);
        return std::unexpected(fmt::format(
            "Downloaded {} but the snapshot is missing required files; removed the partial "
            "download so it can be retried.",
            model.id));
    }
    mark_downloaded(model.id);
    emit("model-download-complete", model.id);
    log::info(kLogTarget, "Successfully downloaded Hugging Face snapshot {} to {}", repo_id,
              model_dir.string());
    registration.release();
    return {};
}

}  // namespace wim_dax::models
