#pragma once

// SenseVoice models: one CTC network over stacked filter-bank features, described by its ONNX
// metadata. The regular kind takes features, their length, a language id and a normalisation
// id and starts its output with four tags; the FunASR Nano kind takes the features alone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stt/engines/ctc_decode.h"
#include "stt/engines/engine_error.h"
#include "stt/engines/feature_matrix.h"
#include "stt/engines/onnx_session.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/vocabulary.h"

namespace wim_dax::stt::engines::sense_voice {

class SenseVoiceEngine {
public:
    // Opens "model.int8.onnx" (or "model.onnx") and "tokens.txt" of `model_dir`.
    static std::expected<SenseVoiceEngine, EngineError> load(
        const std::filesystem::path& model_dir);

    // `language` is "" (the model's automatic id 0) or a code such as "auto", "zh", "en".
    // Needs exclusive use of the engine.
    std::expected<TranscriptionResult, EngineError> transcribe(std::span<const float> samples,
                                                               std::string_view language,
                                                               bool use_itn);

    bool is_nano() const { return is_nano_; }

private:
    explicit SenseVoiceEngine(OnnxSession session) : session_(std::move(session)) {}
    std::expected<void, EngineError> read_metadata();
    // Refuses metadata and declarations that the transcription steps could not use.
    std::expected<void, EngineError> check_model_shape() const;
    std::expected<SessionOutputs, EngineError> run(const FeatureMatrix& features,
                                                   std::string_view language, bool use_itn);
    TranscriptionResult assemble_result(const CtcTokens& decoded, std::int32_t skipped) const;

    OnnxSession session_;
    std::vector<std::string> input_names_;
    TokenMap token_map_;
    std::map<std::string, std::int32_t, std::less<>> language_ids_;
    std::vector<float> neg_mean_;
    std::vector<float> inv_stddev_;
    std::int32_t vocab_size_ = 0;
    std::int32_t blank_id_ = 0;
    std::int32_t lfr_window_size_ = 7;
    std::int32_t lfr_window_shift_ = 6;
    bool normalize_samples_ = false;
    std::int32_t with_itn_ = 14;
    std::int32_t without_itn_ = 15;
    bool is_nano_ = false;
};

}  // namespace wim_dax::stt::engines::sense_voice
