#pragma once

// Making the engine's model file from NVIDIA's checkpoint folder (tokenizer.json and
// model.safetensors, the ParakeetForTDT layout): the encoder's matrices in f16 or in q8_0
// blocks, the rest in f32, each convolution module's batch norm folded into its depthwise filter
// and the LSTM's two biases summed, so that loading only reads. Tensor by tensor: the checkpoint is
// never held whole, nor the file being made.
//
// Runs on the caller's thread; independent of any download.

#include <expected>
#include <string>

#include "stt/engines/cpu_math/model_file_output.h"

namespace wim_dax::stt::engines::parakeet_tdt {

// Fails with a sentence that names the file and what is wrong; then no output, and no partial
// file, is left. The weights are made in f16 or q8_0.
std::expected<void, std::string> make_model_file(const cpu_math::CheckpointConversion& request);

}  // namespace wim_dax::stt::engines::parakeet_tdt
