#pragma once

// Where everything the application keeps on disk lives: one data directory (the user's
// application-data folder for the application identifier, or `Data` beside the executable in
// portable mode) and the fixed folders below it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::core {

inline constexpr std::string_view kAppIdentifier = "com.tavrolin.wimdax";

using PathResult = std::expected<std::filesystem::path, std::string>;

// Portable detection, done on the first call of the process: an entry `portable` beside the
// executable makes `Data` beside it the data directory (created when missing), announced once
// on standard error. Later calls return the same answer.
std::optional<std::filesystem::path> portable_data_dir();

// The detection itself, for an executable at `executable`; writes the announcement line.
std::optional<std::filesystem::path> detect_portable_data_dir(
    const std::filesystem::path& executable);

// `$XDG_DATA_HOME/<identifier>` (default `~/.local/share/<identifier>`), or the portable
// folder. Fails when no home directory is known; never a folder relative to the working
// directory.
PathResult app_data_dir();
// `$XDG_DATA_HOME/<identifier>` (default `~/.local/share/<identifier>`), even in portable mode.
PathResult platform_data_dir();
// `$XDG_STATE_HOME/<identifier>` (default `~/.local/state/<identifier>`), even in portable mode.
PathResult platform_state_dir();
// `$XDG_RUNTIME_DIR/<identifier>`, in the session's own folder; none when the session has none.
std::optional<std::filesystem::path> platform_runtime_dir();
// `<data directory>/logs`.
PathResult app_log_dir();

PathResult stt_models_dir();
PathResult tts_models_dir();
PathResult tts_store_dir();
PathResult tts_downloads_dir();
PathResult hf_tts_store_dir();
PathResult vibevoice_store_dir();
PathResult lfm_audio_gguf_store_dir();
PathResult llm_models_dir();
PathResult qwen3_cache_dir();
PathResult personaplex_dir();
PathResult personaplex_helper_path();
PathResult speech_analysis_models_dir();
PathResult creative_audio_models_dir();
PathResult creative_audio_runtime_root();
PathResult creative_audio_downloads_dir();
PathResult audio_cleanup_models_dir();
PathResult reader_runtime_dir();
PathResult ocr_models_dir();
PathResult stable_audio3_runtime_dir();

// The user's home directory: HOME, else the user database; none when neither knows one.
std::optional<std::filesystem::path> home_dir();

// The folder that holds "resources/": WIM_DAX_RESOURCE_DIR when set, else the executable's.
std::optional<std::filesystem::path> resource_dir();
// `relative` ("resources/...") inside that folder.
PathResult resolve_resource_path(std::string_view relative);
// `<home>/Apps/Models`, where older releases kept models.
std::optional<std::filesystem::path> legacy_models_root();

// Creates the folder and its missing parents, each private to this user (0700); "Failed to
// create '{}': {}" on failure.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& path);

// As ensure_dir, and a folder that was already there loses the access of other users;
// "Failed to make '{}' private: {}" when it cannot.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& path);

// Readable (links followed), and not an empty regular file.
bool path_is_usable(const std::filesystem::path& path);

// Builds the model folder tree and runs the layout migrations; the first failure ends it.
std::expected<void, std::string> prepare_model_storage_layout();

}  // namespace wim_dax::core
