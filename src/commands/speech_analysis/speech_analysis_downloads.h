#pragma once

// The running speech-analysis downloads: which ids run, the cancel flag each one reads, and
// the progress event both the download and its cancel publish.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::commands::speech_analysis {

class SpeechAnalysisDownloads {
public:
    // Registers the id with a fresh flag; none when that id is running already.
    std::optional<models::CancelFlag> begin(std::string_view model_id);
    // Removes the id from both registries.
    void end(std::string_view model_id);
    // The running ids in ascending order.
    std::vector<std::string> active() const;
    // The flag of a running download; null when none runs.
    models::CancelFlag cancel_flag(std::string_view model_id) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> active_;
    std::map<std::string, models::CancelFlag, std::less<>> flags_;
};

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

}  // namespace wim_dax::commands::speech_analysis
