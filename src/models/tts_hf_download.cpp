/*
 * Downloads a speech model repository into its install folder through the shared snapshot download
 * and reports progress as events. The background entry checks the id and runs the blocking
 * download on a detached thread; the blocking one can also be called directly. Each progress
 * record goes out twice, as the general artifact event and as the speech download's own. The
 * cancel flag is registered under the domain and repository id for as long as the blocking
 * download runs.
 */
#include "models/tts_hf_download.h"

#include <fmt/core.h>

#include "models/hf_snapshot.h"
#include "models/sidecar/hugging_face_token.h"
#include "models/speech_services.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::models {
namespace {

std::string invalid_repo_id(const std::string& repo_id) {
    return fmt::format("Invalid HF repo id '{}'", repo_id);
}

void emit_failure(platform::EventSink& events, const std::string& repo_id,
                  const std::string& error) {
    // Fields not named here stay empty and reach the pages as null, so a failure record carries no
    // file or byte counts.
    emit_tts_hf_download_progress(events, {.repo_id = repo_id, .stage = "failed", .error = error});
}

// Removes the registration however the download ends.
class RegistrationGuard {
public:
    explicit RegistrationGuard(std::string repo_id) : repo_id_(std::move(repo_id)) {}
    RegistrationGuard(const RegistrationGuard&) = delete;
    RegistrationGuard& operator=(const RegistrationGuard&) = delete;
    ~RegistrationGuard() { unregister_artifact_download(kTtsDownloadDomain, repo_id_); }

private:
    // A copy of its own, since the destructor needs the id to remove the same entry that was
    // registered.
    std::string repo_id_;
};

}  // namespace

void emit_tts_hf_download_progress(platform::EventSink& events,
                                   const TtsHfDownloadProgress& record) {
    nlohmann::ordered_json payload;
    payload["repo_id"] = record.repo_id;
    payload["stage"] = record.stage;
    payload["file"] = json_or_null(record.file);
    payload["file_index"] = json_or_null(record.file_index);
    payload["file_count"] = json_or_null(record.file_count);
    payload["downloaded_bytes"] = json_or_null(record.downloaded_bytes);
    payload["total_bytes"] = json_or_null(record.total_bytes);
    payload["error"] = json_or_null(record.error);
    emit_ordered(events, "tts-hf-download-progress", payload);
}

std::expected<std::filesystem::path, std::string> download_tts_hf_repo(
    const ModelServices& services, const std::string& repo_id) {
    // Only the slash between owner and name is checked: "voice-model" is refused,
    // "owner/voice-model" goes on.
    if (repo_id.find('/') == std::string::npos) {
        return std::unexpected(invalid_repo_id(repo_id));
    }
    const auto install_dir = tts_hf_model_dir(repo_id);
    if (!install_dir) {
        return std::unexpected(std::string("Failed to resolve TTS HF install directory."));
    }
    // Staged beside the install folder, under the same parent. The repository id contains a slash,
    // so it is sanitized to serve as a single folder name. The name depends on nothing but the id,
    // which lets a later attempt find the same folder and resume from it.
    const auto staging_dir =
        install_dir->parent_path() / (".staging-" + sanitize_path_component(repo_id));
    auto cancel_flag = register_artifact_download(kTtsDownloadDomain, repo_id);
    // Declared right after the registration so that every later return, and an exception too,
    // removes it again.
    RegistrationGuard registration(repo_id);
    auto token = sidecar::resolve_hugging_face_token(services.secrets.get());
    platform::EventSink& events = *services.events;
    auto result = download_hugging_face_snapshot({
        .domain = std::string(kTtsDownloadDomain),
        .artifact_id = repo_id,
        .repo_id = repo_id,
        .staging_dir = staging_dir,
        .install_dir = *install_dir,
        .token = token ? std::optional(token->token) : std::nullopt,
        .cancel_flag = std::move(cancel_flag),
        .progress =
            [&events, repo_id](ArtifactDownloadProgress record) {
                // Built before the record is moved into the general event; the fields are copied
                // here because the moved record can no longer be relied on afterwards. The
                // record's phase becomes the stage of the speech event.
                const TtsHfDownloadProgress forwarded{.repo_id = repo_id,
                                                      .stage = record.phase,
                                                      .file = record.file,
                                                      .file_index = record.file_index,
                                                      .file_count = record.file_count,
                                                      .downloaded_bytes = record.downloaded_bytes,
                                                      .total_bytes = record.total_bytes,
                                                      .error = record.error};
                emit_artifact_download_progress(events, std::move(record));
                emit_tts_hf_download_progress(events, forwarded);
            },
        .requires_access = false,
        .resume_staging = true,
    });
    if (!result) {
        emit_failure(events, repo_id, result.error());
        return std::unexpected(result.error());
    }
    return *install_dir;
}

std::expected<void, std::string> download_tts_hf_model(const ModelServices& services,
                                                       const std::string& repo_id) {
    // Checked here as well as in the download itself, so that a malformed id is answered to the
    // caller directly instead of only after a thread has started.
    if (repo_id.find('/') == std::string::npos) {
        return std::unexpected(invalid_repo_id(repo_id));
    }
    // Detached: it holds the model services, shared pointers, by copy.
    auto started = threads::spawn_detached({.name = "tts-hf-download"}, [services, repo_id] {
        if (auto installed = download_tts_hf_repo(services, repo_id); !installed) {
            log::warn("models", "Downloading the speech model {} failed: {}", repo_id,
                      installed.error());
            emit_failure(*services.events, repo_id, installed.error());
        }
    });
    // Covers only a thread that could not be started; an empty success says that the download
    // began, not that it finished.
    if (!started) {
        return std::unexpected(
            fmt::format("Failed to start the speech model download: {}", started.error()));
    }
    return {};
}

nlohmann::ordered_json tts_download_status_json(const TtsDownloadApiResponse& response) {
    nlohmann::ordered_json object;
    object["status"] = response.status;
    object["path"] = json_or_null(response.path);
    return object;
}

}  // namespace wim_dax::models
