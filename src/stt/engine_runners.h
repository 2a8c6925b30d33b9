#pragma once

// The engines the manager runs, behind one small interface per way of calling them, and the
// loader that builds them. The real engines sit behind these in the application
// (stt/in_process/); tests give scripted ones.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "models/model_info.h"
#include "stt/engines/engine_error.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/whisper/whisper_params.h"

namespace wim_dax::stt {

using EngineResult = std::expected<engines::TranscriptionResult, engines::EngineError>;

class WhisperRunner {
public:
    virtual ~WhisperRunner() = default;
    virtual EngineResult transcribe(std::span<const float> samples,
                                    const engines::whisper::WhisperInferenceParams& params) = 0;
};

class SenseVoiceRunner {
public:
    virtual ~SenseVoiceRunner() = default;
    virtual EngineResult transcribe(std::span<const float> samples, std::string_view language,
                                    bool use_itn) = 0;
};

// Parakeet, Moonshine, streaming Moonshine and GigaAM: the samples alone, no silence added.
class SampleRunner {
public:
    virtual ~SampleRunner() = default;
    virtual EngineResult transcribe(std::span<const float> samples) = 0;
};

template <typename Runner>
using LoadResult = std::expected<std::unique_ptr<Runner>, engines::EngineError>;

class EngineLoader {
public:
    virtual ~EngineLoader() = default;
    virtual LoadResult<WhisperRunner> load_whisper(
        const std::filesystem::path& model_path,
        const engines::whisper::WhisperLoadParams& params) = 0;
    virtual LoadResult<SenseVoiceRunner> load_sense_voice(
        const std::filesystem::path& model_dir) = 0;
    // `type` is Parakeet, Moonshine, MoonshineStreaming or GigaAM.
    virtual LoadResult<SampleRunner> load_sample_engine(models::EngineType type,
                                                        const std::filesystem::path& model_dir) = 0;
};

}  // namespace wim_dax::stt
