#pragma once

// The speech-analysis sidecar run as one Python process per recording: the samples as a
// temporary WAV file, the script's command line, and its one JSON answer.

#include <filesystem>
#include <memory>

#include "file_transcription/speech_analysis.h"
#include "stt/sidecar.h"

namespace wim_dax::file_transcription {

class SidecarSpeechAnalysis final : public SpeechAnalysis {
public:
    // The script lies in "speech-analysis-runtime" below `data_dir` unless
    // WIM_DAX_SPEECH_ANALYSIS_SIDECAR names it; the interpreter is
    // WIM_DAX_SPEECH_ANALYSIS_PYTHON, else the speech-analysis environment.
    SidecarSpeechAnalysis(std::shared_ptr<stt::SidecarManager> sidecar,
                          std::filesystem::path data_dir)
        : sidecar_(std::move(sidecar)), data_dir_(std::move(data_dir)) {}

    std::expected<SpeechAnalysisAnswer, std::string> run(
        std::span<const float> samples, const std::string& asr_model_id,
        const std::string& diarization_model_id, const std::string& emotion_model_id) override;

private:
    std::expected<std::filesystem::path, std::string> interpreter() const;
    std::expected<std::filesystem::path, std::string> script() const;

    std::shared_ptr<stt::SidecarManager> sidecar_;
    std::filesystem::path data_dir_;
};

// The script's standard output read as its answer.
std::expected<SpeechAnalysisAnswer, std::string> read_speech_analysis_output(
    std::string_view output);

}  // namespace wim_dax::file_transcription
