#pragma once

// The Whisper rows made from OpenAI's own checkpoints on the model hub: each row's repository at
// a fixed commit, the files read from it with their lengths and SHA-256s, and the weight type
// the engine's file is made in.

#include <span>
#include <string_view>

#include "models/pinned_hub_source.h"

namespace wim_dax::models {

struct WhisperHubSource {
    PinnedHubSource checkpoint;
    std::string_view weight_type;  // as the engine's file names it: "f16", "q4_1"...
};

// Every such row, in catalogue order.
std::span<const WhisperHubSource> whisper_hub_sources();

// The source of a row; none for the rows the hub does not serve and for the other rows.
const WhisperHubSource* whisper_hub_source(std::string_view model_id);

}  // namespace wim_dax::models
