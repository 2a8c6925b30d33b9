#pragma once

// Which recognition engines this build can run on this computer, and the sentence that says
// why a model cannot run.

#include <optional>
#include <string_view>

#include "models/model_info.h"

namespace wim_dax::models {

inline constexpr std::string_view kMlxUnsupported =
    "MLX models need the MLX runtime and their converted models, which this build does not have "
    "for Linux; this computer cannot run them.";

// The system recogniser of this build is pocketsphinx with its packaged model.
inline constexpr std::string_view kSystemSpeechUnavailable =
    "The built-in recogniser needs its Whisper model, which Wim Dax fetches at its first start, "
    "or pocketsphinx and its US English model (the packages libpocketsphinx3 and "
    "pocketsphinx-en-us).";

// Why `model` cannot run here whatever lies on disk; none when it can. The system recogniser's
// rows cannot while `system_speech_available` is false.
std::optional<std::string_view> stt_model_unavailable_reason(const ModelInfo& model,
                                                             bool system_speech_available);

}  // namespace wim_dax::models
