#pragma once

// One copy of a model file's weights in the process: the dictation's and the file
// transcription's engines load the same file, and 2.5 GB of weights twice is too much.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "stt/engines/parakeet_tdt/weights.h"

namespace wim_dax::stt::engines::parakeet_tdt {

// The weights of the file, shared with every engine that holds them now; read again once the
// file has changed or no engine holds them. Fails as load_weights does.
std::expected<std::shared_ptr<const Weights>, std::string> shared_weights(
    ModelFile& file, const std::filesystem::path& path);

}  // namespace wim_dax::stt::engines::parakeet_tdt
