#pragma once

// The rows whose engine file the program makes from the maker's own checkpoint on the model hub
// (OpenAI's for Whisper, NVIDIA's for Parakeet): each row's repository at a fixed commit, the
// files read from it with their lengths and SHA-256s, and the weight type the engine's file is
// made in.

#include <optional>
#include <span>
#include <string_view>

#include "models/model_info.h"
#include "models/pinned_hub_source.h"

namespace wim_dax::models {

struct HubCheckpointSource {
    PinnedHubSource checkpoint;
    std::string_view weight_type;  // as the engine's file names it: "f16", "q4_1"...
    EngineType engine = EngineType::Whisper;
};

// Every such row, in catalogue order.
std::span<const HubCheckpointSource> hub_checkpoint_sources();

// The source of a row; none for the rows the hub does not serve and for the other rows.
const HubCheckpointSource* hub_checkpoint_source(std::string_view model_id);

// The maker's repository of a row the hub here does not serve, which the program would make the
// row from; none for the other rows.
std::optional<std::string_view> unserved_checkpoint(std::string_view model_id);

}  // namespace wim_dax::models
