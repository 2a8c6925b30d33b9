#pragma once

// The built-in recogniser's speech asset: Whisper Base, made by the program from OpenAI's pinned
// checkpoint (the source of the "base" row). The set-up makes it once into the resource folder;
// where that has none, the program makes it below the user's data folder from its first start.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "models/hub_checkpoint_source.h"
#include "models/model_file_maker.h"

namespace wim_dax::models {

// The catalogue row whose checkpoint and weight type the asset is made from.
inline constexpr std::string_view kSpeechAssetModelId = "base";
inline constexpr std::string_view kSpeechAssetFile = "ggml-base.bin";
// The built-in row whose card shows the making of the asset.
inline constexpr std::string_view kBuiltinSpeechRowId = "apple-speech-analyzer";

struct SpeechAssetPlaces {
    std::filesystem::path shared;  // <resource folder>/resources/models/speech/ggml-base.bin
    std::filesystem::path own;     // <data folder>/models/speech/ggml-base.bin
};

// `stt_models_dir` is <data folder>/models/stt.
SpeechAssetPlaces speech_asset_places(const std::filesystem::path& resource_dir,
                                      const std::filesystem::path& stt_models_dir);

// The asset's checkpoint.
const HubCheckpointSource& speech_asset_source();

// False when WIM_DAX_BUILTIN_RECOGNISER is "pocketsphinx": the built-in recogniser then keeps to
// pocketsphinx, and the asset is neither used nor fetched (as on a machine that cannot have it).
bool speech_asset_wanted();

// The shared file when it is there, else the user's own; none when neither is.
std::optional<std::filesystem::path> ready_speech_asset(const SpeechAssetPlaces& places);

// Whether `asset` is there with the stamp of the pinned commit and weight type beside it.
bool speech_asset_is_stamped(const std::filesystem::path& asset);

struct SpeechAssetRequest {
    const ModelFileMaker* maker = nullptr;
    std::filesystem::path output;
    // The "base" row's file: taken in place of a download when it is there.
    std::filesystem::path base_row_file;
    std::optional<std::string> token;
    CancelFlag cancel_flag;
    ProgressCallback progress;  // domain "stt", the built-in row's id as artifact id
};

// Links or copies the base row's file when it is there, else fetches the checkpoint and makes
// the file; then stamps it. Nothing is left at `output` when it fails.
std::expected<void, std::string> make_speech_asset(const SpeechAssetRequest& request);

// Puts `from` at `to` as a hard link, or as a copy where no link can be made (another drive),
// through a temporary sibling so that `to` is never half there; an existing `to` stays. Reports
// one "complete" record for `artifact_id` (domain "stt").
std::expected<void, std::string> place_file_copy(const std::filesystem::path& from,
                                                 const std::filesystem::path& to,
                                                 std::string_view artifact_id,
                                                 const ProgressCallback& progress);

// The sentence the built-in rows show while the asset could not be made.
std::string speech_asset_failure_sentence(std::string_view reason);

}  // namespace wim_dax::models
