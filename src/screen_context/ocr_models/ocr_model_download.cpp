#include "screen_context/ocr_models/ocr_model_download.h"

#include <mutex>
#include <set>

#include "models/hf_snapshot.h"
#include "platform/log/log.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_download_progress.h"
#include "screen_context/ocr_models/ocr_model_files.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "screen_context/ocr_models/ocr_runtime_install.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "screen_context::ocr_models";
constexpr std::string_view kCompleteStage = "complete";

struct ActiveDownloads {
    std::mutex mutex;
    std::set<std::string, std::less<>> ids;
};

ActiveDownloads& active_downloads() {
    static ActiveDownloads downloads;
    return downloads;
}

// Holds a model's place in the set and in the registry; both are released however the
// download ends, also when it is left by an exception.
class AcceptedDownload {
public:
    static std::optional<AcceptedDownload> accept(std::string_view id) {
        auto& downloads = active_downloads();
        const std::lock_guard lock(downloads.mutex);
        if (!downloads.ids.emplace(id).second) {
            return std::nullopt;
        }
        return AcceptedDownload(std::string(id));
    }
    AcceptedDownload(AcceptedDownload&& other) noexcept
        : id_(std::move(other.id_)), cancel_(std::move(other.cancel_)) {
        other.id_.clear();
    }
    AcceptedDownload(const AcceptedDownload&) = delete;
    AcceptedDownload& operator=(const AcceptedDownload&) = delete;
    AcceptedDownload& operator=(AcceptedDownload&&) = delete;
    ~AcceptedDownload() {
        if (id_.empty()) {
            return;
        }
        if (cancel_) {
            models::unregister_artifact_download(kOcrDownloadDomain, id_);
        }
        auto& downloads = active_downloads();
        const std::lock_guard lock(downloads.mutex);
        downloads.ids.erase(id_);
    }

    models::CancelFlag register_cancel() {
        cancel_ = models::register_artifact_download(kOcrDownloadDomain, id_);
        return cancel_;
    }

private:
    explicit AcceptedDownload(std::string id) : id_(std::move(id)) {}
    std::string id_;
    models::CancelFlag cancel_;
};

OcrDownloadProgress model_progress(std::string_view id, const models::ArtifactDownloadProgress& p) {
    return {.catalog_id = std::string(id),
            .stage = p.phase,
            .downloaded = p.downloaded_bytes,
            .total = p.total_bytes,
            .file = p.file,
            .file_index = p.file_index,
            .file_count = p.file_count,
            .error = p.error};
}

std::expected<OcrModelDescriptor, std::string> download_accepted(OcrModelsHost& host,
                                                                 const OcrCatalogEntry& entry,
                                                                 AcceptedDownload& accepted,
                                                                 std::optional<std::string> token) {
    const auto models_dir = host.ocr_models_dir();
    if (!models_dir) {
        return std::unexpected("Failed to resolve OCR install root: " + models_dir.error());
    }
    const fs::path staging = *models_dir / (".staging-" + std::string(entry.id));
    const auto install = ocr_model_dir(host, entry);
    if (!install) {
        return std::unexpected(install.error());
    }
    auto& events = host.events();
    const std::string id(entry.id);
    // A model is of no use without the program that runs it: the runtime comes first, so
    // nothing of the model is fetched when the runtime cannot be had.
    if (entry.backend != OcrBackendKind::TessdataPack) {
        if (auto root = ensure_ocr_runtime(host, id); !root) {
            return std::unexpected(root.error());
        }
    }
    const auto snapshot = models::download_hugging_face_snapshot(
        {.domain = std::string(kOcrDownloadDomain),
         .artifact_id = id,
         .repo_id = std::string(entry.hf_repo_id),
         .staging_dir = staging,
         .install_dir = *install,
         .token = std::move(token),
         .cancel_flag = accepted.register_cancel(),
         .progress = [&events, id](models::ArtifactDownloadProgress report) {
             const auto progress = model_progress(id, report);
             models::emit_artifact_download_progress(events, std::move(report));
             // The pages take "complete" as the end: it is sent once, after the runtime step.
             if (progress.stage != kCompleteStage) {
                 emit_ocr_download_progress(events, progress);
             }
         }});
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    log::info(kLogTarget, "Downloaded OCR model '{}' from {} to {}", id, entry.hf_repo_id,
              display_path(*install));
    if (entry.backend != OcrBackendKind::TessdataPack) {
        // A running runtime loaded the previous copy of the model.
        ocr_runtime::stop_ocr_runtime();
    }
    emit_ocr_download_progress(events, {.catalog_id = id,
                                        .stage = std::string(kCompleteStage),
                                        .downloaded = snapshot->downloaded_bytes,
                                        .total = snapshot->total_bytes,
                                        .file_index = snapshot->file_count,
                                        .file_count = snapshot->file_count});
    const auto settings = settings::read_copy(host.settings());
    const auto& selected = settings::field::screen_context_ocr_neural_model_id(*settings);
    if (selected && *selected == id) {
        (void)refresh_active_ocr_model(host, *settings);
    }
    return describe_ocr_model(host, entry, selected);
}

}  // namespace

std::expected<OcrModelDescriptor, std::string> run_ocr_model_download(
    OcrModelsHost& host, std::string_view catalog_id, std::optional<std::string> token) {
    const auto entry = find_ocr_catalog_entry(catalog_id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    auto accepted = AcceptedDownload::accept(catalog_id);
    if (!accepted) {
        return std::unexpected("'" + std::string(catalog_id) + "' is already downloading.");
    }
    auto result = download_accepted(host, **entry, *accepted, std::move(token));
    accepted.reset();
    if (!result) {
        emit_ocr_download_progress(
            host.events(),
            {.catalog_id = std::string(catalog_id), .stage = "failed", .error = result.error()});
    }
    return result;
}

std::vector<std::string> list_active_ocr_downloads() {
    auto& downloads = active_downloads();
    const std::lock_guard lock(downloads.mutex);
    return {downloads.ids.begin(), downloads.ids.end()};
}

}  // namespace wim_dax::screen_context::ocr_models
