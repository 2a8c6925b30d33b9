/*
 * Returns the path of the offline speech program, installing the runtime first when it is not
 * there. The lookup, the install and a second lookup all run under one lock on the runtime folder.
 * The wheel installer does the actual work and reports its steps through a callback, which is
 * turned here into download progress events.
 */
#include "tts/packs/sherpa_runtime.h"

#include <optional>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/path_lock.h"
#include "models/tts_hf_download.h"
#include "tts/packs/sherpa_wheels.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = "bin/sherpa-onnx-offline-tts";

// An older install may wrap the runtime in a folder named after its release.
std::optional<fs::path> installed_program(const fs::path& folder) {
    // Both layouts are resolved to one root, and the program must be a regular file below it; a
    // folder without it counts as not installed.
    const auto root = models::find_extracted_root_dir(folder);
    std::error_code error;
    if (root && fs::is_regular_file(*root / kProgram, error)) {
        return *root / kProgram;
    }
    return std::nullopt;
}

// Without a sink the returned callback is empty, so whoever receives it must test it before
// calling. Otherwise it keeps its own copy of the id but only the pointer to the sink, which has
// to outlive the callback.
SherpaStepReport progress_to(platform::EventSink* events, std::string_view progress_id) {
    if (events == nullptr) {
        return {};
    }
    return [events, id = std::string(progress_id)](
               std::string_view stage, std::optional<std::string> file,
               std::optional<std::size_t> index, std::size_t count) {
        models::emit_tts_hf_download_progress(*events, {.repo_id = id,
                                                        .stage = std::string(stage),
                                                        .file = std::move(file),
                                                        .file_index = index,
                                                        .file_count = count});
    };
}

}  // namespace

std::expected<fs::path, std::string> sherpa_runtime_dir() {
    const auto models = core::tts_models_dir();
    if (!models) {
        return std::unexpected("TTS dir error: " + models.error());
    }
    return *models / "runtime" / "sherpa-onnx-linux-x64";
}

std::expected<fs::path, std::string> ensure_sherpa_runtime(platform::EventSink* events,
                                                           const models::CancelFlag& cancel,
                                                           std::string_view progress_id) {
    const auto folder = sherpa_runtime_dir();
    if (!folder) {
        return folder;
    }
    // One install at a time; a second caller finds what the first put in place.
    const models::PathLock lock(*folder);
    // Looked up only after the lock is held; a check made before it could miss an install that
    // finished during the wait and start another.
    if (auto installed = installed_program(*folder)) {
        return *installed;
    }
    if (auto done = install_sherpa_wheels(*folder, progress_to(events, progress_id), cancel);
        !done) {
        return std::unexpected(std::move(done.error()));
    }
    // Looked up again instead of assumed, so a reported success without the program becomes an
    // error and not a path to nothing.
    if (auto installed = installed_program(*folder)) {
        return *installed;
    }
    return std::unexpected(std::string(
        "Sherpa-ONNX runtime download completed, but the offline-tts binary is missing."));
}

}  // namespace wim_dax::tts
