#pragma once

// Making the engine's ggml model file from a Whisper checkpoint as OpenAI publishes it on the
// model hub: a folder with config.json (the shape), vocab.json (the tokens, in GPT-2's byte
// alphabet) and model.safetensors (the weights). The mel filters are computed, not copied. The
// file has the layout whisper.cpp's loader reads, and the weights are stored as its converter
// and quantiser store them: f16 (or the block type asked for) for the matrices, f16 for the
// convolutions, f32 for the rest.
//
// Runs on the caller's thread; independent of any download, so anything that has the folder can
// make the file.

#include <expected>
#include <string>

#include "stt/engines/cpu_math/model_file_output.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::CheckpointConversion;
using cpu_math::kConversionCancelled;

// Fails with a sentence that names the file and what is wrong; then no output, and no partial
// file, is left.
std::expected<void, std::string> convert_hub_checkpoint(const CheckpointConversion& request);

}  // namespace wim_dax::stt::engines::whisper_ggml
