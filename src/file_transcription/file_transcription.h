#pragma once

// One media file to text with timed segments, optional speaker segments and an emotion
// result: decoding and recognition run as one job on the blocking pool; script conversion,
// the dictionary and the speaker labels follow on the caller's thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "correction_tracker/correction_store.h"
#include "file_transcription/speech_analysis.h"
#include "history/history_manager.h"
#include "history/speech_analysis_services.h"
#include "platform/file_access/file_source.h"
#include "platform/tasks/task_runtime.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "stt/transcription_manager.h"

namespace wim_dax::file_transcription {

// What a file transcription reaches of the application.
struct FileTranscriptionServices {
    std::shared_ptr<settings::SettingsService> settings;  // required
    // The dictation instance; none when it is not managed.
    std::shared_ptr<stt::TranscriptionManager> main;
    // The file-transcription instance; may be absent.
    std::shared_ptr<stt::TranscriptionManager> files;
    // None: the job runs on the calling thread.
    std::shared_ptr<tasks::TaskRuntime> runtime;
    // None: a transcription that needs the sidecar fails.
    std::shared_ptr<SpeechAnalysis> speech_analysis;
    // Chooses the timestamp model; none: "current_dictation_engine".
    std::shared_ptr<const history::HistoryManager> history;
};

struct FileTranscriptionRequest {
    file_access::FileSource path;  // a checked file is read through its descriptor
    std::string asr_model_id;
    std::string diarization_model_id;
    std::string emotion_model_id;
    // Recognises with these settings, on the file-transcription instance.
    std::shared_ptr<const settings::AppSettings> settings_snapshot;
};

using FileTranscriptionResult = std::expected<history::TranscriptionFileResult, std::string>;

// Why the file cannot be transcribed, where that shows before any work: a file decoded as WAV
// (by its name, as the transcription chooses) whose header cannot be read. None otherwise.
std::optional<std::string> unreadable_audio_file(const file_access::FileSource& path);

FileTranscriptionResult transcribe_audio_file(const FileTranscriptionServices& services,
                                              const correction_tracker::CorrectionStore& store,
                                              const FileTranscriptionRequest& request);

// Without a settings snapshot.
FileTranscriptionResult run_file_transcription(const FileTranscriptionServices& services,
                                               const correction_tracker::CorrectionStore& store,
                                               const file_access::FileSource& path,
                                               const std::string& asr_model_id,
                                               const std::string& diarization_model_id,
                                               const std::string& emotion_model_id);

// External engines share the dictation instance; in-process ones use the file instance when
// there is one. None when the dictation instance is not managed.
std::shared_ptr<stt::TranscriptionManager> resolve_file_transcription_manager(
    const FileTranscriptionServices& services);

}  // namespace wim_dax::file_transcription
