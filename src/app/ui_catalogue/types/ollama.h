#pragma once

// The boundary types described under the module path "ollama".

#include "app/ui_catalogue/types/module_group.h"
#include "llm/ollama/ollama_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<llm::ollama::OllamaStatus, llm::ollama::OllamaModelInfo> kOllamaTypes{
    "ollama"};

}  // namespace wim_dax::app::ui_catalogue::types
