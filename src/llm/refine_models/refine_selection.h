#pragma once

// Making a refine model the post-processing selection once it can run, and removing an
// Ollama-managed refine model together with the settings that point at it.

#include <expected>
#include <string>
#include <string_view>

#include "llm/refine_models/refine_app.h"

namespace wim_dax::llm::refine_models {

std::expected<void, std::string> select_refine_model(RefineApp& app, std::string_view provider_id,
                                                     std::string_view model_id);

std::expected<void, std::string> delete_refine_model(RefineApp& app, std::string_view provider_id,
                                                     std::string_view model_id);

}  // namespace wim_dax::llm::refine_models
