#include "file_transcription/speech_analysis_sidecar.h"

#include <cstdlib>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_writer.h"
#include "platform/process/program_run.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "speech_analysis/speech_analysis_venv.h"

namespace wim_dax::file_transcription {

using process::ProgramRun;
using process::run_to_end;
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> utf8_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

// Absent and null read as the empty value.
template <typename T>
T optional_field(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? T{} : found->get<T>();
}

std::vector<history::TimedSegment> segments_of(const json& output) {
    std::vector<history::TimedSegment> segments;
    for (const auto& s : optional_field<json>(output, "segments")) {
        segments.push_back({.text = s.at("text").get<std::string>(),
                            .start_ms = s.at("start_ms").get<std::uint64_t>(),
                            .end_ms = s.at("end_ms").get<std::uint64_t>()});
    }
    return segments;
}

std::vector<history::SpeakerLabeledSegment> turns_of(const json& output) {
    std::vector<history::SpeakerLabeledSegment> turns;
    for (const auto& t : optional_field<json>(output, "speaker_turns")) {
        (void)t.at("source_model_id").get<std::string>();
        const auto confidence = t.find("confidence");
        turns.push_back({.speaker_id = t.at("speaker_id").get<std::string>(),
                         .start_ms = t.at("start_ms").get<std::uint64_t>(),
                         .end_ms = t.at("end_ms").get<std::uint64_t>(),
                         .confidence = confidence == t.end() || confidence->is_null()
                                           ? std::nullopt
                                           : std::optional<float>(confidence->get<float>())});
    }
    return turns;
}

std::optional<history::EmotionResult> emotion_of(const json& output) {
    const auto emotion = output.find("emotion");
    if (emotion == output.end() || emotion->is_null()) {
        return std::nullopt;
    }
    history::EmotionResult result{.source_model_id = emotion->at("source_model_id"),
                                  .top_label = emotion->at("top_label"),
                                  .top_score = emotion->at("top_score").get<float>()};
    for (const auto& score : emotion->at("scores")) {
        result.scores.push_back(
            {.label = score.at("label"), .score = score.at("score").get<float>()});
    }
    return result;
}

}  // namespace

std::expected<SpeechAnalysisAnswer, std::string> read_speech_analysis_output(
    std::string_view output) {
    try {
        const json parsed = json::parse(output);
        if (!parsed.at("ok").get<bool>()) {
            const auto error = optional_field<std::string>(parsed, "error");
            return std::unexpected(error.empty() ? "Speech-analysis sidecar returned ok=false"
                                                 : error);
        }
        return SpeechAnalysisAnswer{.text = optional_field<std::string>(parsed, "text"),
                                    .segments = segments_of(parsed),
                                    .speaker_turns = turns_of(parsed),
                                    .emotion = emotion_of(parsed)};
    } catch (const json::exception& error) {
        return std::unexpected(
            fmt::format("Invalid speech-analysis sidecar JSON: {}", error.what()));
    }
}

std::expected<fs::path, std::string> SidecarSpeechAnalysis::interpreter() const {
    if (auto chosen = utf8_variable("WIM_DAX_SPEECH_ANALYSIS_PYTHON")) {
        return fs::path(*chosen);
    }
    if (!sidecar_) {
        return std::unexpected(std::string("SidecarManager not available"));
    }
    return speech_analysis::ensure_speech_analysis_venv();
}

// The script is not carried by this build: it must be in place already or be named.
std::expected<fs::path, std::string> SidecarSpeechAnalysis::script() const {
    const fs::path path =
        utf8_variable("WIM_DAX_SPEECH_ANALYSIS_SIDECAR")
            .value_or(
                (data_dir_ / "speech-analysis-runtime" / "speech_analysis_sidecar.py").string());
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::unexpected(
            fmt::format("Speech-analysis sidecar not found at {}", path.string()));
    }
    return path;
}

std::expected<SpeechAnalysisAnswer, std::string> SidecarSpeechAnalysis::run(
    std::span<const float> samples, const std::string& asr_model_id,
    const std::string& diarization_model_id, const std::string& emotion_model_id) {
    auto python = interpreter();
    if (!python) {
        return std::unexpected(python.error());
    }
    auto script_path = script();
    if (!script_path) {
        return std::unexpected(script_path.error());
    }
    const fs::path audio = fs::temp_directory_path() /
                           fmt::format("wim-dax-speech-analysis-{}.wav", random::uuid_v4());
    if (auto written = audio_toolkit::write_wav_file(audio, samples, 16000); !written) {
        return std::unexpected(written.error());
    }
    auto run =
        run_to_end({python->string(), script_path->string(), "--audio", audio.string(),
                    "--asr-model", asr_model_id, "--diarization-model", diarization_model_id,
                    "--emotion-model", emotion_model_id},
                   {{"PYTORCH_ENABLE_MPS_FALLBACK", "1"}, {"TOKENIZERS_PARALLELISM", "false"}});
    std::error_code ignored;
    fs::remove(audio, ignored);
    if (!run) {
        return std::unexpected(
            fmt::format("Failed to run speech-analysis sidecar: {}", run.error()));
    }
    if (run->exit_code != 0) {
        std::string detail(text::trim_ascii(text::utf8_lossy(run->standard_error)));
        if (detail.empty()) {
            detail = text::trim_ascii(text::utf8_lossy(run->standard_output));
        }
        return std::unexpected(
            fmt::format("Speech-analysis sidecar failed for ASR '{}' and diarization '{}': {}",
                        asr_model_id, diarization_model_id, detail));
    }
    return read_speech_analysis_output(run->standard_output);
}

}  // namespace wim_dax::file_transcription
