/*
 * Installs a llama-server runtime when none is found. One lock covers the whole run: download into
 * a hidden folder, unpack into a fresh one, move the folder holding the program to its versioned
 * place, set the permission bits and write a receipt. The first reported error ends the run. The
 * working folders lie below the same runtime folder as the final one, which lets the move be a
 * plain rename. Download progress uses the same event name as model downloads, with stages of its
 * own.
 */
#include "llm/refine_models/llama_runtime_install.h"

#include <cmath>
#include <fstream>
#include <mutex>

#include <fmt/core.h>

#include "llm/local_llm/llm_folders.h"
#include "models/archive_extraction.h"
#include "models/artifact_download.h"
#include "platform/kv_store/file_write.h"
#include "platform/random/random.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

// Where the runtime comes from, for a person who has none.
constexpr std::string_view kNoRuntimeText =
    "Wim Dax Local has no llama-server: scripts/setup.sh builds one from the pinned llama.cpp "
    "source when it reaches the package index, or WIM_DAX_LLAMA_RUNTIME_URL, "
    "WIM_DAX_LLAMA_RUNTIME_SIZE and WIM_DAX_LLAMA_RUNTIME_SHA256 name a release archive to "
    "install.";

// The static is created once on first use, even when two threads arrive together. It orders
// installs inside this process only.
std::mutex& runtime_install_lock() {
    static std::mutex lock;
    return lock;
}

// Two events leave for one record: the general artifact event and the refine one. The refine
// payload is built first because the record is then moved away; stage points at a literal and
// survives the move.
void emit_runtime_install_progress(platform::EventSink& events, std::string_view model_id,
                                   models::ArtifactDownloadProgress record) {
    const std::string_view stage =
        record.phase == "complete" ? "installing_runtime" : "downloading_runtime";
    nlohmann::json payload = {
        {"downloaded", record.downloaded_bytes},
        {"model_id", model_id},
        {"percentage", std::isfinite(record.percentage) ? nlohmann::json(record.percentage)
                                                        : nlohmann::json(nullptr)},
        {"stage", stage},
        {"total", record.total_bytes}};
    models::emit_artifact_download_progress(events, std::move(record));
    emit_event(events, "refine-download-progress", payload);
}

std::expected<void, std::string> download_archive(RefineApp& app, std::string_view model_id,
                                                  const fs::path& downloads,
                                                  const models::CancelFlag& cancel) {
    const RuntimeDescriptor runtime = app.runtime();
    // Checked before anything is written to disk. A URL without a hash is refused too, since the
    // archive could then not be verified.
    if (runtime.sha256.empty() || runtime.url.empty()) {
        return std::unexpected(std::string(kNoRuntimeText));
    }
    std::error_code error;
    fs::create_directories(downloads, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create the local LLM runtime folder: {}", error.message()));
    }
    // Only success is returned, not the path, so install_llama_runtime builds the archive's
    // location again from the same name and folder. Both must stay in step.
    const std::string archive = llama_runtime_archive_name();
    auto downloaded = models::download_artifact(
        {.domain = "refine-runtime",
         .artifact_id = fmt::format("llama.cpp-{}-{}", local_llm::kRuntimeVersion,
                                    local_llm::kRuntimePlatform),
         .url = runtime.url,
         .partial_path = downloads / fmt::format("{}.partial", archive),
         .destination = downloads / archive,
         .expected_size = runtime.size,
         .expected_sha256 = runtime.sha256,
         .cancel_flag = cancel,
         .progress = [&app, id = std::string(model_id)](models::ArtifactDownloadProgress record) {
             // The id is copied because model_id is only a view, while app is held by reference
             // and must outlive the transfer.
             emit_runtime_install_progress(app.events, id, std::move(record));
         }});
    if (!downloaded) {
        return std::unexpected(downloaded.error());
    }
    return {};
}

// Moves what the archive held into the installed folder and marks it installed.
std::expected<void, std::string> place_runtime(const fs::path& runtime_dir,
                                               const fs::path& extraction, const fs::path& archive,
                                               std::string_view sha256) {
    // The program is searched for, so the archive's own folder layout does not matter. If it is
    // found at "build/bin/llama-server", the "bin" folder becomes the installed one and files
    // beside the program come along; whatever lies outside that folder is deleted with the
    // extraction.
    const auto program = local_llm::find_llama_server_binary(extraction);
    if (!program) {
        return std::unexpected(std::string("The llama.cpp archive did not contain llama-server."));
    }
    if (!program->has_parent_path()) {
        return std::unexpected(std::string("The llama.cpp runtime layout is invalid."));
    }
    const fs::path unpacked = program->parent_path();
    const fs::path installed = runtime_dir / fmt::format("llama-{}", local_llm::kRuntimeVersion);
    std::error_code error;
    // The caller gets here only when no installed runtime was found, so a folder of this name is
    // treated as incomplete. It has to go first because a rename onto a folder with files in it
    // fails.
    if (fs::exists(installed, error)) {
        fs::remove_all(installed, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to replace the incomplete runtime: {}", error.message()));
        }
    }
    fs::rename(unpacked, installed, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to finish installing llama.cpp: {}", error.message()));
    }
    // Must follow the rename, since the unpacked folder lies inside the extraction folder or is
    // that folder itself. Errors are ignored: leftovers do not undo an install that is already in
    // place.
    fs::remove_all(extraction, error);
    fs::remove(archive, error);
    if (auto executable = make_llama_server_executable(installed / local_llm::kServerProgram);
        !executable) {
        return executable;
    }
    // Doubled braces are fmt's escape for single ones. The values are inserted without JSON
    // escaping, so none may hold a quote or a backslash. The receipt comes last, after the move
    // and the permission change have succeeded.
    const std::string receipt = fmt::format(
        R"({{"runtime":"{}","version":"{}","platform":"{}","sha256":"{}"}})"
        "\n",
        local_llm::kRuntimeName, local_llm::kRuntimeVersion, local_llm::kRuntimePlatform, sha256);
    if (auto written = kv_store::write_file_atomically(installed / "wim-dax-runtime.json", receipt);
        !written) {
        return std::unexpected(
            fmt::format("Failed to write the runtime receipt: {}", written.error()));
    }
    return {};
}

}  // namespace

std::string llama_runtime_archive_name() {
    return fmt::format("llama-{}-bin-{}.tar.gz", local_llm::kRuntimeVersion,
                       local_llm::kRuntimePlatform);
}

std::expected<void, std::string> install_llama_runtime(RefineApp& app, std::string_view model_id,
                                                       const models::CancelFlag& cancel) {
    // The lock is taken before the check, so a caller that waited for another install finds its
    // result and returns without a second download. The wait itself does not look at the cancel
    // flag.
    const std::lock_guard lock(runtime_install_lock());
    if (local_llm::local_llm_runtime_dir()) {
        return {};
    }
    const auto runtime_dir = local_llm::llama_cpp_runtime_dir(true);
    if (!runtime_dir) {
        return std::unexpected(runtime_dir.error());
    }
    const fs::path downloads = *runtime_dir / ".downloads";
    if (auto downloaded = download_archive(app, model_id, downloads, cancel); !downloaded) {
        return downloaded;
    }
    // The last point at which a cancel is noticed, because unpacking and placing do not take the
    // flag. The finished archive stays in the downloads folder.
    if (models::is_cancelled(cancel)) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    const fs::path archive = downloads / llama_runtime_archive_name();
    // A new random name for each attempt keeps files of an earlier, interrupted extraction from
    // mixing with this one.
    const fs::path extraction = *runtime_dir / fmt::format(".extracting-{}", random::uuid_v4());
    if (auto extracted = extract_llama_runtime_archive(archive, extraction); !extracted) {
        return extracted;
    }
    return place_runtime(*runtime_dir, extraction, archive, app.runtime().sha256);
}

std::expected<void, std::string> extract_llama_runtime_archive(const fs::path& archive,
                                                               const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create runtime extraction folder: {}", error.message()));
    }
    // Opened only to test that it can be read, so a missing archive is reported as such and not as
    // a failed extraction.
    if (!std::ifstream(archive, std::ios::binary)) {
        return std::unexpected(
            fmt::format("Failed to open llama.cpp archive: {}",
                        std::error_code(errno, std::generic_category()).message()));
    }
    if (auto unpacked = models::unpack_tar_gz(archive, folder); !unpacked) {
        return std::unexpected(
            fmt::format("Failed to extract llama.cpp runtime: {}", unpacked.error()));
    }
    return {};
}

std::expected<void, std::string> make_llama_server_executable(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to inspect runtime permissions: {}", error.message()));
    }
    // The replace option sets the whole mask, so the current bits are read first and merged in:
    // 0664 becomes 0775, not 0755.
    fs::permissions(path, status.permissions() | static_cast<fs::perms>(0755),
                    fs::perm_options::replace, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to make llama-server executable: {}", error.message()));
    }
    return {};
}

}  // namespace wim_dax::llm::refine_models
