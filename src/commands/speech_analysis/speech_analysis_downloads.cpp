#include "commands/speech_analysis/speech_analysis_downloads.h"

namespace wim_dax::commands::speech_analysis {

std::optional<models::CancelFlag> SpeechAnalysisDownloads::begin(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (!active_.emplace(model_id).second) {
        return std::nullopt;
    }
    auto flag = models::make_cancel_flag();
    flags_.insert_or_assign(std::string(model_id), flag);
    return flag;
}

void SpeechAnalysisDownloads::end(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (const auto found = active_.find(model_id); found != active_.end()) {
        active_.erase(found);
    }
    if (const auto found = flags_.find(model_id); found != flags_.end()) {
        flags_.erase(found);
    }
}

std::vector<std::string> SpeechAnalysisDownloads::active() const {
    std::lock_guard lock(mutex_);
    return {active_.begin(), active_.end()};
}

models::CancelFlag SpeechAnalysisDownloads::cancel_flag(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    const auto found = flags_.find(model_id);
    return found == flags_.end() ? nullptr : found->second;
}

void emit_speech_analysis_download_progress(platform::EventSink& events,
                                            const SpeechAnalysisDownloadProgress& progress) {
    models::emit_artifact_download_progress(
        events, models::make_download_progress("speech_analysis", progress.model_id, progress.phase,
                                               progress.file, progress.file_index,
                                               progress.file_count, progress.downloaded_bytes,
                                               progress.total_bytes, progress.error));
    models::emit_ordered(events, "speech-analysis-download-progress",
                         {{"model_id", progress.model_id},
                          {"phase", progress.phase},
                          {"downloaded_bytes", progress.downloaded_bytes},
                          {"total_bytes", progress.total_bytes},
                          {"file", models::json_or_null(progress.file)},
                          {"file_index", models::json_or_null(progress.file_index)},
                          {"file_count", models::json_or_null(progress.file_count)},
                          {"error", models::json_or_null(progress.error)}});
}

}  // namespace wim_dax::commands::speech_analysis
