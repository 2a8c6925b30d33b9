#pragma once

// One speech analysis of a recording: the samples handed to a one-shot Python process running
// the analysis script, and its one JSON answer read back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/storage_paths.h"
#include "history/speech_analysis_services.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"

namespace wim_dax::speech_analysis {

struct SpeakerTurn {
    std::string speaker_id;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::optional<float> confidence;
    std::string source_model_id;
};

struct SpeechAnalysisRunResult {
    std::string text;
    std::vector<history::TimedSegment> segments;
    std::vector<SpeakerTurn> speaker_turns;
    std::optional<history::EmotionResult> emotion;
};

using ModelRootLookup = std::function<std::expected<std::filesystem::path, std::string>()>;

struct SpeechAnalysisRunServices {
    platform::EventSink* events = nullptr;    // set-up progress of the runtime; may be absent
    secrets::SecretStore* secrets = nullptr;  // where the Hugging Face token may be; may be absent
    // The two model roots the script reads, resolved before the recording is written.
    ModelRootLookup speech_analysis_models_dir = core::speech_analysis_models_dir;
    ModelRootLookup stt_models_dir = core::stt_models_dir;
};

// The script this build carries.
extern const std::string_view kSpeechAnalysisSidecarScript;

// The script's standard output read as its answer: one JSON document, `ok` deciding.
std::expected<SpeechAnalysisRunResult, std::string> read_speech_analysis_output(
    std::string_view output);

// Runs the script on 16 kHz mono samples with the three model ids. Blocking, with no time
// limit; the temporary recording is private to this user and gone when the call returns.
std::expected<SpeechAnalysisRunResult, std::string> run_speech_analysis_sidecar(
    const SpeechAnalysisRunServices& services, std::span<const float> samples,
    const std::string& asr_model_id, const std::string& diarization_model_id,
    const std::string& emotion_model_id);

// One labelled segment per merged turn (neighbours of one speaker merged), each with its share
// of the transcript's words by the turn's length.
std::vector<history::SpeakerLabeledSegment> speaker_segments_from_turns(
    std::span<const SpeakerTurn> turns, std::string_view text);

}  // namespace wim_dax::speech_analysis
