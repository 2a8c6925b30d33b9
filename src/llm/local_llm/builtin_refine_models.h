#pragma once

// The recommended GGUF refine models.

#include <array>
#include <string_view>

namespace wim_dax::llm::local_llm {

struct BuiltinRefineModel {
    std::string_view id;  // catalogue id
    std::string_view label;
    std::string_view description;
    std::string_view repo_id;     // Hugging Face repository
    std::string_view file_name;   // empty when the file is chosen at install time
    std::string_view local_name;  // the local model id of the row's file
};

extern const std::array<BuiltinRefineModel, 14> BUILTIN_REFINE_MODELS;

}  // namespace wim_dax::llm::local_llm
