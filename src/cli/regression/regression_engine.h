#pragma once

// The recognition engine a regression run loads once and uses for every clip.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "models/model_info.h"
#include "stt/engine_runners.h"

namespace wim_dax::cli::regression {

struct RegressionEngine {
    struct Whisper {
        std::unique_ptr<stt::WhisperRunner> runner;
    };
    struct SenseVoice {
        std::unique_ptr<stt::SenseVoiceRunner> runner;
    };
    // Parakeet, Moonshine, streaming Moonshine and GigaAM.
    struct Samples {
        models::EngineType type;
        std::unique_ptr<stt::SampleRunner> runner;
    };
    struct MlxAudio {
        std::string base_url;  // without a trailing "/"
        std::string model;     // the model folder as text
    };
    struct AppleSpeech {
        bool progressive = false;
    };

    std::variant<Whisper, SenseVoice, Samples, MlxAudio, AppleSpeech> value;
};

// The name of an in-process engine family in the run's messages: "Whisper", "Moonshine
// streaming", ...
std::string_view engine_label(models::EngineType type);

// GigaAM folders from the catalogue name their files differently from what the engine opens:
// `model.onnx` becomes a hard link (else a copy) and `vocab.txt` a copy.
std::expected<void, std::string> ensure_gigaam_aliases(const std::filesystem::path& model_dir);

std::expected<RegressionEngine, std::string> load_regression_engine(
    const std::filesystem::path& model_path, models::EngineType type, stt::EngineLoader& loader);

}  // namespace wim_dax::cli::regression
