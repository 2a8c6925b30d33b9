#pragma once

// The steps shared by the application's pinned Python environments: the version marker test,
// the environment's creation, its hash lock, a pip step run inside it, and one build at a time
// per folder.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::stt::servers {

// The names one environment's messages use, e.g. "speech-analysis" (as in "Failed to run ...
// inside the speech-analysis venv") and "Speech-analysis environment".
struct VenvNames {
    std::string_view venv;
    std::string_view environment;
};

// The file, trimmed of white space at both ends, equals `text`; a missing file does not.
bool marker_matches(const std::filesystem::path& marker, std::string_view text);

// `base -m venv --clear dir`: "Failed to create {venv} venv with {base}: {}" or
// "... (exit status {})."
std::expected<void, std::string> create_venv(const std::filesystem::path& base,
                                             const std::filesystem::path& dir, VenvNames names);

// `python` with the arguments: "Failed to run '{}' inside the {venv} venv: {}" or
// "{environment} setup failed while running '{}' (exit status {})."
std::expected<void, std::string> run_venv_step(const std::filesystem::path& python,
                                               const std::vector<std::string>& arguments,
                                               VenvNames names);

// The hash lock of environment `name` among the resources ("resources/python/locks/{name}.lock"):
// every package, direct and transitive, with the SHA-256 of its file. "The hash lock of the {}
// is missing: {}" when it cannot be found.
std::expected<std::filesystem::path, std::string> environment_lock(std::string_view name,
                                                                   VenvNames names);

// pip's arguments that install exactly the lock, refusing any file whose digest differs.
std::vector<std::string> locked_install_arguments(const std::filesystem::path& lock);

// One lock per environment folder for the life of the process, so that two callers never build
// the same environment at once.
std::mutex& venv_build_lock(const std::filesystem::path& dir);

}  // namespace wim_dax::stt::servers
