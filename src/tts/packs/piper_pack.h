#pragma once

// A raw Piper voice (its `.onnx` model and `.onnx.json` configuration) made into the pack layout
// the renderer reads: the token table, the model metadata the offline speech program looks
// for, espeak-ng's phoneme data and the pack manifest.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tts/packs/onnx_metadata.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts {

// The espeak-ng phoneme data installed on this system; none when there is none.
std::optional<std::filesystem::path> system_espeak_ng_data();

// One "symbol id" line per entry of the configuration's `phoneme_id_map`.
std::expected<std::string, std::string> piper_tokens_text(const nlohmann::json& config);

// What the offline speech program reads from a Piper model's metadata.
std::expected<OnnxMetadata, std::string> piper_model_metadata(const nlohmann::json& config);

// Completes the voice in `folder` (the model and its configuration under the row's names).
std::expected<void, std::string> assemble_piper_pack(const SherpaPackDefinition& pack,
                                                     const std::filesystem::path& folder);

}  // namespace wim_dax::tts
