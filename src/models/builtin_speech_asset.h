#pragma once

// The built-in recogniser's speech asset: Whisper Base, made by the program from OpenAI's pinned
// checkpoint (the source of the "base" row). The set-up makes it once into the resource folder;
// where that has none, the program makes it below the user's data folder from its first start.

#include <filesystem>
#include <optional>
#include <string_view>

#include "models/whisper_hub_source.h"

namespace wim_dax::models {

// The catalogue row whose checkpoint and weight type the asset is made from.
inline constexpr std::string_view kSpeechAssetModelId = "base";
inline constexpr std::string_view kSpeechAssetFile = "ggml-base.bin";

struct SpeechAssetPlaces {
    std::filesystem::path shared;  // <resource folder>/resources/models/speech/ggml-base.bin
    std::filesystem::path own;     // <data folder>/models/speech/ggml-base.bin
};

// `stt_models_dir` is <data folder>/models/stt.
SpeechAssetPlaces speech_asset_places(const std::filesystem::path& resource_dir,
                                      const std::filesystem::path& stt_models_dir);

// The asset's checkpoint.
const WhisperHubSource& speech_asset_source();

// False when WIM_DAX_BUILTIN_RECOGNISER is "pocketsphinx": the built-in recogniser then keeps to
// pocketsphinx, and the asset is neither used nor fetched (as on a machine that cannot have it).
bool speech_asset_wanted();

// The shared file when it is there, else the user's own; none when neither is.
std::optional<std::filesystem::path> ready_speech_asset(const SpeechAssetPlaces& places);

}  // namespace wim_dax::models
