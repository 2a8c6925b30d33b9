#pragma once

// The one owner of the recognition-model catalogue: which models exist, which are on disk,
// which are being downloaded, and the start-up repair of the selected model.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/builtin_speech_asset.h"
#include "models/download_progress.h"
#include "models/model_catalog.h"
#include "models/model_info.h"
#include "models/pinned_hub_source.h"
#include "models/stt_model_services.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::models {

class ModelFileMaker;

// Ordered by id bytes, so listings come in a fixed order.
using Catalogue = std::map<std::string, ModelInfo, std::less<>>;

struct ModelManagerOptions {
    settings::SettingsService* settings = nullptr;  // required
    platform::EventSink* events = nullptr;          // required
    // Default: the built-in sidecar table and token sources, without a secret store.
    std::shared_ptr<SttModelServices> stt_services;
    // Whether the system speech recogniser can run; default: it cannot.
    std::function<bool()> apple_speech_available;
    // Default: the digests the program was built with.
    std::optional<ArchiveDigests> digests;
    // Decides the recommended Whisper size; default: this computer's memory.
    std::optional<std::uint64_t> total_memory_bytes;
    // The folder that holds "resources/"; default: WIM_DAX_RESOURCE_DIR, else the executable's.
    std::optional<std::filesystem::path> resource_dir;
    // Makes the files of the Whisper rows fetched as OpenAI's checkpoints; default: none, and
    // those rows' downloads fail with a sentence.
    std::shared_ptr<const ModelFileMaker> model_file_maker;
};

class ModelManager {
public:
    static std::expected<std::shared_ptr<ModelManager>, std::string> create(
        ModelManagerOptions options);

    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    const std::filesystem::path& models_dir() const { return models_dir_; }
    platform::EventSink& events() const { return *options_.events; }

    std::optional<ModelInfo> get_model_info(std::string_view model_id) const;
    // Refreshes the download state first.
    std::vector<ModelInfo> get_available_models();

    void clear_downloading(std::string_view model_id);
    void remove_cancel_flag(std::string_view model_id);
    void remove_extracting_mark(std::string_view model_id);

    void update_download_status();

    // Whether the system speech recogniser can run, asked afresh.
    bool apple_speech_available() const;

    // Ready and able to run on this computer: what an automatic choice may take.
    bool can_run(const ModelInfo& model) const;

    // The ready models of the user's that the user chose the built-in recogniser over; none
    // while it is not the user's own choice. Kept beside the models, as it must outlive the run.
    std::optional<std::set<std::string, std::less<>>> builtin_recogniser_choice();
    // Chosen: remembers the models ready now, which the choice holds against.
    void record_builtin_recogniser_choice(bool chosen);

    // While nothing is selected, or the built-in recogniser by an automatic choice or chosen
    // before a model of the user's came, makes such a model the selection; answers its id.
    std::optional<std::string> prefer_user_model();

    // Removes the model's files (found where resolve_model_path finds them), updates the
    // catalogue and emits `model-deleted`.
    std::expected<void, std::string> delete_model(std::string_view model_id);

    // Drops the custom models found on a drive and adds those of `external_stt` (none: the drive
    // is gone), tagged external.
    std::expected<void, std::string> rescan_external_custom_models(
        const std::optional<std::filesystem::path>& external_stt);

    // Adds the Whisper files of `folder` that the catalogue does not know.
    static std::expected<void, std::string> discover_custom_models(
        const std::filesystem::path& folder, Catalogue& catalogue, ModelStorageLocation location);

    // A cancelled download is a success; its partial file stays for the next call. A model that
    // cannot run here, or whose address this build does not know, is refused with the reason.
    std::expected<void, std::string> download_model(std::string_view model_id);

    // Raises the download's cancel flag (when one runs), marks the entry not downloading and
    // refreshes the state.
    void request_cancel(std::string_view model_id);

    // When neither place holds the built-in recogniser's speech asset, makes it into the user's
    // own place (from the base row's file when that is there, else from the hub) with the
    // built-in row's progress events; a failure is logged and shown as the built-in rows'
    // description until the next start. Runs on the caller's thread; a call while one runs
    // returns at once.
    void provision_speech_asset();

private:
    struct CancelFlags {
        std::mutex mutex;
        std::map<std::string, CancelFlag, std::less<>> flags;
    };
    struct ExtractingMarks {
        std::mutex mutex;
        std::set<std::string, std::less<>> ids;
    };
    class DownloadGuard;

    ModelManager(ModelManagerOptions options, std::filesystem::path models_dir,
                 Catalogue catalogue);

    void migrate_shipped_whisper_file();
    void repair_selection();
    std::optional<std::string> pick_automatic_selection(
        bool builtin_allowed, const std::function<bool(const ModelInfo&)>& wanted = {});
    std::vector<ModelInfo> catalogue_copy() const;
    std::vector<std::string> ready_user_models();
    std::set<std::string, std::less<>> models_older_than(const std::filesystem::path& mark);
    void store_automatic_selection(const std::string& id);

    void refresh_entry(ModelInfo& model, const std::set<std::string, std::less<>>& active);
    bool is_extracting(std::string_view model_id);

    CancelFlag register_download(std::string_view model_id);
    void emit(std::string_view event, const nlohmann::json& payload);
    std::expected<void, std::string> download_over_http(const ModelInfo& model);
    std::expected<void, std::string> download_pinned(const ModelInfo& model,
                                                     const PinnedHubSource& source);
    std::expected<void, std::string> download_snapshot(const ModelInfo& model,
                                                       const std::string& repo_id);
    std::expected<void, std::string> extract_archive(const ModelInfo& model,
                                                     const std::filesystem::path& partial_path,
                                                     const std::filesystem::path& model_path,
                                                     DownloadGuard& guard);
    void mark_downloaded(std::string_view model_id);
    SpeechAssetPlaces asset_places() const;
    void show_speech_asset_failure(const std::string& sentence);

    ModelManagerOptions options_;
    std::filesystem::path models_dir_;

    mutable std::mutex catalogue_mutex_;
    Catalogue catalogue_;
    std::shared_ptr<CancelFlags> cancel_flags_ = std::make_shared<CancelFlags>();
    std::shared_ptr<ExtractingMarks> extracting_ = std::make_shared<ExtractingMarks>();
    std::atomic<bool> provisioning_speech_asset_ = false;
};

// "Model not found: {}".
std::string model_not_found_error(std::string_view model_id);
// "Invalid model path: {}".
std::string invalid_model_path_error(const std::filesystem::path& path);

// The first character upper-cased, the rest unchanged.
std::string capitalize_first_letter(std::string_view word);

// Copies a file or folder tree unless the destination exists; the first error ends it.
std::expected<void, std::string> copy_tree_if_missing(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);

struct ModelDownloadProgress {
    std::string model_id;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    double percentage = 0.0;
};
nlohmann::ordered_json serialize_model_download_progress(const ModelDownloadProgress& progress);

// Every record of a file-by-file download as both progress events.
ProgressCallback forward_model_progress(platform::EventSink& events, std::string model_id);

}  // namespace wim_dax::models
