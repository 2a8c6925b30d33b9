#pragma once

// What is known about the recognition models that run in a sidecar process: their repository,
// family, where their folder may lie and which files make it complete.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::models::sidecar {

enum class ModelRoot { Stt, SpeechAnalysis };
enum class SidecarFamily { Mlx, Gemma, GemmaMlx, Higgs };

struct SidecarSttSpec {
    std::vector<std::string_view> model_ids;
    std::string_view repo;
    std::vector<ModelRoot> extra_roots;
    SidecarFamily family;
    ModelRoot primary_root = ModelRoot::Stt;
};

// "MLX", "Gemma", "GemmaMLX" or "Higgs".
std::string_view family_label(SidecarFamily family);

const SidecarSttSpec* sidecar_stt_spec_for_model(std::string_view model_id);

std::expected<std::filesystem::path, std::string> resolve_stt_model_dir(ModelRoot root);

// The candidate folders of a sidecar model, sorted, without duplicates; empty without spec.
std::expected<std::vector<std::filesystem::path>, std::string> sidecar_model_dir_for(
    std::string_view model_id);

// The required items missing from the folder; empty when it is complete.
std::vector<std::string> model_directory_has_required_files(std::string_view model_id,
                                                            const std::filesystem::path& folder);

// The first candidate folder that misses nothing.
std::expected<std::optional<std::filesystem::path>, std::string> is_model_directory_complete(
    std::string_view model_id);

}  // namespace wim_dax::models::sidecar
