/*
 * Brings a catalogue model to the installed state and reports each phase as an event. The public
 * entry starts a command thread, whose job looks the model up, registers the id, waits for the
 * shared download lock and then installs by model family. Stable Audio 3 gets its runtime and then
 * runs its installer; the others get the bundled speech runtime, the generation script and a
 * Hugging Face snapshot. Cancellation is a shared flag tested between steps and passed into the
 * long ones that accept it. The descriptor is looked up afresh at the end, so the answer reflects
 * what is on disk and in the settings.
 */
#include "story_studio/creative_audio/creative_audio_model_download.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/hf_snapshot.h"
#include "models/speech_services.h"
#include "settings/settings_copy.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "story_studio/creative_audio/stable_audio3_runtime.h"
#include "tts/packs/tts_archives.h"
#include "tts/runtime_location.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;
using Descriptor = std::expected<CreativeAudioModelDescriptor, std::string>;

constexpr threads::CommandFamily kCreativeAudioFamily{
    "Failed to start creative audio command thread: {}",
    "Failed to start creative audio command runtime: {}",
    "Creative audio command thread stopped before returning data."};

// The download job tells a cancellation from a failure by searching the error text for
// "cancelled", so the wording of this message decides which final phase is sent.
std::expected<void, std::string> cancelled() {
    return std::unexpected(std::string(models::kDownloadCancelled));
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The error_code overload does not throw on a file system error; a path that cannot be examined
// counts as missing.
bool file_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Each of the two message parameters must hold one {}: `resolve_failure` receives the resolver's
// error and `missing` the resolved path. They arrive as parameters, not constants, hence
// fmt::runtime.
std::expected<fs::path, std::string> existing_resource(std::string_view relative,
                                                       std::string_view resolve_failure,
                                                       std::string_view missing) {
    const auto path = core::resolve_resource_path(relative);
    if (!path) {
        return std::unexpected(fmt::format(fmt::runtime(resolve_failure), path.error()));
    }
    if (!file_exists(*path)) {
        return std::unexpected(fmt::format(fmt::runtime(missing), path->string()));
    }
    return path;
}

std::expected<void, std::string> install_generate_script() {
    const auto runtime = hf_creative_runtime_dir();
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    const auto scripts = *runtime / "scripts";
    std::error_code error;
    fs::create_directories(scripts, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create HF creative runtime script dir '{}': {}",
                        scripts.string(), error.message()));
    }
    const auto source = existing_resource(kHfGenerateScriptResource,
                                          "Failed to resolve HF creative runtime script: {}",
                                          "HF creative runtime script is missing: {}");
    if (!source) {
        return std::unexpected(source.error());
    }
    const auto target = scripts / "hf_text_to_audio_generate.py";
    // Overwriting on every preparation keeps the installed script equal to the bundled one, even
    // when the speech runtime was unpacked long ago. The installed name differs from the
    // resource's name.
    fs::copy_file(*source, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to install HF creative runtime script '{}': {}",
                                           target.string(), error.message()));
    }
    make_executable(target);
    return {};
}

// A root folder without a Python interpreter counts as not unpacked, so a half-filled folder leads
// to a new extraction. The root is tested first because the second call dereferences it.
bool speech_runtime_unpacked() {
    const auto root = models::find_extracted_root_dir(tts::speech_runtime_dir());
    return root && tts::runtime_python_path(*root);
}

// Each snapshot report goes out as the artifact event, then as this download's phase.
models::ProgressCallback forward_progress(platform::EventSink& events, std::string model_id,
                                          std::string phase) {
    return [&events, model_id = std::move(model_id),
            phase = std::move(phase)](models::ArtifactDownloadProgress record) {
        // Both values are copied before the record is moved into the first event; reading them
        // afterwards would see a moved-from object. The sink is captured by reference and must
        // outlive the callback.
        const double percentage = record.percentage;
        const auto error = record.error;
        models::emit_artifact_download_progress(events, std::move(record));
        emit_creative_audio_download_progress(events, model_id, phase, percentage, error);
    };
}

// Installs a model of the Hugging Face family: runtime first, weights second. `model_id` must be
// one that hf_creative_spec knows, since the spec is used directly.
Descriptor install_hf_model(const CreativeAudioServices& services, const std::string& model_id,
                            const models::CancelFlag& cancel) {
    const auto* spec = hf_creative_spec(model_id);
    // The flag may have been raised while this download waited for the shared lock; testing it
    // first ends a cancelled one before any work.
    if (models::is_cancelled(cancel)) {
        return std::unexpected(cancelled().error());
    }
    emit_creative_audio_download_progress(services.events, model_id, "installing-runtime");
    if (auto prepared = prepare_hf_creative_runtime(cancel); !prepared) {
        return std::unexpected(prepared.error());
    }
    if (models::is_cancelled(cancel)) {
        return std::unexpected(cancelled().error());
    }
    const auto folder = hf_creative_model_path(model_id);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // With the required files already on disk, preparing the runtime was all that was left, so the
    // snapshot is skipped.
    if (model_files_present(*folder, spec->required_files)) {
        return find_creative_audio_model(*settings::read_copy(services.settings), model_id);
    }
    emit_creative_audio_download_progress(services.events, model_id, "downloading-weights");
    // The filter lambda keeps its own copy of the pattern list, so it does not depend on this
    // local variable.
    const auto excluded = spec->exclusion_patterns;
    auto snapshot = models::download_hugging_face_snapshot({
        .domain = "creative_audio",
        .artifact_id = model_id,
        .repo_id = std::string(spec->repo_id),
        .staging_dir = hf_weights_staging_dir(*folder, model_id, spec->repo_id),
        .install_dir = *folder,
        .token = services.hugging_face_token(),
        .cancel_flag = cancel,
        .file_filter =
            [excluded](std::string_view file) { return hf_snapshot_file_allowed(excluded, file); },
        .progress = forward_progress(services.events, model_id, "downloading-weights"),
        .requires_access = false,
        .resume_staging = true,
    });
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    // A finished snapshot does not prove a usable model: a required file may be absent from the
    // repository or dropped by the filter. The same test decides above whether to download at all.
    if (!model_files_present(*folder, spec->required_files)) {
        return std::unexpected(
            fmt::format("{} model download completed, but required files are missing.", model_id));
    }
    return find_creative_audio_model(*settings::read_copy(services.settings), model_id);
}

Descriptor install_creative_audio_model(const CreativeAudioServices& services,
                                        const std::string& model_id,
                                        const models::CancelFlag& cancel) {
    if (!is_stable_audio3_model(model_id)) {
        return install_hf_model(services, model_id, cancel);
    }
    if (models::is_cancelled(cancel)) {
        return std::unexpected(cancelled().error());
    }
    // The runtime must come before the installer step, which is run only once this has succeeded.
    if (auto runtime = ensure_stable_audio3_runtime(services, model_id, cancel); !runtime) {
        return std::unexpected(runtime.error());
    }
    if (models::is_cancelled(cancel)) {
        return std::unexpected(cancelled().error());
    }
    emit_creative_audio_download_progress(services.events, model_id, "downloading-weights");
    // Any Stable Audio 3 id other than the effects one is installed as the music variant.
    const auto mode = model_id == kStableAudio3SfxId ? StorySoundMode::Sfx : StorySoundMode::Music;
    if (auto installed = run_stable_audio3_installer(services, mode, cancel); !installed) {
        return std::unexpected(installed.error());
    }
    return find_creative_audio_model(*settings::read_copy(services.settings), model_id);
}

// A Stable Audio 3 entry whose runtime lost its environment or script is no dead end: the
// download goes on and repairs it.
bool already_installed(const CreativeAudioModelDescriptor& model) {
    if (!model.installed) {
        return false;
    }
    if (!is_stable_audio3_model(model.id)) {
        return true;
    }
    // If the runtime folder cannot be resolved the answer is false, so the download goes on and
    // can report the reason.
    const auto runtime = creative_audio_runtime_dir();
    return runtime && stable_audio3_runtime_complete(*runtime);
}

}  // namespace

Descriptor run_creative_audio_model_download(const CreativeAudioServices& services,
                                             const std::string& model_id) {
    // The job borrows `services` by reference, which relies on this call waiting for the thread;
    // `model_id` is copied into it.
    return threads::run_on_command_thread<CreativeAudioModelDescriptor>(
        services.start_thread, std::string(kDownloadThreadName), kCreativeAudioFamily,
        [&services, model_id] {
            return perform_creative_audio_model_download(services, model_id);
        });
}

// The id is registered before the lock is taken, so a second request for the same model is refused
// at once, while a request for another model shows "preparing" and queues. Every outcome after
// registration passes the single unregister call before its final event.
Descriptor perform_creative_audio_model_download(const CreativeAudioServices& services,
                                                 const std::string& model_id) {
    const auto model = find_creative_audio_model(*settings::read_copy(services.settings), model_id);
    // An unknown id returns its lookup error and a complete model its descriptor; neither
    // registers anything nor sends an event.
    if (!model || already_installed(*model)) {
        return model;
    }
    const auto cancel = register_creative_audio_download(model_id);
    if (!cancel) {
        return std::unexpected(fmt::format("{} is already downloading.", model->label));
    }
    emit_creative_audio_download_progress(services.events, model_id, "preparing", 0.0);
    std::unique_lock permit(creative_audio_download_lock());
    auto installed = install_creative_audio_model(services, model_id, *cancel);
    // Unregistering before the final event means a listener that reacts by asking for the active
    // ids no longer finds this one, and a retry is not refused.
    unregister_creative_audio_download(model_id);
    if (!installed) {
        // Case does not matter: "Download Cancelled" gives the phase "cancelled", while "HTTP 404"
        // gives "failed". The error text is sent in both cases.
        const bool was_cancelled = lower(installed.error()).contains("cancelled");
        emit_creative_audio_download_progress(services.events, model_id,
                                              was_cancelled ? "cancelled" : "failed", std::nullopt,
                                              installed.error());
        return installed;
    }
    emit_creative_audio_download_progress(services.events, model_id, "complete", 100.0);
    // The descriptor in `installed` was made while the id was still registered, so it is looked up
    // once more.
    return find_creative_audio_model(*settings::read_copy(services.settings), model_id);
}

// Usable before any Hugging Face model, and cheap to repeat: the archive is unpacked only if no
// interpreter is found, while the script is copied each time.
std::expected<void, std::string> prepare_hf_creative_runtime(const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    const auto speech_dir = tts::speech_runtime_dir();
    if (!speech_runtime_unpacked()) {
        const auto archive = existing_resource(kSpeechRuntimeArchive,
                                               "Failed to resolve bundled PyTorch runtime: {}",
                                               "Bundled PyTorch runtime archive is missing: {}");
        if (!archive) {
            return std::unexpected(archive.error());
        }
        if (auto extracted = tts::extract_tts_archive(*archive, speech_dir); !extracted) {
            return extracted;
        }
    }
    // Looked up again because the extraction above may just have created the folder. Root and
    // interpreter are tested separately to give distinct messages.
    const auto root = models::find_extracted_root_dir(speech_dir);
    if (!root) {
        return std::unexpected(
            std::string("Bundled PyTorch runtime extraction produced no files."));
    }
    if (!tts::runtime_python_path(*root)) {
        return std::unexpected(fmt::format(
            "Bundled PyTorch runtime is missing a Python interpreter under {}.", root->string()));
    }
    // The extraction takes no cancel flag, so a cancellation raised during it is first noticed
    // here.
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    return install_generate_script();
}

bool hf_snapshot_file_allowed(const std::vector<std::string_view>& excluded,
                              std::string_view file) {
    return std::ranges::none_of(excluded, [&](std::string_view pattern) {
        if (pattern.size() > 2 && pattern.starts_with("**/")) {
            const auto rest = pattern.substr(3);
            return file == rest || file.ends_with(std::string("/") + std::string(rest));
        }
        return file == pattern;
    });
}

// The name depends only on the model and the repository, so a later attempt finds the same folder
// and can resume what an earlier one left. A repository id such as "owner/name" contains a slash,
// hence the cleaning into one path component.
fs::path hf_weights_staging_dir(const fs::path& model_dir, std::string_view model_id,
                                std::string_view repo_id) {
    return model_dir.parent_path() /
           (".staging-" + models::sanitize_path_component(fmt::format("{}-{}", model_id, repo_id)));
}

}  // namespace wim_dax::story_studio::creative_audio
