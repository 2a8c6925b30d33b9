#pragma once

// A finished voice conversion as the pages receive it.

#include <string>

namespace wim_dax::tts {

// Every member is text: a conversion asked without a provider or model reports the ones it used.
struct VoiceChangerResult {
    std::string source_path;
    std::string output_path;
    std::string target_profile_label;
    std::string provider_id;
    std::string model_id;

    bool operator==(const VoiceChangerResult&) const = default;
};

}  // namespace wim_dax::tts
