#pragma once

// The running speech-analysis downloads: which ids run, the cancel flag each one reads, and
// the progress event both the download and its cancel publish.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/active_downloads.h"
#include "models/download_progress.h"
#include "models/stt_model_services.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::commands::speech_analysis {

// Both registries of the running downloads: the listed ids and their cancel flags.
using SpeechAnalysisDownloads = models::ActiveDownloads;

struct SpeechAnalysisDownloadProgress {
    std::string_view model_id;
    std::string_view phase;
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::optional<std::string> file;
    std::optional<std::size_t> file_index;
    std::optional<std::size_t> file_count;
    std::optional<std::string> error;
};

// The artifact record of the "speech_analysis" domain, then `speech-analysis-download-progress`;
// a failed publication is dropped.
void emit_speech_analysis_download_progress(platform::EventSink& events,
                                            const SpeechAnalysisDownloadProgress& progress);

// `model-download-progress` for a model shared with dictation, so its transfer also moves in the
// speech-recognition list; the percentage is not clamped. Nothing for any other model.
void emit_sidecar_model_download_progress(platform::EventSink& events,
                                          const models::SttModelServices& stt_models,
                                          std::string_view model_id, std::uint64_t downloaded,
                                          std::uint64_t total);

}  // namespace wim_dax::commands::speech_analysis
