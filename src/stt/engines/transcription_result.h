#pragma once

// What every engine's transcribe returns.

#include <optional>
#include <string>
#include <vector>

namespace wim_dax::stt::engines {

struct TranscriptionSegment {
    float start = 0.0f;  // seconds from the first sample given to transcribe
    float end = 0.0f;
    std::string text;
};

struct TranscriptionResult {
    std::string text;
    // Absent when the engine has no timing.
    std::optional<std::vector<TranscriptionSegment>> segments;
};

}  // namespace wim_dax::stt::engines
