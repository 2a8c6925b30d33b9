#pragma once

// The blocking half of a file transcription: samples from the file, recognition by the
// dictation engine or the sidecar, the diarization turns and the emotion result.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_transcription/models_in_use.h"
#include "file_transcription/speech_analysis.h"
#include "history/speech_analysis_services.h"
#include "platform/file_access/file_source.h"
#include "settings/settings_copy.h"
#include "stt/transcription_manager.h"

namespace wim_dax::file_transcription {

struct FileTranscriptionJob {
    file_access::FileSource path;
    std::string asr_model_id;
    std::string diarization_model_id;
    std::string emotion_model_id;
    bool dictation_asr = false;
    bool speakers_wanted = false;
    bool emotion_wanted = false;
    std::string timestamp_asr_model_id;
    // None: the WAV reader; otherwise the ffmpeg program that decodes the file.
    std::optional<std::string> ffmpeg;
    settings::SettingsCopy settings;
    std::shared_ptr<stt::TranscriptionManager> manager;
    std::shared_ptr<SpeechAnalysis> speech_analysis;
    ModelsInUseGuard models_in_use{{}};
};

struct FileTranscriptionJobResult {
    std::string text;
    std::vector<history::TimedSegment> segments;
    std::vector<history::SpeakerLabeledSegment> speaker_turns;
    std::uint64_t duration_ms = 0;
    std::optional<history::EmotionResult> emotion;
};

std::expected<FileTranscriptionJobResult, std::string> run_file_transcription_job(
    FileTranscriptionJob& job);

}  // namespace wim_dax::file_transcription
