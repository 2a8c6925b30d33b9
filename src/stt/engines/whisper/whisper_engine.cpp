#include "stt/engines/whisper/whisper_engine.h"

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/engines/file_io.h"
#include "stt/engines/non_speech.h"
#include "stt/engines/shared_by_file.h"
#include "stt/engines/whisper/ggml_terms.h"
#include "stt/engines/whisper/gpu_devices.h"
#include "stt/engines/whisper_ggml/state_pool.h"
#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper {

namespace {

constexpr std::string_view kTarget = "sonquill::whisper_cpp";
constexpr const char* kContextFailure = "Failed to create a new whisper context.";

int32_t choose_gpu_device(const WhisperLoadParams& params) {
    if (!params.use_gpu) {
        return 0;
    }
    if (params.gpu_device != -1) {
        log::info(kTarget, "Using user-selected GPU device {}", params.gpu_device);
        return params.gpu_device;
    }
    return select_gpu_device().value_or(0);
}

// Text given to the model must not hold NUL, as a C string would end there.
std::expected<void, EngineError> check_text(const std::optional<std::string>& text,
                                            std::string_view what) {
    if (text && text->find('\0') != std::string::npos) {
        return std::unexpected(
            EngineError::inference(fmt::format("The {} contains a NUL character.", what)));
    }
    return {};
}

// The first invalid UTF-8 sequence of a segment text, as an error.
std::optional<EngineError> utf8_error(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const text::Utf8Char c = text::decode_utf8_at(text, pos);
        if (c.valid) {
            pos += c.length;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[pos]);
        const bool cut_short = pos + c.length == text.size() && lead >= 0xC2 && lead <= 0xF4;
        if (cut_short) {
            return EngineError::inference(
                fmt::format("Invalid UTF-8 detected in a string from Whisper. Index: {}.", pos));
        }
        return EngineError::inference(
            fmt::format("Invalid UTF-8 detected in a string from Whisper. Index: {}, Length: {}.",
                        pos, c.length));
    }
    return std::nullopt;
}

// One model per file and block type for the process, with its decoding states: the dictation's
// and the file transcription's engines share both.
std::expected<std::shared_ptr<whisper_ggml::StatePool>, std::string> shared_states(
    const std::filesystem::path& path, const whisper_ggml::ReadOptions& read) {
    using Loaded = std::expected<std::shared_ptr<whisper_ggml::StatePool>, std::string>;
    static SharedByFile<whisper_ggml::StatePool, std::optional<whisper_ggml::TensorType>> held;
    return held.get(path, read.matrices_as, [&]() -> Loaded {
        auto model = whisper_ggml::Model::load(path, read);
        if (!model) {
            return std::unexpected(model.error());
        }
        return std::make_shared<whisper_ggml::StatePool>(std::move(*model));
    });
}

}  // namespace

std::string whisper_error_text(int code) {
    switch (code) {
        case whisper_ggml::kErrorSpectrogram:
            return "Failed to calculate the spectrogram for some reason.";
        case whisper_ggml::kErrorEncoder:
            return "Failed to run the encoder.";
        case whisper_ggml::kErrorDecoder:
            return "Failed to run the decoder.";
        case whisper_ggml::kErrorStopped:
            return "The transcription was stopped.";
        default:
            return fmt::format(
                "Generic whisper error. Varies depending on the function. Error code: {}", code);
    }
}

std::expected<whisper_ggml::FullParams, EngineError> full_params(
    const WhisperInferenceParams& params) {
    for (const auto& code : {params.language, params.unsure_language}) {
        if (auto checked = check_text(code, "language code"); !checked) {
            return std::unexpected(checked.error());
        }
    }
    if (auto checked = check_text(params.initial_prompt, "initial prompt"); !checked) {
        return std::unexpected(checked.error());
    }
    auto full = whisper_ggml::default_full_params(whisper_ggml::SamplingStrategy::BeamSearch);
    full.language = params.language;
    full.unsure_language = params.unsure_language;
    full.least_language_probability = params.least_language_probability;
    full.initial_prompt = params.initial_prompt;
    full.translate = params.translate;
    full.print_special = params.print_special;
    full.print_progress = params.print_progress;
    full.print_realtime = params.print_realtime;
    full.print_timestamps = params.print_timestamps;
    full.suppress_blank = params.suppress_blank;
    full.suppress_nst = params.suppress_nst;
    full.no_speech_thold = params.no_speech_thold;
    full.stop = params.stop;
    if (params.n_threads > 0) {
        full.n_threads = params.n_threads;
    }
    full.beam_size = 3;
    full.patience = -1.0f;
    // Each window of a long recording is heard on its own: prompted with the text before it,
    // the decoder skipped sentences at the start of a window (11 words in 16 minutes of
    // readings), and one sentence heard wrongly there went on into the next window.
    full.condition_on_previous_text = false;
    // Nor does a segment that went past a sentence to its closing timestamp keep it from being
    // heard (23 words of an hour of readings were lost so).
    full.redecode_sparse_segments = true;
    // Nor does a window that closed its text in speech lose what it cut (3 words of seven
    // minutes of read prose, 4 of eleven minutes of readings were lost so).
    full.start_windows_in_pauses = true;
    // Subtitles follow the speech: a segment's times take in no long silence.
    full.fit_segments_to_speech = true;
    // A window that cannot be decoded says so where it stands.
    full.mark_undecoded_windows = true;
    return full;
}

WhisperEngine::WhisperEngine(std::shared_ptr<whisper_ggml::StatePool> states, bool is_multilingual)
    : states_(std::move(states)), is_multilingual_(is_multilingual) {}

WhisperEngine::WhisperEngine(WhisperEngine&&) noexcept = default;
WhisperEngine& WhisperEngine::operator=(WhisperEngine&&) noexcept = default;
WhisperEngine::~WhisperEngine() = default;

const whisper_ggml::Model& WhisperEngine::model() const {
    return states_->model();
}

std::expected<WhisperEngine, EngineError> WhisperEngine::load(
    const std::filesystem::path& model_path, WhisperLoadParams params) {
    if (!has_metadata(model_path)) {
        return std::unexpected(EngineError::model_not_found(model_path));
    }
    // Our inference has no GPU back end: whatever device is chosen, the model runs on the CPU.
    const int32_t device = choose_gpu_device(params);
    log::debug(kTarget, "Loading {} on the CPU (GPU device {}, flash attention {})",
               model_path.string(), device, params.flash_attn);
    whisper_ggml::ReadOptions read;
    if (params.eight_bit_weights) {
        read.matrices_as = whisper_ggml::TensorType::Q8_0;
    }
    auto states = shared_states(model_path, read);
    if (!states) {
        log::error(kTarget, "{}", states.error());
        // The file's own sentence goes on, so that the model's row can say what is wrong.
        return std::unexpected(
            EngineError::inference(fmt::format("{} {}", kContextFailure, states.error())));
    }
    const bool multilingual = (*states)->model().is_multilingual();
    return WhisperEngine(std::move(*states), multilingual);
}

std::expected<TranscriptionResult, EngineError> WhisperEngine::transcribe(
    std::span<const float> samples, const WhisperInferenceParams& params) {
    auto full = full_params(params);
    if (!full) {
        return std::unexpected(full.error());
    }
    if (samples.empty()) {
        return std::unexpected(EngineError::inference("Input sample buffer was empty."));
    }
    auto segments = states_->lend()->full(*full, samples);
    if (!segments) {
        // A stop is asked for: the dictation no longer wants this decode, which is no error.
        if (segments.error().code == whisper_ggml::kErrorStopped) {
            log::debug(kTarget, "{}", segments.error().message);
        } else {
            log::error(kTarget, "{}", segments.error().message);
        }
        return std::unexpected(EngineError::inference(whisper_error_text(segments.error().code)));
    }
    return to_transcription_result(*segments);
}

std::expected<TranscriptionResult, EngineError> to_transcription_result(
    std::span<const whisper_ggml::Segment> segments) {
    TranscriptionResult result;
    result.segments.emplace();
    std::string text;
    for (const auto& segment : segments) {
        if (auto invalid = utf8_error(segment.text)) {
            return std::unexpected(*invalid);
        }
        if (is_non_speech(segment.text)) {
            continue;
        }
        result.segments->push_back({static_cast<float>(segment.t0) / 100.0f,
                                    static_cast<float>(segment.t1) / 100.0f, segment.text});
        text += segment.text;
    }
    result.text = std::string(text::trim(text));
    return result;
}

}  // namespace wim_dax::stt::engines::whisper
