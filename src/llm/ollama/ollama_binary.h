#pragma once

// Finding the `ollama` program and starting its server so that it outlives us.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::llm::ollama {

// The fixed places looked at before `which`.
std::vector<std::filesystem::path> ollama_fixed_paths();
// Replaces the fixed places for the rest of the process (tests point them into a temporary home).
void set_ollama_fixed_paths(std::vector<std::filesystem::path> paths);

// The first fixed place that exists, else what `which ollama` prints, trimmed.
std::optional<std::string> find_ollama_binary();

// Starts `program serve` with our standard streams and environment, through a double fork so
// that it is never left a zombie of ours; nobody watches or stops it.
std::expected<void, std::string> start_detached_serve(const std::string& program);

}  // namespace wim_dax::llm::ollama
