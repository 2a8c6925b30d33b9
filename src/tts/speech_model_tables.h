#pragma once

// The built-in speech model tables: the models of the local speech runtime and the MLX speech
// models with their providers, and the lookups over them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::tts {

struct SidecarTtsModel {
    // A second folder under the speech model store that also holds an installed copy; the
    // legacy migration copies a folder of this name from the legacy models folder.
    std::optional<std::string_view> secondary_folder;
    std::optional<std::string_view> license;
    std::string_view language;  // "mul" for multilingual models
    // The fallback source of installation.
    std::optional<std::string_view> repo_id;
    // Rows of one family share one catalogue provider.
    std::string_view family;
    std::string_view id;
    std::string_view label;
    std::string_view description;
    // On the model release endpoint.
    std::string_view archive_name;
    // Below the speech model store; may name a nested folder.
    std::string_view install_folder;
    std::string_view engine_family;
    std::vector<std::string_view> languages;
    bool supports_voice_cloning = false;
    bool supports_instruction_prompt = false;
    // Inline expression or paralinguistic tags in the text.
    bool supports_inline_tags = false;
};

struct MlxTtsModel {
    std::optional<std::string_view> license;
    std::string_view provider_id;
    // The same in every row of the provider.
    std::string_view provider_label;
    std::string_view provider_description;
    std::string_view model_id;
    std::string_view repo_id;
    std::vector<std::string_view> folder_names;
    std::string_view label;
    std::string_view description;
    std::string_view engine_family;  // "mlx_audio"
    std::vector<std::string_view> languages;
    // The model clones a voice from a reference recording.
    bool supports_voice_cloning = false;
    // The model follows a written style instruction.
    bool supports_instruction_prompt = false;
};

// In table order; lookups take the first match.
const std::vector<SidecarTtsModel>& sidecar_tts_model_table();
const std::vector<MlxTtsModel>& mlx_tts_model_table();

// Exact, case-sensitive.
const SidecarTtsModel* find_sidecar_tts_model(std::string_view id);
const MlxTtsModel* find_mlx_tts_model(std::string_view model_id);
bool is_mlx_tts_provider(std::string_view provider_id);

// The runtime model, else the MLX model, whose repository equals `repo_id` with ASCII letters
// compared without regard to case.
std::optional<std::string> sidecar_model_id_for_repo(std::string_view repo_id);

}  // namespace wim_dax::tts
