/*
 * Builds the candidate paths for model folders and the llama.cpp runtime, and looks on disk for
 * the server program. The local LLM folder comes from core storage, and the external one is "llm"
 * below the active root while its drive is connected. The lookups by folder feed
 * local_llm_runtime_dir, which tries the local folder, the external one and then the surroundings
 * of this program, and pairs the program it finds with a log folder. Nothing is cached, so each
 * call sees the drive and the files as they are then.
 */
#include "llm/local_llm/llm_folders.h"

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"

namespace wim_dax::llm::local_llm {
namespace {

std::filesystem::path runtime_below(const std::filesystem::path& llm_folder) {
    return llm_folder / "runtime" / kRuntimeName / kRuntimeVersion / kRuntimePlatform;
}

bool is_file(const std::filesystem::path& path) {
    // The error_code overload keeps a missing or unreadable path from throwing; such a path simply
    // counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A program beside this one runs only when it is as safe from others as this one: it and its
// folder owned by this program's owner or root, writable by no one else who cannot write this
// program.
bool trusted_beside(const std::filesystem::path& program, const std::filesystem::path& executable) {
    struct stat own {};
    // The running program sets the standard for the checks below. Without its owner and mode there
    // is nothing to compare with, so the candidate is refused.
    if (::stat(executable.c_str(), &own) != 0) {
        return false;
    }
    // The folder is checked as well as the file, because whoever can write a folder can replace
    // the files in it.
    for (const auto& path : {program, program.parent_path()}) {
        struct stat status {};
        // Group write is accepted only if this program is writable by the same group. With this
        // program at mode 0755, a server at 0775 is refused; with both at 0775 and the same group
        // id, it passes this test. stat follows symbolic links, so the target's owner and mode are
        // what count.
        if (::stat(path.c_str(), &status) != 0 ||
            (status.st_uid != own.st_uid && status.st_uid != 0) ||
            (status.st_mode & S_IWOTH) != 0 ||
            ((status.st_mode & S_IWGRP) != 0 &&
             ((own.st_mode & S_IWGRP) == 0 || status.st_gid != own.st_gid))) {
            return false;
        }
    }
    return true;
}

LocalLlmRuntime in_data_folder(std::filesystem::path program, bool external) {
    // Taken before the move in the next statement, which leaves `program` without a dependable
    // value.
    std::filesystem::path logs = program.parent_path() / "logs";
    return {std::move(program), external, std::move(logs)};
}

std::filesystem::path this_program() {
    std::error_code error;
    // On failure this gives an empty path, which server_beside answers with none because it has no
    // parent folder.
    return std::filesystem::read_symlink("/proc/self/exe", error);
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
    // One snapshot supplies both the connection state and the root, so the two belong together.
    const core::ModelStorageRoots roots = core::model_storage_roots();
    if (!roots.status.connected) {
        return std::nullopt;
    }
    return roots.active_root;
}

std::expected<std::filesystem::path, std::string> active_llm_models_dir() {
    // With the drive connected the local folder is not resolved at all, so a failure there does
    // not matter in this case.
    if (const auto root = external_models_root()) {
        return *root / "llm";
    }
    return local_llm_folder();
}

std::expected<std::vector<LlmModelsRoot>, std::string> resolve_llm_models_dir() {
    // The local folder is required here: when it cannot be resolved the whole call fails, even
    // with an external drive connected.
    auto local = local_llm_folder();
    if (!local) {
        return std::unexpected(local.error());
    }
    std::vector<LlmModelsRoot> roots{{*local, false}};
    if (const auto external = external_models_root()) {
        const std::filesystem::path folder = *external / "llm";
        // Keeps the same folder from being listed twice. The paths are compared as written,
        // without resolving links.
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
    // The order decides: a program directly in the folder wins over one in the versioned
    // subfolder.
    for (const auto& candidate :
         {folder / kServerProgram,
          folder / fmt::format("llama-{}", kRuntimeVersion) / kServerProgram}) {
        if (is_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> server_beside(const std::filesystem::path& executable) {
    if (!executable.has_parent_path()) {
        return std::nullopt;
    }
    const std::filesystem::path folder = executable.parent_path();
    // Two levels up from the program's folder. For /src/build/release/app the folder is
    // /src/build/release and this is /src, so the second candidate starts at /src/.deps.
    const std::filesystem::path sources = folder.parent_path().parent_path();
    for (const auto& runtime :
         {runtime_below(folder),
          sources / ".deps" / kRuntimeName / "runtime" / kRuntimeVersion / kRuntimePlatform}) {
        // A program that is found but fails the ownership check does not end the search; the next
        // place is still tried.
        if (auto program = find_llama_server_binary(runtime);
            program && trusted_beside(*program, executable)) {
            return program;
        }
    }
    return std::nullopt;
}

std::optional<LocalLlmRuntime> local_llm_runtime_dir() {
    // A local folder that cannot be resolved is passed over here, so that the external drive still
    // gets its turn.
    if (const auto local = llama_cpp_runtime_dir(false)) {
        if (auto program = find_llama_server_binary(*local)) {
            return in_data_folder(std::move(*program), false);
        }
    }
    if (const auto external = external_models_root()) {
        if (auto program = find_llama_server_binary(runtime_below(*external / "llm"))) {
            return in_data_folder(std::move(*program), true);
        }
    }
    // The program found beside this one may lie in a folder this user cannot write, so its logs
    // need the user's own runtime folder. If that cannot be resolved, the last place is not
    // searched.
    const auto own = llama_cpp_runtime_dir(false);
    if (!own) {
        return std::nullopt;
    }
    if (auto program = server_beside(this_program())) {
        return LocalLlmRuntime{std::move(*program), false, *own / "logs"};
    }
    return std::nullopt;
}

}  // namespace wim_dax::llm::local_llm
