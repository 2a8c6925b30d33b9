#pragma once

// The speech-analysis commands of the pages: the catalogue, one entry, the selection and the
// model files. Each body runs on a fresh detached thread with a 64 MiB stack named after its
// command, since the refresh probes the disk and the runtimes and a download runs for long.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/speech_analysis/speech_analysis_downloads.h"
#include "commands/speech_analysis/speech_analysis_model_download.h"
#include "history/history_manager.h"
#include "models/stt_model_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/threads/command_thread.h"

namespace wim_dax::commands::speech_analysis {

inline constexpr threads::CommandFamily kSpeechAnalysisCommandFamily = {
    "Failed to start speech-analysis command thread: {}",
    "Failed to start speech-analysis command runtime: {}",
    "Speech-analysis command thread stopped before returning data."};

struct SpeechAnalysisCommandServices {
    // Its settings, events and catalogue hold the selection; required.
    std::shared_ptr<const history::HistoryManager> history;
    // Removes the folders of models shared with dictation; required.
    std::shared_ptr<const models::SttModelServices> stt_models;
    // The running downloads; required.
    std::shared_ptr<SpeechAnalysisDownloads> downloads;
    // A download's runtime step runs on its blocking pool; may be null.
    std::shared_ptr<tasks::TaskRuntime> runtime;
    SpeechAnalysisRuntimeInstallers installers = default_speech_analysis_runtime_installers();
    // Detached threads: a body holds these services by shared pointer and its reply by copy.
    threads::ThreadStarter start_thread = threads::spawn_detached;
};

// `models` (every entry refreshed against the disk, in catalogue order), then `selection`.
nlohmann::ordered_json load_speech_analysis_catalog(const history::HistoryManager& history);

// The refreshed entry, or null for an id the catalogue does not hold exactly.
nlohmann::ordered_json speech_analysis_model_json(std::string_view model_id);

// The selection with unknown ids repaired, as the pages read it.
nlohmann::ordered_json speech_analysis_selection_json(const history::HistoryManager& history);

// Stores three catalogue ids and announces the settings; the first unknown id, in the order
// ASR, diarization, emotion, is refused and nothing is stored.
std::expected<nlohmann::ordered_json, std::string> set_speech_analysis_selection(
    const history::HistoryManager& history, const std::string& asr_model_id,
    const std::string& diarization_model_id, const std::string& emotion_model_id);

std::expected<void, std::string> register_speech_analysis_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const SpeechAnalysisCommandServices> services);

}  // namespace wim_dax::commands::speech_analysis
