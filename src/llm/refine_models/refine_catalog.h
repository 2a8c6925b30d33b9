#pragma once

// The one list of models that can refine a dictation, gathered afresh from every source on each
// request, with one status per provider.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/refine_models/refine_app.h"

namespace wim_dax::llm::refine_models {

struct RefineProviderStatus {
    std::string id;
    std::string label;
    bool available = false;
    bool local_only = false;
    bool installed = false;
    bool running = false;
    std::string detail;
};

enum class RefineModelSourceKind { Ollama, LmStudio, HuggingFace, WimDaxLocal, ManagedProvider };

struct RefineModelDescriptor {
    std::string id;
    std::string title;
    std::string description;
    RefineModelSourceKind source_kind = RefineModelSourceKind::HuggingFace;
    std::string source_label;
    std::string runtime_provider_id;
    std::string runtime_model_id;
    std::string runtime_label;
    bool installed = false;
    bool active = false;
    bool runnable = false;
    bool downloadable = false;
    bool requires_api_key = false;
    std::optional<std::string> source_repo_id;
    std::optional<std::string> source_file_name;
    std::optional<std::string> source_url;
    std::optional<std::string> note;
};

struct RefineModelCatalog {
    std::vector<RefineProviderStatus> providers;
    std::vector<RefineModelDescriptor> models;
};

nlohmann::ordered_json serialize_refine_model_catalog(const RefineModelCatalog& catalog);

// "530.0 MB" below one GiB, else "2.31 GB".
std::string gguf_size_text(std::uint64_t bytes);

// Fails only when the LLM folders cannot be resolved.
std::expected<RefineModelCatalog, std::string> build_refine_model_catalog(RefineApp& app);

}  // namespace wim_dax::llm::refine_models
