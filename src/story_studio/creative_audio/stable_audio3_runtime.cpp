/*
 * Reports how far the Stable Audio 3 runtime is ready, installs its archive and runs its installer
 * for one sound mode. A preparation goes through three steps in order: the runtime files are put
 * in place, install.sh is run from them, and the status is read afresh from disk. No readiness is
 * remembered between calls, so each answer reflects the files found at that moment. Installing the
 * archive and running the installer both hold a lock on the runtime folder, one after the other
 * and never nested.
 */
#include "story_studio/creative_audio/stable_audio3_runtime.h"

#include <chrono>
#include <cstdlib>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "models/path_lock.h"
#include "models/program_output.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "story_studio/creative_audio/creative_audio_runtime_archive.h"
#include "story_studio/creative_audio/supervised_child.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;

// Time between two checks for the installer's exit; a raised cancel flag is noticed sooner,
// because the wait between checks watches it.
constexpr auto kInstallerPoll = std::chrono::milliseconds(250);

// The error_code overload keeps a failed lookup, such as an unreadable parent folder, from
// throwing; the path then counts as absent.
bool file_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Sfx and Ambience share one set of weights, so preparing either readies both. Song and
// Composition have none and give nullopt, which callers turn into kUnsupportedMode.
std::optional<std::string_view> installer_argument(StorySoundMode mode) {
    switch (mode) {
        case StorySoundMode::Sfx:
        case StorySoundMode::Ambience:
            return "sm-sfx";
        case StorySoundMode::Music:
            return "sm-music";
        case StorySoundMode::Song:
        case StorySoundMode::Composition:
            break;
    }
    return std::nullopt;
}

constexpr std::string_view kUnsupportedMode = "Stable Audio 3 does not support this Studio mode.";

// The caller must hold the lock on `runtime` and have found it incomplete under that lock, since
// this replaces the folder without looking at what is there.
Result install_runtime_locked(const CreativeAudioServices& services, const std::string& model_id,
                              const models::CancelFlag& cancel, const fs::path& runtime) {
    const auto pinned = stable_audio3_runtime_sha256();
    // Without a digest to compare with, the install is refused before any progress event or
    // download.
    if (pinned.empty()) {
        return std::unexpected(
            std::string("No verified Stable Audio 3 runtime is configured for this system."));
    }
    emit_creative_audio_download_progress(services.events, model_id, "downloading-runtime", 0.0);
    auto installed = install_creative_audio_runtime_archive(
        services.events, {.model_id = model_id,
                          .repo_id = std::string(kStableAudio3RuntimeRepo),
                          .archive_name = std::string(kStableAudio3RuntimeArchive),
                          .checksum_name = std::string(kStableAudio3RuntimeChecksum),
                          .runtime_dir = runtime,
                          .verified_sha256 = pinned,
                          .token = services.hugging_face_token(),
                          .cancel = cancel});
    if (!installed) {
        return installed;
    }
    // A successful unpack only shows that the archive was sound, not that it held the expected
    // files, so the same test that decides whether to install is repeated on the result.
    if (!stable_audio3_runtime_complete(runtime)) {
        return std::unexpected(
            std::string("Stable Audio 3 runtime download completed, but the runtime entrypoint or "
                        "Python environment is missing."));
    }
    // install.sh is later started directly as a program rather than through a shell, so it needs
    // its execute permission.
    make_executable(runtime / "install.sh");
    make_executable(runtime / "sa3");
    return {};
}

}  // namespace

// The write result is dereferenced unchecked, so a status must hold only values that can be
// written; stable_audio3_status passes the path through lossy_utf8 for this.
nlohmann::ordered_json to_json(const StableAudio3Status& status) {
    return *bindings::write_json_value(status);
}

// The environment is read on each call. A variable that is set but empty still wins over the
// build's value, and installation is then refused.
std::string stable_audio3_runtime_sha256() {
    if (const char* value = std::getenv("WIM_DAX_SA3_RUNTIME_SHA256"); value != nullptr) {
        return value;
    }
    return WIM_DAX_SA3_RUNTIME_SHA256;
}

bool stable_audio3_runtime_complete(const fs::path& runtime_dir) {
    return file_exists(runtime_dir / ".venv/bin/python") &&
           file_exists(runtime_dir / "scripts/sa3_mlx.py") &&
           file_exists(runtime_dir / "install.sh");
}

// An absent runtime is a normal answer with `installed` false and a message; the error is kept for
// a runtime folder that cannot be resolved.
std::expected<StableAudio3Status, std::string> stable_audio3_status() {
    const auto runtime = resolve_stable_audio3_runtime_dir();
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    StableAudio3Status status{.runtime_path = models::lossy_utf8(runtime->string())};
    // install.sh is not looked at here, unlike in stable_audio3_runtime_complete, so a folder
    // lacking only that file reads as installed while ensure_stable_audio3_runtime would still
    // install it again.
    status.installed =
        file_exists(*runtime / ".venv/bin/python") && file_exists(*runtime / "scripts/sa3_mlx.py");
    if (!status.installed) {
        status.message =
            "Stable Audio 3 MLX runtime is not installed. Prepare it from Sound Design before "
            "generating sounds.";
        // The ready flags keep their false defaults, and the weights are not looked up without a
        // runtime.
        return status;
    }
    const bool sfx = stable_audio3_weights_ready(*runtime, StorySoundMode::Sfx);
    const bool music = stable_audio3_weights_ready(*runtime, StorySoundMode::Music);
    status.sfx_ready = sfx;
    // Ambience is generated from the same weights as sound effects, so one check answers for both.
    status.ambience_ready = sfx;
    status.music_ready = music;
    status.message = sfx && music
                         ? "Stable Audio 3 is ready for SFX, ambience, and music generation."
                         : "Stable Audio 3 runtime is installed. Prepare the selected sound mode "
                           "to download its weights.";
    return status;
}

std::expected<void, std::string> ensure_stable_audio3_runtime(const CreativeAudioServices& services,
                                                              const std::string& model_id,
                                                              const models::CancelFlag& cancel) {
    const auto runtime = resolve_stable_audio3_runtime_dir();
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    if (stable_audio3_runtime_complete(*runtime)) {
        return {};
    }
    // Preparations and downloads share the archive, staging folders and the old runtime.
    const models::PathLock lock(*runtime);
    // Another thread may have finished the install while this one waited for the lock; without
    // this second look the archive would be fetched and swapped in again. The first look spares a
    // complete runtime the wait.
    if (stable_audio3_runtime_complete(*runtime)) {
        return {};
    }
    return install_runtime_locked(services, model_id, cancel, *runtime);
}

std::expected<void, std::string> run_stable_audio3_installer(const CreativeAudioServices& services,
                                                             StorySoundMode mode,
                                                             const models::CancelFlag& cancel) {
    const auto runtime = resolve_stable_audio3_runtime_dir();
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    const auto argument = installer_argument(mode);
    if (!argument) {
        return std::unexpected(std::string(kUnsupportedMode));
    }
    // Stays empty without a token, and the installer then runs with just the inherited
    // environment. With one, the same value goes out under both names.
    std::vector<std::pair<std::string, std::string>> environment;
    if (const auto token = services.hugging_face_token()) {
        environment = {{"HF_TOKEN", *token}, {"HUGGINGFACE_HUB_TOKEN", *token}};
    }
    // Keeps an archive install from replacing the folder while install.sh is running inside it.
    // ensure_stable_audio3_runtime has released its own lock by the time a preparation gets here.
    const models::PathLock lock(*runtime);
    return run_supervised_child({.name = "Stable Audio 3 installer",
                                 .program = *runtime / "install.sh",
                                 .arguments = {"-y", "--download", std::string(*argument)},
                                 .working_dir = *runtime,
                                 .environment = std::move(environment),
                                 .poll_interval = kInstallerPoll,
                                 .cancel = cancel,
                                 .cancelled_message = std::string(models::kDownloadCancelled)});
}

std::expected<StableAudio3Status, std::string> prepare_stable_audio3(
    const CreativeAudioServices& services, StorySoundMode mode) {
    // Checked first so that an unsupported mode fails at once instead of after a whole runtime
    // download.
    if (!installer_argument(mode)) {
        return std::unexpected(std::string(kUnsupportedMode));
    }
    // A flag of its own that nothing else reaches: a preparation cannot be cancelled.
    const auto cancel = models::make_cancel_flag();
    // Progress events of the runtime download carry the music model's id whatever `mode` is, so a
    // listener cannot tell the mode from them.
    if (auto runtime =
            ensure_stable_audio3_runtime(services, std::string(kStableAudio3MusicId), cancel);
        !runtime) {
        return std::unexpected(runtime.error());
    }
    if (auto installed = run_stable_audio3_installer(services, mode, cancel); !installed) {
        return std::unexpected(installed.error());
    }
    // Read again from disk, so the flags show what the installer actually left behind.
    return stable_audio3_status();
}

}  // namespace wim_dax::story_studio::creative_audio
