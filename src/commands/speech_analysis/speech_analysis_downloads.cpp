/*
 * Turns a download's counters into the events the pages listen to. One progress record is
 * published twice, first as the shared artifact record and then as the speech-analysis event,
 * while a model shared with dictation can get a further event with a percentage. Nothing is
 * remembered between calls, so the caller passes full running counts each time, not increments.
 */
#include "commands/speech_analysis/speech_analysis_downloads.h"

#include "models/model_manager.h"

namespace wim_dax::commands::speech_analysis {

void emit_speech_analysis_download_progress(platform::EventSink& events,
                                            const SpeechAnalysisDownloadProgress& progress) {
    models::emit_artifact_download_progress(
        events, models::make_download_progress("speech_analysis", progress.model_id, progress.phase,
                                               progress.file, progress.file_index,
                                               progress.file_count, progress.downloaded_bytes,
                                               progress.total_bytes, progress.error));
    // The eight keys are listed for each event, whatever the progress holds, so a reader can rely
    // on the same shape in every phase.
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

void emit_sidecar_model_download_progress(platform::EventSink& events,
                                          const models::SttModelServices& stt_models,
                                          std::string_view model_id, std::uint64_t downloaded,
                                          std::uint64_t total) {
    if (!stt_models.is_sidecar_model(model_id)) {
        return;
    }
    // A total of 0 gives 0 percent instead of a division by zero. With 50 of 200 bytes the result
    // is 25.0.
    const double percentage =
        total == 0 ? 0.0 : static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
    models::emit_ordered(events, "model-download-progress",
                         models::serialize_model_download_progress(
                             {std::string(model_id), downloaded, total, percentage}));
}

}  // namespace wim_dax::commands::speech_analysis
