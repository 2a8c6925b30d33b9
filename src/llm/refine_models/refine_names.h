#pragma once

// The small shared rules of refine models: folder names, where imports are staged, when two
// Ollama names mean one model, and which providers need an API key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"

namespace wim_dax::llm::refine_models {

inline constexpr std::string_view kRefineLogTarget = "wim_dax::refine_models";
inline constexpr std::string_view kImportNamespace = "wim-dax-refine-imports";
inline constexpr std::string_view kStagedToolFolder = "lfm2-tool";

// ASCII lower case; every run of other characters than a-z, 0-9, "-", "." and "_" becomes one
// "-"; leading and trailing "-" removed.
std::string refine_slug(std::string_view text);

// $XDG_CACHE_HOME/<identifier>/wim-dax-refine-imports, private to the user.
std::filesystem::path refine_import_root();
// The import folder of one model: the root joined with the model's slug.
std::filesystem::path refine_import_dir(std::string_view model_id);
// "Refine model id '{}' cannot name an import folder." for an id whose slug is empty.
std::optional<std::string> import_folder_refusal(std::string_view model_id);

// A non-empty copy of the file in the local LLM folder's "lfm2-tool" folder.
std::optional<std::filesystem::path> staged_refine_gguf_path(std::string_view file_name);

bool ollama_name_list_contains(const std::vector<std::string>& names, std::string_view target);
bool ollama_names_match(std::string_view a, std::string_view b);

const settings::PostProcessProvider* find_provider_by_id(
    const std::vector<settings::PostProcessProvider>& providers, std::string_view id);
bool is_selected_refine_model(const settings::AppSettings& settings, std::string_view provider_id,
                              std::string_view model_id);
bool provider_requires_api_key(const settings::PostProcessProvider& provider);
bool provider_has_api_key(const settings::AppSettings& settings,
                          const settings::PostProcessProvider& provider);

}  // namespace wim_dax::llm::refine_models
