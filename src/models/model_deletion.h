#pragma once

// Deleting a recognition model for the pages: the selected model is unloaded first, and
// afterwards the best other ready model takes its place, or the selection is cleared.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_info.h"
#include "models/model_services.h"

namespace wim_dax::models {

// The first of `candidates` by recommendation, accuracy, speed (a NaN score decides nothing)
// and id bytes.
std::optional<ModelInfo> choose_fallback_model(const std::vector<ModelInfo>& candidates);

std::expected<void, std::string> delete_model_with_fallback(const ModelServices& services,
                                                            std::string_view model_id);

}  // namespace wim_dax::models
