#pragma once

// The model manager's maker of Whisper files: the engine's converter over OpenAI's checkpoints.

#include "models/whisper_file_maker.h"

namespace wim_dax::stt {

class CheckpointFileMaker final : public models::WhisperFileMaker {
public:
    std::expected<void, std::string> make(const models::WhisperFileRequest& request) const override;
};

}  // namespace wim_dax::stt
