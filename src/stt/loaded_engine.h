#pragma once

// The engine of one loaded recognition model: an in-process engine, the engine of a local
// recognition server, or the system speech recogniser. Dropping it releases what it holds.

#include <memory>
#include <variant>

#include "models/model_info.h"
#include "stt/engine_runners.h"
#include "stt/sidecar.h"

namespace wim_dax::stt {

struct AppleSpeechEngine {
    bool streaming = false;
};

struct LoadedEngine {
    using Handle = std::variant<std::unique_ptr<WhisperRunner>, std::unique_ptr<SenseVoiceRunner>,
                                std::unique_ptr<SampleRunner>, std::unique_ptr<SidecarEngine>,
                                AppleSpeechEngine>;

    models::EngineType type = models::EngineType::Whisper;
    Handle handle;

    bool is_whisper() const {
        return std::holds_alternative<std::unique_ptr<WhisperRunner>>(handle);
    }
    // The engine of a local recognition server, or null.
    SidecarEngine* sidecar() const {
        const auto* engine = std::get_if<std::unique_ptr<SidecarEngine>>(&handle);
        return engine != nullptr ? engine->get() : nullptr;
    }
};

}  // namespace wim_dax::stt
