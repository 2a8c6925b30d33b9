/*
 * Runs the speech-analysis Python script on a recording and turns its output into text, timed
 * segments, speaker turns and an emotion result. run_speech_analysis_sidecar chooses an
 * interpreter from the model ids, puts the script in place, resolves the model folders, writes the
 * samples to a temporary WAV, runs the script to its end and passes its standard output to
 * read_speech_analysis_output. The recording is written last of the preparations and removed
 * straight after the run. speaker_segments_from_turns is a separate step that shares a transcript
 * out over speaker turns and touches neither disk nor process.
 */
#include "speech_analysis/speech_analysis_run.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_writer.h"
#include "core/storage/storage_paths.h"
#include "models/sidecar/hugging_face_token.h"
#include "platform/kv_store/file_write.h"
#include "platform/posix/private_temp.h"
#include "platform/process/program_run.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// A variable set to an empty string counts as set; one that is not valid UTF-8 counts as unset.
std::optional<std::string> utf8_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Absent and null read as the empty value.
template <typename T>
T optional_field(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? T{} : found->get<T>();
}

std::vector<history::TimedSegment> segments_of(const json& output) {
    std::vector<history::TimedSegment> segments;
    // A missing or null list reads as a null JSON value, over which the loop makes no pass. An
    // entry that is present must have all three keys, since at() throws otherwise and
    // read_speech_analysis_output turns that into an error.
    for (const auto& s : optional_field<json>(output, "segments")) {
        segments.push_back({.text = s.at("text").get<std::string>(),
                            .start_ms = s.at("start_ms").get<std::uint64_t>(),
                            .end_ms = s.at("end_ms").get<std::uint64_t>()});
    }
    return segments;
}

std::vector<SpeakerTurn> turns_of(const json& output) {
    std::vector<SpeakerTurn> turns;
    for (const auto& t : optional_field<json>(output, "speaker_turns")) {
        // The one key of a turn that may be missing or null, hence find here and at() for the
        // others.
        const auto confidence = t.find("confidence");
        turns.push_back({.speaker_id = t.at("speaker_id").get<std::string>(),
                         .start_ms = t.at("start_ms").get<std::uint64_t>(),
                         .end_ms = t.at("end_ms").get<std::uint64_t>(),
                         .confidence = confidence == t.end() || confidence->is_null()
                                           ? std::nullopt
                                           : std::optional<float>(confidence->get<float>()),
                         .source_model_id = t.at("source_model_id").get<std::string>()});
    }
    return turns;
}

// No emotion block is a normal outcome and gives nullopt. A block that is there must be complete,
// or the whole output is rejected.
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

bool is_gemma_audio(std::string_view id) {
    return id == "gemma4-e2b-audio" || id == "gemma4-e4b-audio" || id == "gemma4-e2b-audio-mlx";
}

// Reads the runtime from the static catalogue, so the answer does not depend on whether the model
// is installed. An id the catalogue does not hold gives false.
bool runs_in(std::string_view id, std::initializer_list<SpeechAnalysisRuntime> runtimes) {
    const auto model = find_speech_analysis_model(id);
    return model && std::ranges::find(runtimes, model->runtime) != runtimes.end();
}

// Installs nothing: an environment that is missing or has another marker is an error naming the
// interpreter that was expected.
std::expected<fs::path, std::string> mlx_audio_interpreter() {
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(fmt::format("Failed to resolve app data dir for speech analysis: {}",
                                           data_dir.error()));
    }
    const fs::path python = *data_dir / "mlx-audio-venv" / "bin" / "python";
    if (!mlx_audio_runtime_ready(*data_dir)) {
        return std::unexpected(
            fmt::format("The mlx-audio runtime is not installed at {}.", python.string()));
    }
    return python;
}

// One interpreter serves all the models of a run, so the order of the checks decides between them.
// A Gemma audio ASR model comes first, then an MlxNative ASR or diarization model, then
// PythonSidecar or OnnxCpu for any of the three. For example, an OnnxCpu ASR model paired with an
// MlxNative diarization model runs in mlx-audio-venv. Only when nothing matches do the variable
// and the .venv under the working directory count.
std::expected<fs::path, std::string> interpreter(const SpeechAnalysisRunServices& services,
                                                 const std::string& asr, const std::string& diar,
                                                 const std::string& emotion) {
    using enum SpeechAnalysisRuntime;
    if (is_gemma_audio(asr)) {
        return stt::servers::ensure_gemma_audio_venv();
    }
    if (runs_in(asr, {MlxNative}) || runs_in(diar, {MlxNative})) {
        return mlx_audio_interpreter();
    }
    if (runs_in(asr, {PythonSidecar, OnnxCpu}) || runs_in(diar, {PythonSidecar, OnnxCpu}) ||
        runs_in(emotion, {PythonSidecar, OnnxCpu})) {
        return ensure_speech_analysis_venv(services.events);
    }
    fs::path python;
    if (auto chosen = utf8_variable("WIM_DAX_SPEECH_ANALYSIS_PYTHON")) {
        python = *chosen;
    } else {
        std::error_code error;
        const fs::path here = fs::current_path(error);
        python = (error ? fs::path(".") : here) / ".venv" / "bin" / "python";
    }
    if (!path_exists(python)) {
        return std::unexpected(fmt::format(
            "Speech-analysis Python runtime not found at {}. Wim Dax will normally install the "
            "managed runtime automatically; set WIM_DAX_SPEECH_ANALYSIS_PYTHON only for local "
            "experiments.",
            python.string()));
    }
    return python;
}

bool holds_exactly(const fs::path& path, std::string_view text) {
    std::error_code error;
    // The size is compared first, so a copy of another length is ruled out without reading it.
    if (fs::file_size(path, error) != text.size() || error) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string content(text.size(), '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read leaves the stream in a failed state, so a file that shrank after the size check
    // is not taken for a match.
    return file && content == text;
}

// Written to a sibling and renamed, so that an overlapping run never starts a half-written copy.
std::expected<fs::path, std::string> script() {
    // A script chosen this way is run as it stands, without being compared with the built-in text
    // or overwritten.
    if (auto chosen = utf8_variable("WIM_DAX_SPEECH_ANALYSIS_SIDECAR")) {
        if (!path_exists(*chosen)) {
            return std::unexpected(fmt::format("Speech-analysis sidecar not found at {}", *chosen));
        }
        return fs::path(*chosen);
    }
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(fmt::format("Failed to resolve app data dir for speech analysis: {}",
                                           data_dir.error()));
    }
    const fs::path dir = *data_dir / "speech-analysis-runtime";
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create speech-analysis runtime dir: {}", error.message()));
    }
    const fs::path path = dir / "speech_analysis_sidecar.py";
    // Any difference leads to a rewrite, so edits made to this copy last only until the next run
    // that uses it. A changed script has to be named through the variable above.
    if (holds_exactly(path, kSpeechAnalysisSidecarScript)) {
        return path;
    }
    if (auto written = kv_store::write_file_atomically(path, kSpeechAnalysisSidecarScript);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write speech-analysis sidecar: {}", written.error()));
    }
    return path;
}

// The recording is the user's speech: a new file only this user can read.
void add_resource(process::EnvironmentAdditions& environment, const char* name,
                  std::string_view relative) {
    // A resource that is not there leaves its variable out of the additions and does not stop the
    // run.
    if (auto resource = core::resolve_resource_path(relative); resource && path_exists(*resource)) {
        environment.emplace_back(name, resource->string());
    }
}

std::string failure_detail(const process::ProgramRun& run) {
    std::string detail(text::trim_ascii(text::utf8_lossy(run.standard_error)));
    // Standard output is the fallback for a script that failed without writing anything but white
    // space to standard error.
    if (detail.empty()) {
        detail = text::trim_ascii(text::utf8_lossy(run.standard_output));
    }
    return detail;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // The test subtracts because kMost - b cannot wrap, while a + b could. With a = kMost - 1 and
    // b = 5 the result is kMost.
    return a > kMost - b ? kMost : a + b;
}

// The width of the white-space character at `at`, 0 when there is none: ASCII white space and
// the Unicode spaces beyond it, in UTF-8.
std::size_t space_width(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    }
    static constexpr std::string_view kWide[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
                                                 "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                                 "\xE2\x81\x9F", "\xE3\x80\x80"};
    const auto rest = text.substr(at);
    for (const auto wide : kWide) {
        if (rest.starts_with(wide)) {
            return wide.size();
        }
    }
    // U+2000 to U+200A.
    if (rest.size() >= 3 && rest.starts_with("\xE2\x80") &&
        static_cast<unsigned char>(rest[2]) >= 0x80 &&
        static_cast<unsigned char>(rest[2]) <= 0x8A) {
        return 3;
    }
    return 0;
}

// The words are views into `text`, which must outlive the result. Leading, trailing and repeated
// white space yields no empty words.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const auto width = space_width(text, i); width > 0) {
            i += width;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && space_width(text, i) == 0) {
            // Moving on by single bytes is enough: each wide space begins with a UTF-8 lead byte,
            // which cannot occur inside another character, so no character of valid text is cut.
            ++i;
        }
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::expected<SpeechAnalysisRunResult, std::string> read_speech_analysis_output(
    std::string_view output) {
    // Malformed JSON, missing keys and wrong types all raise types derived from json::exception,
    // so one handler covers them and no partly filled result gets out.
    try {
        const json parsed = json::parse(output);
        // The key must be present. When it is false the script's own error text is passed on, or a
        // fixed sentence if that text is missing, null or empty.
        if (!parsed.at("ok").get<bool>()) {
            const auto error = optional_field<std::string>(parsed, "error");
            return std::unexpected(error.empty() ? "Speech-analysis sidecar returned ok=false"
                                                 : error);
        }
        return SpeechAnalysisRunResult{.text = optional_field<std::string>(parsed, "text"),
                                       .segments = segments_of(parsed),
                                       .speaker_turns = turns_of(parsed),
                                       .emotion = emotion_of(parsed)};
    } catch (const json::exception& error) {
        return std::unexpected(
            fmt::format("Invalid speech-analysis sidecar JSON: {}", error.what()));
    }
}

// The samples are written as 16000 per second with no conversion here, so they must already have
// that rate. Choosing the interpreter comes first and may set up an environment before anything
// else happens.
std::expected<SpeechAnalysisRunResult, std::string> run_speech_analysis_sidecar(
    const SpeechAnalysisRunServices& services, std::span<const float> samples,
    const std::string& asr_model_id, const std::string& diarization_model_id,
    const std::string& emotion_model_id) {
    auto python = interpreter(services, asr_model_id, diarization_model_id, emotion_model_id);
    if (!python) {
        return std::unexpected(python.error());
    }
    auto script_path = script();
    if (!script_path) {
        return std::unexpected(script_path.error());
    }
    // Resolved before the recording is written, so that no failure leaves it behind.
    const auto analysis_root = services.speech_analysis_models_dir();
    if (!analysis_root) {
        return std::unexpected(fmt::format("Failed to resolve speech-analysis model directory: {}",
                                           analysis_root.error()));
    }
    const auto stt_root = services.stt_models_dir();
    if (!stt_root) {
        return std::unexpected(
            fmt::format("Failed to resolve STT model directory: {}", stt_root.error()));
    }
    // A fresh UUID in the name keeps overlapping runs from using one another's recording.
    const fs::path audio = posix::private_temp_dir() /
                           fmt::format("wim-dax-speech-analysis-{}.wav", random::uuid_v4());
    if (auto written = audio_toolkit::write_new_private_wav_file(audio, samples, 16000); !written) {
        std::error_code ignored;
        // A write that fails part of the way may have left some of the speech on disk.
        fs::remove(audio, ignored);
        return std::unexpected(written.error());
    }
    process::EnvironmentAdditions environment{
        {"WIM_DAX_SPEECH_ANALYSIS_MODEL_ROOT", analysis_root->string()},
        {"WIM_DAX_STT_MODEL_ROOT", stt_root->string()},
        {"PYTORCH_ENABLE_MPS_FALLBACK", "1"},
        {"TOKENIZERS_PARALLELISM", "false"}};
    add_resource(environment, "WIM_DAX_TESSALY_BIN", "resources/bin/linux-x64/tessaly");
    add_resource(environment, "WIM_DAX_TESSALY_MODEL_DIR", "resources/models/tessaly");
    // Without a token the run still goes ahead, only with no HF_TOKEN added.
    if (auto token = models::sidecar::resolve_hugging_face_token(services.secrets)) {
        environment.emplace_back("HF_TOKEN", token->token);
    }
    const auto run =
        process::run_to_end({python->string(), script_path->string(), "--audio", audio.string(),
                             "--asr-model", asr_model_id, "--diarization-model",
                             diarization_model_id, "--emotion-model", emotion_model_id},
                            environment);
    std::error_code ignored;
    // Done before the outcome is examined, so that the early returns below do not skip it. An
    // error in removing the file is ignored and does not replace the result of the run.
    fs::remove(audio, ignored);
    if (!run) {
        return std::unexpected(
            fmt::format("Failed to run speech-analysis sidecar: {}", run.error()));
    }
    if (run->exit_code != 0) {
        return std::unexpected(
            fmt::format("Speech-analysis sidecar failed for ASR '{}' and diarization '{}': {}",
                        asr_model_id, diarization_model_id, failure_detail(*run)));
    }
    // An exit code of 0 is not yet success, as the output can still carry ok as false.
    return read_speech_analysis_output(run->standard_output);
}

// Joins neighbouring turns of one speaker, then deals out the words of `text` in proportion to
// duration. Take eight words and turns A 0-1000, A 1000-3000, B 3000-4000. A becomes one segment
// of 3000 ms out of 4000 in total, its boundary is 8 * 3000 / 4000 = 6, and B gets the last two
// words. With no usable turn the result is empty and the text does not appear in it.
std::vector<history::SpeakerLabeledSegment> speaker_segments_from_turns(
    std::span<const SpeakerTurn> turns, std::string_view text) {
    std::vector<history::SpeakerLabeledSegment> merged;
    for (const auto& turn : turns) {
        // A reversed turn has to go, since its unsigned length would wrap round in `weight`. It
        // does not break a run either: A, reversed B, A still becomes one segment.
        if (turn.end_ms < turn.start_ms) {
            continue;
        }
        // Only neighbours in the given order are joined, so A, B, A stays three segments. Taking
        // the minimum and maximum keeps the full span even when the turns are not sorted by time.
        if (!merged.empty() && merged.back().speaker_id == turn.speaker_id) {
            auto& last = merged.back();
            last.start_ms = std::min(last.start_ms, turn.start_ms);
            last.end_ms = std::max(last.end_ms, turn.end_ms);
            // The highest known confidence is kept, and a turn without one changes nothing: 0.6,
            // none, 0.8 gives 0.8.
            if (!last.confidence) {
                last.confidence = turn.confidence;
            } else if (turn.confidence) {
                last.confidence = std::max(*last.confidence, *turn.confidence);
            }
            continue;
        }
        merged.push_back({.speaker_id = turn.speaker_id,
                          .start_ms = turn.start_ms,
                          .end_ms = turn.end_ms,
                          .confidence = turn.confidence});
    }
    const auto words = words_of(text);
    const std::uint64_t word_count = words.size();
    const auto weight = [](const history::SpeakerLabeledSegment& s) {
        // Counting at least 1 gives a zero-length segment a share. Two such segments and three
        // words give a total of 2 and a first boundary of 3 * 1 / 2 = 1, so the first takes one
        // word and the second two.
        return std::max<std::uint64_t>(s.end_ms - s.start_ms, 1);
    };
    std::uint64_t total = 0;
    for (const auto& segment : merged) {
        total = saturating_add(total, weight(segment));
    }
    total = std::max<std::uint64_t>(total, 1);
    std::uint64_t running = 0;
    std::uint64_t taken = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        running = saturating_add(running, weight(merged[i]));
        // The last segment keeps this value and so takes all the words that are left, including
        // those lost to rounding down before it.
        std::uint64_t boundary = word_count;
        if (i + 1 < merged.size() && word_count > 0) {
            // Words times milliseconds may not fit in 64 bits, so the product is formed in 128 and
            // capped before the division.
            const unsigned __int128 product = static_cast<unsigned __int128>(word_count) * running;
            const std::uint64_t saturated =
                product > kMost ? kMost : static_cast<std::uint64_t>(product);
            // The boundary comes from the time up to the end of this segment, not from its own
            // share, so rounding does not add up along the list. The lower limit `taken` keeps a
            // boundary from falling behind the words already dealt out.
            boundary = std::clamp(saturated / total, taken, word_count);
        }
        auto& joined = merged[i].text;
        for (std::uint64_t w = taken; w < boundary; ++w) {
            // Words are joined by a single space, whatever white space stood between them in
            // `text`.
            if (w != taken) {
                joined += ' ';
            }
            joined.append(words[w]);
        }
        taken = boundary;
    }
    return merged;
}

}  // namespace wim_dax::speech_analysis
