#include "llm/refine_models/llm_folder_watch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/refine_models/refine_app.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::llm::refine_models {
namespace {

// A copy arrives in many writes: one announcement once the file has been quiet this long.
constexpr std::chrono::milliseconds kQuiet{500};

bool names_a_gguf(const std::filesystem::path& path) {
    return text::equals_ignore_ascii_case(path.extension().string(), ".gguf");
}

}  // namespace

std::expected<LlmFolderWatch, std::string> watch_llm_folder(platform::EventSink& events) {
    const auto folder = core::llm_models_dir();
    if (!folder) {
        return std::unexpected(local_llm::llm_folder_error(folder.error()));
    }
    const std::filesystem::path llm = *folder;
    std::error_code error;
    std::filesystem::create_directories(llm, error);
    if (error) {
        return std::unexpected(local_llm::llm_folder_error(error.message()));
    }
    auto watcher = file_watch::RecursiveWatcher::create(
        kQuiet, [&events](const file_watch::WatchBatch& batch) {
            // A lost queue may have hidden a model, so it is announced too.
            if (!batch.errors.empty() || std::ranges::any_of(batch.paths, names_a_gguf)) {
                emit_event(events, "refine-models-changed", nullptr);
            }
        });
    if (!watcher) {
        return std::unexpected(watcher.error());
    }
    if (auto watched = (*watcher)->watch(llm); !watched) {
        return std::unexpected(watched.error());
    }
    return LlmFolderWatch{std::move(*watcher)};
}

}  // namespace wim_dax::llm::refine_models
