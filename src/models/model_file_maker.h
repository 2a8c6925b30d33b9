#pragma once

// Making an engine's model file from a downloaded checkpoint folder. The model manager
// knows where the files lie; the recogniser's side knows the file's format, and gives the
// manager this at start-up.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "models/model_info.h"

namespace wim_dax::models {

struct ModelFileRequest {
    EngineType engine = EngineType::Whisper;
    std::filesystem::path checkpoint_dir;
    // The engine's file, or for an engine that opens a folder, the folder made to hold its files.
    std::filesystem::path output;
    std::string_view weight_type;  // "f16", or a block type such as "q4_1"
    // Bytes written so far and in all.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// Any thread may call make; each call makes one file.
class ModelFileMaker {
public:
    virtual ~ModelFileMaker() = default;
    // kDownloadCancelled when cancelled; else a sentence on what is wrong. No output is left
    // when it fails.
    virtual std::expected<void, std::string> make(const ModelFileRequest& request) const = 0;
};

}  // namespace wim_dax::models
