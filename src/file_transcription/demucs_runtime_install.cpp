/*
 * Brings the Demucs runtime files and model weights on disk to a complete state, fetching only
 * what fails its check. A run first looks whether everything is in place, then needs the pinned
 * digests, then claims the process-wide running flag, and only then emits progress. The binary,
 * the metallib and the weights follow in that order, with a cancel check around each. Download
 * records are relabelled on their way to the event sink, so that a listener sees one setup and not
 * several downloads. The closing event is sent while the claim is still held.
 */
#include "file_transcription/demucs_runtime_install.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "file_transcription/demucs_separation.h"
#include "models/artifact_download.h"
#include "models/download_progress.h"
#include "models/hf_snapshot.h"
#include "models/service_endpoints.h"
#include "models/sidecar/hugging_face_token.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

// This pair keys the registration, its removal and the progress records. The uses must agree, or a
// run would be left registered under a key that nothing removes.
constexpr std::string_view kDomain = "audio_cleanup";
constexpr std::string_view kArtifactId = "demucs";
constexpr std::string_view kRuntimeRepository = "Tavrolin/wim-dax-models";
constexpr std::string_view kRuntimeFolder = "audio-cleanup/demucs-mlx-swift-runtime/linux-x64";
constexpr std::string_view kModelRepository = "mlx-community/demucs-mlx-fp16";
// The snapshot filter lets through exactly these names. The later presence check asks for the last
// two only, so a folder without README.md still counts as complete.
constexpr std::string_view kModelFiles[] = {"README.md", "htdemucs.safetensors",
                                            "htdemucs_config.json"};

struct SetupState {
    std::mutex mutex;
    bool running = false;
};

SetupState& setup_state() {
    // A function-local static is built once, on first use and safely across threads, so every
    // caller in the process shares one flag and one mutex.
    static SetupState state;
    return state;
}

void finish_demucs_setup() {
    // The registration goes before the flag is cleared. While running is still true claim_setup
    // registers nothing, so this call cannot remove a newer run's entry; in the reverse order a
    // new run could register in between and lose it.
    models::unregister_artifact_download(kDomain, kArtifactId);
    auto& state = setup_state();
    const std::lock_guard lock(state.mutex);
    state.running = false;
}

// Owns a registered run: however the run ends, the flag and the registration go.
class SetupRun {
public:
    explicit SetupRun(models::CancelFlag cancel) : cancel_(std::move(cancel)) {}
    ~SetupRun() { finish_demucs_setup(); }
    // A copy would have its own destructor and end the same run twice, freeing the claim while the
    // first object still relies on it.
    SetupRun(const SetupRun&) = delete;
    SetupRun& operator=(const SetupRun&) = delete;

    const models::CancelFlag& cancel() const { return cancel_; }

private:
    models::CancelFlag cancel_;
};

// The flag is tested and set, and the run registered, under one lock.
std::optional<models::CancelFlag> claim_setup() {
    auto& state = setup_state();
    const std::lock_guard lock(state.mutex);
    if (state.running) {
        return std::nullopt;
    }
    state.running = true;
    return models::register_artifact_download(kDomain, kArtifactId);
}

void emit(platform::EventSink& events, std::string_view phase, std::uint64_t downloaded,
          std::uint64_t total, std::optional<std::string> error = std::nullopt) {
    models::emit_artifact_download_progress(
        events,
        models::make_download_progress(kDomain, kArtifactId, phase, std::nullopt, std::nullopt,
                                       std::nullopt, downloaded, total, std::move(error)));
}

// The download's record passed on with only its phase replaced.
void pass_on(platform::EventSink& events, models::ArtifactDownloadProgress record,
             std::string_view phase) {
    record.domain = kDomain;
    record.artifact_id = kArtifactId;
    record.phase = phase;
    models::emit_artifact_download_progress(events, std::move(record));
}

// Maps the phases of the snapshot download to those of the whole setup. "complete" becomes
// "installing-model", because only prepare_demucs_runtime may announce the end, after its last
// check. A phase not listed here passes through unchanged.
std::string model_phase(const std::string& phase) {
    if (phase == "preparing") {
        return "preparing-model";
    }
    if (phase == "downloading" || phase == "recovering") {
        return "downloading-model";
    }
    if (phase == "installing" || phase == "complete") {
        return "installing-model";
    }
    return phase;
}

// The address follows the main branch, whose content can change, so it is the pinned digest that
// decides which build is accepted. After an update there, the download fails its check until the
// digests are changed to match.
std::string runtime_file_url(std::string_view name) {
    return fmt::format("{}/{}/resolve/main/{}", models::hugging_face_base_url(), kRuntimeRepository,
                       models::encode_url_path(fmt::format("{}/{}", kRuntimeFolder, name)));
}

std::expected<void, std::string> mark_demucs_binary_executable(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to inspect {}: {}", path.string(), error.message()));
    }
    // The bits are added to those already set, so nothing the file grants is taken away: 0600
    // becomes 0755, and 0664 becomes 0775.
    fs::permissions(path, status.permissions() | static_cast<fs::perms>(0755),
                    fs::perm_options::replace, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to mark {} executable: {}", path.string(), error.message()));
    }
    return {};
}

// What the steps of one run share. It only borrows the event sink, so it must not outlive the call
// that was given the sink.
struct Run {
    platform::EventSink& events;
    std::optional<std::string> token;
    models::CancelFlag cancel;
};

// Only the binary needs execute bits, as demucs_runtime_binary refuses it without one. The
// metallib is ready once its digest matches.
std::expected<void, std::string> installed_file_ready(const fs::path& target,
                                                      std::string_view name) {
    return name == kDemucsBinaryName ? mark_demucs_binary_executable(target)
                                     : std::expected<void, std::string>();
}

std::expected<void, std::string> install_demucs_runtime_file(const Run& run, std::string_view name,
                                                             const std::string& digest) {
    const auto cleanup_dir = core::audio_cleanup_models_dir();
    if (!cleanup_dir) {
        return std::unexpected("Failed to resolve audio cleanup model dir: " + cleanup_dir.error());
    }
    const fs::path runtime_dir = *cleanup_dir / "runtime";
    std::error_code error;
    fs::create_directories(runtime_dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Demucs runtime dir '{}': {}",
                                           runtime_dir.string(), error.message()));
    }
    const fs::path target = runtime_dir / name;
    // A file with the right digest is kept and not downloaded again, but still goes through
    // installed_file_ready. A good binary that has merely lost its execute bits is thus repaired
    // in place. A digest that cannot be computed ends the step instead of counting as a mismatch.
    if (fs::is_regular_file(target, error)) {
        const auto matched = file_sha256_matches(target, digest);
        if (!matched) {
            return std::unexpected(matched.error());
        }
        if (*matched) {
            return installed_file_ready(target, name);
        }
    }
    // Reached with a wrong digest or with something other than a regular file. symlink_status
    // looks at the entry itself, so a dangling link is found and removed as well. A folder goes
    // only if it is empty; otherwise the removal error ends the step.
    if (fs::exists(fs::symlink_status(target, error))) {
        fs::remove(target, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear invalid Demucs runtime file '{}': {}", target.string(),
                            error.message()));
        }
    }
    const fs::path downloads = *cleanup_dir / "downloads";
    fs::create_directories(downloads, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Demucs download dir '{}': {}",
                                           downloads.string(), error.message()));
    }
    auto downloaded = models::download_artifact(
        {.domain = std::string(kDomain),
         .artifact_id = std::string(kArtifactId),
         .url = runtime_file_url(name),
         .partial_path = downloads / (std::string(name) + ".partial"),
         .destination = target,
         .expected_sha256 = digest,
         .token = run.token,
         .cancel_flag = run.cancel,
         .progress = [&events = run.events](models::ArtifactDownloadProgress record) {
             // The phase has to be read before the record is moved into pass_on. "complete" here
             // means one file has arrived, so it is shown as "installing-runtime" and not as the
             // end of the setup.
             const bool complete = record.phase == "complete";
             pass_on(events, std::move(record),
                     complete ? "installing-runtime" : "downloading-runtime");
         }});
    if (!downloaded) {
        return std::unexpected(std::move(downloaded.error()));
    }
    // The file is hashed again at its final place, so the step succeeds on what is actually on
    // disk there and not on the download's word alone.
    const auto matched = file_sha256_matches(target, digest);
    if (!matched) {
        return std::unexpected(matched.error());
    }
    if (!*matched) {
        return std::unexpected(fmt::format(
            "Demucs runtime file '{}' failed checksum validation after download.", name));
    }
    return installed_file_ready(target, name);
}

std::expected<void, std::string> install_model(const Run& run) {
    const auto model_dir = demucs_model_dir();
    if (!model_dir) {
        return std::unexpected(std::string("Failed to resolve Demucs weights dir."));
    }
    // With both weight files present the step does nothing, so a run that only repairs the runtime
    // leaves the model folder alone.
    if (demucs_model_files_present(*model_dir)) {
        return {};
    }
    auto downloaded = models::download_hugging_face_snapshot(
        {.domain = std::string(kDomain),
         .artifact_id = std::string(kArtifactId),
         .repo_id = std::string(kModelRepository),
         .staging_dir = model_dir->parent_path() / ".staging-demucs-mlx-fp16",
         .install_dir = *model_dir,
         .token = run.token,
         .cancel_flag = run.cancel,
         .file_filter =
             [](std::string_view file) {
                 return std::ranges::find(kModelFiles, file) != std::end(kModelFiles);
             },
         .progress =
             [&events = run.events](models::ArtifactDownloadProgress record) {
                 const std::string phase = model_phase(record.phase);
                 pass_on(events, std::move(record), phase);
             }});
    if (!downloaded) {
        return std::unexpected(std::move(downloaded.error()));
    }
    // A finished download is not enough: the filter simply skips names it does not know, so a
    // repository lacking one of the weight files would otherwise pass unnoticed.
    if (!demucs_model_files_present(*model_dir)) {
        return std::unexpected(std::string(
            "Demucs model download completed, but required HTDemucs weights are missing."));
    }
    return {};
}

std::expected<void, std::string> still_wanted(const models::CancelFlag& cancel) {
    return models::download_cancelled_error(cancel);
}

// Steps 4 to 10 of a run: each ends the run with its error.
std::expected<void, std::string> install_everything(const Run& run, const DemucsDigests& digests) {
    if (auto wanted = still_wanted(run.cancel); !wanted) {
        return wanted;
    }
    if (auto installed = install_demucs_runtime_file(run, kDemucsBinaryName, digests.runtime);
        !installed) {
        return installed;
    }
    if (auto wanted = still_wanted(run.cancel); !wanted) {
        return wanted;
    }
    if (auto installed = install_demucs_runtime_file(run, kDemucsMetallibName, digests.metallib);
        !installed) {
        return installed;
    }
    if (auto wanted = still_wanted(run.cancel); !wanted) {
        return wanted;
    }
    if (auto installed = install_model(run); !installed) {
        return installed;
    }
    // A cancel that arrives during the last step is still honoured: the run ends as cancelled,
    // though the files already installed stay and are found by the next run.
    return still_wanted(run.cancel);
}

// Each call hashes both runtime files through demucs_runtime_binary, so it reads them in full and
// is not a cheap test to repeat.
bool everything_installed() {
    const auto model_dir = demucs_model_dir();
    return demucs_runtime_binary() && model_dir && demucs_model_files_present(*model_dir);
}

}  // namespace

DemucsRuntimeStatus demucs_runtime_status() {
    const auto model_dir = demucs_model_dir();
    return {.runtime_installed = demucs_runtime_binary().has_value(),
            .model_installed = model_dir && demucs_model_files_present(*model_dir)};
}

std::expected<DemucsRuntimeStatus, std::string> prepare_demucs_runtime(
    platform::EventSink& events, secrets::SecretStore* secrets) {
    // A complete installation answers at once, with no claim and no events. This return and the
    // next two errors come before the first emit, so a listener hears nothing of them and the
    // caller must use the returned value.
    if (everything_installed()) {
        return demucs_runtime_status();
    }
    // The runtime is a program this app runs: only a build of known digests is fetched.
    const auto digests = demucs_pinned_digests();
    if (!digests) {
        return std::unexpected(std::string(kNoVerifiedDemucsRuntime));
    }
    auto cancel = claim_setup();
    if (!cancel) {
        return std::unexpected(std::string("Demucs setup is already running."));
    }
    // From here on every return goes through the destructor, which frees the claim. It must stay a
    // named object: an unnamed temporary would be destroyed at the end of this statement and let a
    // second setup start.
    const SetupRun setup(std::move(*cancel));
    emit(events, "preparing", 0, 100);
    const auto token = models::sidecar::resolve_hugging_face_token(secrets);
    const Run run{.events = events,
                  .token = token ? std::optional<std::string>(token->token) : std::nullopt,
                  .cancel = setup.cancel()};
    if (auto installed = install_everything(run, *digests); !installed) {
        // Cancelling is told apart from failure by the error text alone, so the steps must hand
        // that text up unchanged. The caller gets the same error in both cases.
        const bool cancelled = installed.error() == models::kDownloadCancelled;
        emit(events, cancelled ? "cancelled" : "failed", 0, 0, installed.error());
        return std::unexpected(installed.error());
    }
    // The steps are checked as a whole before "complete" is sent, through the same lookups that a
    // separation uses to find its binary and model.
    if (!everything_installed()) {
        constexpr std::string_view kIncomplete =
            "Demucs setup finished, but the runtime or model files are incomplete.";
        emit(events, "failed", 0, 0, std::string(kIncomplete));
        return std::unexpected(std::string(kIncomplete));
    }
    emit(events, "complete", 100, 100);
    return demucs_runtime_status();
}

}  // namespace wim_dax::file_transcription
