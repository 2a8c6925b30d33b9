#pragma once

// The Ollama models offered for download: the public registry's small models, then the
// built-in recommendations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::llm::ollama {

struct OllamaModelInfo {
    std::string id;
    std::string label;
    std::string description;
    bool is_pulled = false;

    bool operator==(const OllamaModelInfo&) const = default;
};

// "id", "label", "description", "is_pulled".
nlohmann::ordered_json serialize_ollama_model_info(const OllamaModelInfo& model);
nlohmann::ordered_json serialize_ollama_model_list(const std::vector<OllamaModelInfo>& models);

// WIM_DAX_OLLAMA_REGISTRY_URL when set, else the public registry.
std::string ollama_registry_url();

// A parameter count above 11 billion in the name, or more than 11,000,000,000 bytes.
bool exceeds_ollama_size_limit(std::string_view name, std::uint64_t size);

std::vector<OllamaModelInfo> builtin_recommended_ollama_models();

// Never fails: an unusable registry contributes nothing.
std::vector<OllamaModelInfo> fetch_recommended_ollama_models();

// "~1.2 GB" for 1,234,567,890 bytes.
std::string registry_size_text(std::uint64_t bytes);

}  // namespace wim_dax::llm::ollama
