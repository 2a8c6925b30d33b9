#pragma once

// Turning a model id and its record into a ready engine, and the file check shared by the
// engine families.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "models/model_info.h"
#include "stt/loaded_engine.h"
#include "stt/model_lookup.h"

namespace wim_dax::stt {

class TranscriptionManager;

// The model's file or folder on disk, or why it cannot be used.
std::expected<std::filesystem::path, std::string> check_model_available(const ModelLookup& models,
                                                                        std::string_view model_id);

// Keeps `message` as the model's load failure, announces it (when the manager announces model
// changes) and returns it.
std::string report_load_failure(const TranscriptionManager& manager, std::string_view model_id,
                                const models::ModelInfo& model, std::string message);

// The load error names the GPU back end.
bool is_metal_error(std::string_view text);

std::expected<LoadedEngine, std::string> build_engine(const TranscriptionManager& manager,
                                                      std::string_view model_id,
                                                      const models::ModelInfo& model);

}  // namespace wim_dax::stt
