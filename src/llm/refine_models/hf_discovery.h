#pragma once

// The Hugging Face repositories offered beyond the built-in table: a verified collection, else
// a search for small GGUF instruct models.

#include <expected>
#include <string>
#include <vector>

#include "platform/http/http_client.h"

namespace wim_dax::llm::refine_models {

inline constexpr std::string_view kDefaultCollectionSlug = "tavrolin/wim-dax-refine-models";

struct HfRefineDiscovery {
    std::vector<std::string> repo_ids;
    bool auto_discovered = false;  // from the search, not the collection
};

// WIM_DAX_HF_BASE_URL when set, else the Hub; no trailing "/".
std::string hf_base_url();
// The repository's page on the Hugging Face site.
std::string hf_repo_page(std::string_view repo_id);

// WIMDAX_HF_COLLECTION_SLUG (or the default) with its collections-page prefix removed.
std::string hf_collection_slug();

// A parameter count of at most 4 billion, or none with "mini", "smol" or "tiny".
bool passes_hf_size_rule(std::string_view lowered_id);

std::expected<HfRefineDiscovery, std::string> discover_hf_refine_models(const http::Client& client);

}  // namespace wim_dax::llm::refine_models
