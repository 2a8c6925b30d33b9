#pragma once

// Where the local language models and the llama.cpp runtime live, on the local disk and on an
// external model drive, and where an installed `llama-server` is.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::llm::local_llm {

inline constexpr std::string_view kRuntimeName = "llama.cpp";
// The llama.cpp commit the set-up builds llama-server from (scripts/setup.sh).
inline constexpr std::string_view kRuntimeVersion = "0c1e57098";
inline constexpr std::string_view kRuntimePlatform = "linux-x64";
inline constexpr std::string_view kServerProgram = "llama-server";

// The models root on the external drive while external model storage is in use.
std::optional<std::filesystem::path> external_models_root();

// The external drive's LLM folder while it is in use, else the local one.
std::expected<std::filesystem::path, std::string> active_llm_models_dir();

struct LlmModelsRoot {
    std::filesystem::path root;
    bool is_external = false;
};
// The local LLM folder, then the external one when it is in use and another folder.
std::expected<std::vector<LlmModelsRoot>, std::string> resolve_llm_models_dir();

// <LLM folder>/runtime/llama.cpp/<version>/<platform>, under the active folder or the local one.
std::expected<std::filesystem::path, std::string> llama_cpp_runtime_dir(bool prefer_active);

// "llama-server" in the folder, else in its subfolder "llama-<version>".
std::optional<std::filesystem::path> find_llama_server_binary(const std::filesystem::path& folder);

// The server program beside the program `executable`, which every user of the machine shares:
// in an install folder next to it (<dir>/runtime/llama.cpp/<version>/<platform>), else the
// set-up's own in a build tree (build/<preset>/<program> below the sources, whose .deps keeps
// llama.cpp/runtime/<version>/<platform>). One that someone who cannot change `executable` could
// have put there is not taken.
std::optional<std::filesystem::path> server_beside(const std::filesystem::path& executable);

struct LocalLlmRuntime {
    std::filesystem::path server_program;
    bool external = false;  // it lies under the external drive's LLM folder
    // Where the server's log goes: beside a runtime of the data folders, in this user's own
    // runtime folder for one shared beside the program.
    std::filesystem::path logs;
};
// The installed server program: the local runtime folder first, then the external drive's, then
// the one beside this program.
std::optional<LocalLlmRuntime> local_llm_runtime_dir();

// "Failed to resolve the local LLM model folder: {}".
std::string llm_folder_error(std::string_view cause);

}  // namespace wim_dax::llm::local_llm
