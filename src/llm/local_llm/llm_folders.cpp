#include "llm/local_llm/llm_folders.h"

#include <system_error>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"

namespace wim_dax::llm::local_llm {
namespace {

std::filesystem::path runtime_below(const std::filesystem::path& llm_folder) {
    return llm_folder / "runtime" / kRuntimeName / kRuntimeVersion / kRuntimePlatform;
}

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::expected<std::filesystem::path, std::string> local_llm_folder() {
    auto folder = core::llm_models_dir();
    if (!folder) {
        return std::unexpected(llm_folder_error(folder.error()));
    }
    return *folder;
}

}  // namespace

std::string llm_folder_error(std::string_view cause) {
    return fmt::format("Failed to resolve the local LLM model folder: {}", cause);
}

std::optional<std::filesystem::path> external_models_root() {
    const core::ModelStorageRoots roots = core::model_storage_roots();
    if (!roots.status.connected) {
        return std::nullopt;
    }
    return roots.active_root;
}

std::expected<std::filesystem::path, std::string> active_llm_models_dir() {
    if (const auto root = external_models_root()) {
        return *root / "llm";
    }
    return local_llm_folder();
}

std::expected<std::vector<LlmModelsRoot>, std::string> resolve_llm_models_dir() {
    auto local = local_llm_folder();
    if (!local) {
        return std::unexpected(local.error());
    }
    std::vector<LlmModelsRoot> roots{{*local, false}};
    if (const auto external = external_models_root()) {
        const std::filesystem::path folder = *external / "llm";
        if (folder != *local) {
            roots.push_back({folder, true});
        }
    }
    return roots;
}

std::expected<std::filesystem::path, std::string> llama_cpp_runtime_dir(bool prefer_active) {
    auto folder = prefer_active ? active_llm_models_dir() : local_llm_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return runtime_below(*folder);
}

std::optional<std::filesystem::path> find_llama_server_binary(const std::filesystem::path& folder) {
    for (const auto& candidate :
         {folder / kServerProgram,
          folder / fmt::format("llama-{}", kRuntimeVersion) / kServerProgram}) {
        if (is_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<LocalLlmRuntime> local_llm_runtime_dir() {
    if (const auto local = llama_cpp_runtime_dir(false)) {
        if (auto program = find_llama_server_binary(*local)) {
            return LocalLlmRuntime{std::move(*program), false};
        }
    }
    if (const auto external = external_models_root()) {
        if (auto program = find_llama_server_binary(runtime_below(*external / "llm"))) {
            return LocalLlmRuntime{std::move(*program), true};
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::llm::local_llm
