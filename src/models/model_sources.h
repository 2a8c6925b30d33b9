#pragma once

// Download addresses of the built-in recognition models, with the environment overrides that
// let a mirror or a local server stand in for the public hosts.

#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::models {

inline constexpr std::string_view kSnapshotScheme = "hf-snapshot://";
inline constexpr std::string_view kDefaultWhisperBaseUrl =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

// The base of the recognition-model archives: set when the program is built for a repository
// that serves them, empty otherwise.
std::string_view default_archive_base_url();

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

// WIM_DAX_STT_MODEL_URL_<ID> whole (trimmed), else the file under
// WIM_DAX_WHISPER_MODELS_BASE_URL; none without either.
std::optional<std::string> whisper_mirror_url(std::string_view id, std::string_view filename);
// The mirror's address, else the file under the public Whisper repository.
std::string whisper_model_url(std::string_view id, std::string_view filename);
// None when no archive base is known (no build constant and no override).
std::optional<std::string> stt_model_archive_url(std::string_view relative_path);

std::string snapshot_url(std::string_view repo_id);
// The repository id of an "hf-snapshot://owner/name" address.
std::optional<std::string> snapshot_repo_id(std::string_view url);

}  // namespace wim_dax::models
