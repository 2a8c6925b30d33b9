#pragma once

// The model manager's maker of engine files: each engine's converter over its maker's
// checkpoints (OpenAI's for Whisper, NVIDIA's for Parakeet).

#include "models/model_file_maker.h"

namespace wim_dax::stt::in_process {

class CheckpointFileMaker final : public models::ModelFileMaker {
public:
    std::expected<void, std::string> make(const models::ModelFileRequest& request) const override;
};

}  // namespace wim_dax::stt::in_process
