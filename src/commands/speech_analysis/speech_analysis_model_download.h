#pragma once

// Fetching one speech-analysis model from the Hugging Face hub: every file into the staging
// folder (kept across failures, so the next attempt resumes), the folder moved into place whole
// once nothing is missing, then the Python environment the model runs in.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/speech_analysis/speech_analysis_downloads.h"
#include "models/stt_model_services.h"
#include "platform/bridge/event_sink.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::commands::speech_analysis {

// Builds or reuses one runtime environment; its error is the download's reply.
using RuntimeInstaller = std::function<std::expected<void, std::string>(platform::EventSink*)>;

struct SpeechAnalysisRuntimeInstallers {
    RuntimeInstaller gemma_audio;
    RuntimeInstaller speech_analysis;
    RuntimeInstaller mlx_audio;
};

// The real environments of the Gemma audio server, the analysis process and mlx-audio.
SpeechAnalysisRuntimeInstallers default_speech_analysis_runtime_installers();

struct SpeechAnalysisDownloadContext {
    platform::EventSink* events = nullptr;
    // Tells shared models and resolves the token for every request.
    const models::SttModelServices& stt_models;
    SpeechAnalysisDownloads& downloads;
    // The installers run on its blocking pool; on the calling thread without one.
    tasks::TaskRuntime* runtime = nullptr;
    const SpeechAnalysisRuntimeInstallers& installers;
};

// "Downloaded {label} but the required model files are still incomplete: missing {names}."
std::string incomplete_model_files_message(std::string_view label,
                                           const std::vector<std::string>& names);

// A repository path for the hub's address: each segment percent-encoded outside the unreserved
// characters, the slashes kept.
std::string escape_spaces_in_repo_path(std::string_view path);

// The whole download of one catalogue id; the reply is the refreshed entry.
std::expected<nlohmann::ordered_json, std::string> run_speech_analysis_model_download(
    const SpeechAnalysisDownloadContext& context, const std::string& model_id);

}  // namespace wim_dax::commands::speech_analysis
