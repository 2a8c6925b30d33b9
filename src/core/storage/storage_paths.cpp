#include "core/storage/storage_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "core/storage/storage_migrations.h"
#include "platform/log/log.h"

namespace wim_dax::core {
namespace {

constexpr std::string_view kLogTarget = "storage_paths";

// Set once, by the first portable detection; the flag is raised after the path is stored.
std::once_flag g_portable_once;
std::optional<std::filesystem::path> g_portable_dir;
std::atomic<bool> g_portable_detected{false};

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return path;
}

PathResult below_data_dir(std::initializer_list<std::string_view> components) {
    auto root = app_data_dir();
    if (!root) {
        return root;
    }
    std::filesystem::path path = *root;
    for (const auto component : components) {
        path /= component;
    }
    return path;
}

// `$<variable>/<identifier>` when the variable holds an absolute path, else
// `~/.local/<fallback>/<identifier>`; `what` names the folder in the error.
PathResult xdg_home_dir(const char* variable, std::string_view fallback, std::string_view what) {
    if (const char* xdg = std::getenv(variable); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / kAppIdentifier;
    }
    const auto home = home_dir();
    if (!home) {
        return std::unexpected(
            fmt::format("The application {} folder cannot be found: no home directory is "
                        "known for this user.",
                        what));
    }
    return *home / ".local" / fallback / kAppIdentifier;
}

}  // namespace

std::optional<std::filesystem::path> detect_portable_data_dir(
    const std::filesystem::path& executable) {
    const auto folder = executable.parent_path();
    if (folder.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::exists(folder / "portable", error)) {
        return std::nullopt;
    }
    const auto data = folder / "Data";
    if (!std::filesystem::exists(std::filesystem::symlink_status(data, error))) {
        std::filesystem::create_directories(data, error);
        if (error) {
            return std::nullopt;
        }
    }
    std::fprintf(stderr, "[portable] data dir: %s\n", data.c_str());
    return data;
}

std::optional<std::filesystem::path> portable_data_dir() {
    std::call_once(g_portable_once, [] {
        if (const auto executable = executable_path()) {
            g_portable_dir = detect_portable_data_dir(*executable);
        }
        g_portable_detected.store(true, std::memory_order_release);
    });
    return g_portable_dir;
}

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

PathResult app_data_dir() {
    if (g_portable_detected.load(std::memory_order_acquire) && g_portable_dir) {
        return *g_portable_dir;
    }
    return platform_data_dir();
}

PathResult platform_data_dir() {
    return xdg_home_dir("XDG_DATA_HOME", "share", "data");
}

PathResult platform_state_dir() {
    return xdg_home_dir("XDG_STATE_HOME", "state", "state");
}

std::optional<std::filesystem::path> platform_runtime_dir() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / kAppIdentifier;
    }
    return std::nullopt;
}

PathResult app_log_dir() {
    return below_data_dir({"logs"});
}

PathResult stt_models_dir() {
    return below_data_dir({"models", "stt"});
}
PathResult tts_models_dir() {
    return below_data_dir({"models", "tts"});
}
PathResult tts_store_dir() {
    return below_data_dir({"models", "tts", "store"});
}
PathResult tts_downloads_dir() {
    return below_data_dir({"models", "tts", "downloads"});
}
PathResult hf_tts_store_dir() {
    return below_data_dir({"models", "tts", "store", "hf"});
}
PathResult vibevoice_store_dir() {
    return below_data_dir({"models", "tts", "store", "vibevoice"});
}
PathResult lfm_audio_gguf_store_dir() {
    return below_data_dir({"models", "tts", "store", "lfm-audio-gguf"});
}
PathResult llm_models_dir() {
    return below_data_dir({"models", "llm"});
}
PathResult qwen3_cache_dir() {
    return below_data_dir({"models", "llm", "qwen3-cache"});
}
PathResult personaplex_dir() {
    return below_data_dir({"models", "llm", "personaplex"});
}
PathResult personaplex_helper_path() {
    return below_data_dir({"models", "llm", "personaplex", "audio-server"});
}
PathResult speech_analysis_models_dir() {
    return below_data_dir({"models", "speech-analysis"});
}
PathResult creative_audio_models_dir() {
    return below_data_dir({"models", "creative-audio"});
}
PathResult creative_audio_runtime_root() {
    return below_data_dir({"models", "creative-audio", "runtime"});
}
PathResult creative_audio_downloads_dir() {
    return below_data_dir({"models", "creative-audio", "downloads"});
}
PathResult audio_cleanup_models_dir() {
    return below_data_dir({"models", "audio-cleanup"});
}
PathResult reader_runtime_dir() {
    return below_data_dir({"models", "reader-runtime"});
}
PathResult ocr_models_dir() {
    return below_data_dir({"models", "ocr"});
}
PathResult stable_audio3_runtime_dir() {
    return below_data_dir({"models", "creative-audio", "runtime", "stable-audio-3-mlx"});
}

std::optional<std::filesystem::path> legacy_models_root() {
    const auto home = home_dir();
    if (!home) {
        return std::nullopt;
    }
    return *home / "Apps" / "Models";
}

std::expected<void, std::string> ensure_dir(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error)) {
        return {};
    }
    if (const auto parent = path.parent_path(); parent != path) {
        if (auto made = ensure_dir(parent); !made) {
            return made;
        }
    }
    // What this program keeps (transcripts, recordings, logs, models) is for its user alone.
    if (::mkdir(path.c_str(), 0700) == 0) {
        return {};
    }
    const int failure = errno;
    if (failure == EEXIST && std::filesystem::is_directory(path, error)) {
        return {};
    }
    return std::unexpected(fmt::format("Failed to create '{}': {}", path.string(),
                                       std::generic_category().message(failure)));
}

std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& path) {
    if (auto made = ensure_dir(path); !made) {
        return made;
    }
    if (::chmod(path.c_str(), 0700) != 0) {
        const int failure = errno;
        return std::unexpected(fmt::format("Failed to make '{}' private: {}", path.string(),
                                           std::generic_category().message(failure)));
    }
    return {};
}

bool path_is_usable(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    if (std::filesystem::is_regular_file(status)) {
        return std::filesystem::file_size(path, error) > 0 && !error;
    }
    return true;
}

std::expected<void, std::string> prepare_model_storage_layout() {
    const struct {
        PathResult path;
        const char* failure;
    } tree[] = {
        {below_data_dir({"models"}), "Failed to resolve model root: {}"},
        {stt_models_dir(), "Failed to resolve STT dir: {}"},
        {tts_models_dir(), "Failed to resolve TTS dir: {}"},
        {below_data_dir({"models", "tts", "store"}), "Failed to resolve TTS store: {}"},
        {below_data_dir({"models", "tts", "packs"}), "Failed to resolve TTS packs: {}"},
        {below_data_dir({"models", "tts", "runtime"}), "Failed to resolve TTS runtime: {}"},
        {tts_downloads_dir(), "Failed to resolve TTS download dir: {}"},
        {llm_models_dir(), "Failed to resolve LLM dir: {}"},
        {qwen3_cache_dir(), "Failed to resolve Qwen cache: {}"},
        {personaplex_dir(), "Failed to resolve PersonaPlex dir: {}"},
    };
    for (const auto& folder : tree) {
        if (!folder.path) {
            return std::unexpected(fmt::format(fmt::runtime(folder.failure), folder.path.error()));
        }
    }
    for (const auto& folder : tree) {
        if (auto created = ensure_dir(*folder.path); !created) {
            log::warn(kLogTarget, "{}", created.error());
            return created;
        }
    }
    const struct {
        PathResult (*resolve)();
        const char* failure;
    } more[] = {
        {ocr_models_dir, "Failed to resolve OCR dir: {}"},
        {speech_analysis_models_dir, "Failed to resolve speech analysis dir: {}"},
        {creative_audio_models_dir, "Failed to resolve creative audio dir: {}"},
        {creative_audio_runtime_root, "Failed to resolve creative audio runtime dir: {}"},
        {creative_audio_downloads_dir, "Failed to resolve creative audio downloads dir: {}"},
    };
    for (const auto& folder : more) {
        const auto path = folder.resolve();
        if (!path) {
            return std::unexpected(fmt::format(fmt::runtime(folder.failure), path.error()));
        }
        if (auto created = ensure_dir(*path); !created) {
            return created;
        }
    }
    for (auto migrate : {migrate_legacy_stt_assets, migrate_legacy_llm_assets,
                         migrate_legacy_home_models, migrate_stable_audio3_runtime}) {
        if (auto migrated = migrate(); !migrated) {
            return migrated;
        }
    }
    return {};
}

std::optional<std::filesystem::path> resource_dir() {
    if (const char* dir = std::getenv("WIM_DAX_RESOURCE_DIR"); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir);
    }
    const auto executable = executable_path();
    if (!executable) {
        return std::nullopt;
    }
    return executable->parent_path();
}

PathResult resolve_resource_path(std::string_view relative) {
    const auto folder = resource_dir();
    if (!folder) {
        return std::unexpected("The resource folder cannot be found.");
    }
    return *folder / relative;
}

}  // namespace wim_dax::core
