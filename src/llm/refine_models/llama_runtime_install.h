#pragma once

// Installing the llama.cpp server the built-in local provider runs: a verified archive,
// unpacked safely into a fresh folder and moved into place with its receipt.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "llm/refine_models/refine_app.h"
#include "models/download_progress.h"

namespace wim_dax::llm::refine_models {

// "llama-0c1e57098-bin-linux-x64.tar.gz".
std::string llama_runtime_archive_name();

// Does nothing when a server program is installed already; one install at a time.
std::expected<void, std::string> install_llama_runtime(RefineApp& app, std::string_view model_id,
                                                       const models::CancelFlag& cancel);

std::expected<void, std::string> extract_llama_runtime_archive(const std::filesystem::path& archive,
                                                               const std::filesystem::path& folder);

// Adds 0755 to the file's permission bits.
std::expected<void, std::string> make_llama_server_executable(const std::filesystem::path& path);

}  // namespace wim_dax::llm::refine_models
