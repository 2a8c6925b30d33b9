#include "commands/speech_analysis/speech_analysis_downloads.h"

namespace wim_dax::commands::speech_analysis {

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
