#pragma once

// Installing a refine model with one click: its file or Ollama model, the local runtime when
// needed, then the selection.

#include <expected>
#include <optional>
#include <string>

#include "llm/refine_models/refine_app.h"
#include "models/download_progress.h"

namespace wim_dax::llm::refine_models {

struct RefineInstallRequest {
    std::string provider_id;
    std::string model_id;
    std::optional<std::string> source_repo_id;
    std::optional<std::string> source_file_name;
};

// The body of `install_refine_model`: registered while it runs, so that it can be listed and
// cancelled.
std::expected<void, std::string> install_refine_model_body(RefineApp& app,
                                                           const RefineInstallRequest& request);

std::expected<void, std::string> run_refine_model_install(RefineApp& app,
                                                          const RefineInstallRequest& request,
                                                          const models::CancelFlag& cancel);

}  // namespace wim_dax::llm::refine_models
