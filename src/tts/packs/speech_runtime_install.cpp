/*
 * Finds or installs a runtime tree whose config names each managed model, trying the tree already
 * in place, then the archive shipped with the app, then a mirror download tied to a digest.
 * `ensure_speech_runtime_installed` drives this under a lock on the runtime folder. Each source
 * ends at the same test, `runtime_supports_managed_models`, so an outdated copy gives way to the
 * next source. The folder on disk is the shared state, and its root is looked up afresh after an
 * install. `speech_runtime_unavailable_reason` asks the same questions but takes no lock and
 * installs nothing.
 */
#include "tts/packs/speech_runtime_install.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/path_lock.h"
#include "platform/file_access/tree_copy.h"
#include "platform/log/log.h"
#include "tts/packs/tts_archive_download.h"
#include "tts/packs/tts_archives.h"
#include "tts/runtime_location.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLabel = "Speech runtime";
constexpr std::string_view kArchive = "speech-runtime-linux-x64.tar.gz";
constexpr std::string_view kLogTarget = "wim_dax::sidecar";
constexpr std::string_view kNoVerifiedRuntime =
    "No verified Speech runtime is configured for this system.";

// Decides whether a download may be tried at all: `download_runtime` stops when this gives none.
std::optional<std::string> runtime_digest() {
    return digest_setting("WIM_DAX_SPEECH_RUNTIME_SHA256", WIM_DAX_SPEECH_RUNTIME_SHA256);
}

// The `error_code` overload reports a failed lookup through its result, where the plain one would
// throw.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<fs::path> current_root() {
    return models::find_extracted_root_dir(speech_runtime_dir());
}

// A path that resolves is not yet a file that is there, so both are asked before the archive is
// offered.
std::optional<fs::path> packaged_source() {
    const auto source =
        core::resolve_resource_path(fmt::format("resources/tts-runtime/{}", kArchive));
    if (!source || !path_exists(*source)) {
        return std::nullopt;
    }
    return *source;
}

// `read` tells a file that could not be opened from an empty one, since both come back as an empty
// string.
std::string read_text(const fs::path& path, bool& read) {
    std::ifstream file(path, std::ios::binary);
    read = static_cast<bool>(file);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::expected<fs::path, std::string> download_runtime(platform::EventSink* events,
                                                      const fs::path& dir) {
    auto digest = runtime_digest();
    if (!digest) {
        return std::unexpected(std::string(kNoVerifiedRuntime));
    }
    // One candidate, which by now surely carries a digest. The last argument below is empty
    // because this caller has no cancel flag to pass.
    const std::vector<TtsDownloadCandidate> candidates{
        {tts_models_base_url(kArchive), std::move(digest)}};
    if (auto fetched = download_tts_archive(events, kLabel, candidates, dir, {}); !fetched) {
        return std::unexpected(std::move(fetched.error()));
    }
    // An archive can unpack without error and still leave no root, so this is told apart from a
    // root that lacks models.
    const auto root = current_root();
    if (!root) {
        return std::unexpected(std::string("Speech runtime extraction did not produce any files."));
    }
    if (!runtime_supports_managed_models(*root)) {
        return std::unexpected(
            std::string("Speech runtime download completed, but the runtime is missing managed "
                        "model support."));
    }
    return *root;
}

}  // namespace

// The script and the config are looked up separately, each under `runtime` first or directly in
// the root. The ids are searched as plain text in the config, so nothing in it is parsed or run.
bool runtime_supports_managed_models(const fs::path& root) {
    if (!path_exists(root / "runtime" / "app.py") && !path_exists(root / "app.py")) {
        return false;
    }
    const auto config = path_exists(root / "runtime" / "config.py") ? root / "runtime" / "config.py"
                                                                    : root / "config.py";
    bool read = false;
    const std::string text = read_text(config, read);
    if (!read) {
        return false;
    }
    // Collected to the end instead of stopping at the first gap, so that one warning names them
    // all.
    std::vector<std::string_view> missing;
    for (const auto& model : sidecar_tts_model_table()) {
        if (text.find(model.id) == std::string::npos) {
            missing.push_back(model.id);
        }
    }
    if (missing.empty()) {
        return true;
    }
    log::warn(kLogTarget, "Installed Speech runtime is missing managed model support: {}",
              fmt::join(missing, ", "));
    return false;
}

std::expected<void, std::string> install_bundled_runtime(const fs::path& source,
                                                         const fs::path& destination,
                                                         std::string_view label) {
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        if (fs::is_regular_file(source, error)) {
            return extract_tts_archive(source, destination);
        }
        return std::unexpected(
            fmt::format("{} source could not be found at {}", label, source.string()));
    }
    // The archive case has returned by now, and `extract_tts_archive` clears the folder itself.
    // Only the copy of a folder needs this, so that it starts without files of the previous tree.
    if (fs::exists(destination, error)) {
        fs::remove_all(destination, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear archive destination: {}", error.message()));
        }
    }
    if (auto copied = file_access::copy_tree(source, destination); !copied) {
        return std::unexpected(fmt::format("Failed to install {}: {}", label, copied.error()));
    }
    return {};
}

std::optional<std::string> speech_runtime_unavailable_reason() {
    if (const auto root = current_root(); root && runtime_supports_managed_models(*root)) {
        return std::nullopt;
    }
    // Either source is enough to let an install start. The packaged archive is not opened here, so
    // none is no promise that it will succeed.
    if (packaged_source() || runtime_digest()) {
        return std::nullopt;
    }
    return std::string(kNoVerifiedRuntime);
}

std::expected<fs::path, std::string> ensure_speech_runtime_installed(platform::EventSink* events) {
    const auto dir = speech_runtime_dir();
    // A second install would clear the folder the first one is filling.
    models::PathLock lock(dir);
    // Asked under the lock: a caller that had to wait finds the tree the first one finished and
    // returns it without installing again.
    if (const auto root = current_root(); root && runtime_supports_managed_models(*root)) {
        return *root;
    }
    // An error while unpacking the packaged archive ends the call. Only an archive that unpacks
    // but lacks a model id leads on to the download.
    if (const auto source = packaged_source()) {
        if (auto installed = install_bundled_runtime(*source, dir, kLabel); !installed) {
            return std::unexpected(std::move(installed.error()));
        }
        const auto root = current_root();
        if (!root) {
            return std::unexpected(
                std::string("Speech runtime extraction did not produce any files."));
        }
        if (runtime_supports_managed_models(*root)) {
            return *root;
        }
    }
    // A packaged tree that was found wanting stays in place until a downloaded archive has
    // arrived, because only its extraction empties `dir`.
    return download_runtime(events, dir);
}

}  // namespace wim_dax::tts
