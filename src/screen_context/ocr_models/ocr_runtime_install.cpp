#include "screen_context/ocr_models/ocr_runtime_install.h"

#include <cstdlib>
#include <mutex>

#include "models/service_endpoints.h"
#include "screen_context/ocr_models/ocr_dependency_probe.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;

// Two callers never unpack into the same folder at once.
std::mutex& install_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<fs::path> complete_root(const fs::path& destination) {
    auto root = ocr_runtime::find_installed_ocr_runtime_root(destination);
    if (root) {
        clear_ocr_dependency_probe_cache();
    }
    return root;
}

}  // namespace

OcrRuntimeArchive ocr_runtime_archive() {
    const char* pinned = std::getenv("WIM_DAX_OCR_RUNTIME_SHA256");
    return {.base_url = models::hugging_face_base_url(),
            .sha256 =
                pinned != nullptr ? std::string(pinned) : std::string(WIM_DAX_OCR_RUNTIME_SHA256)};
}

std::expected<fs::path, std::string> ocr_runtime_dir(OcrModelsHost& host) {
    const auto models = host.ocr_models_dir();
    if (!models) {
        return std::unexpected("Failed to resolve OCR runtime dir: " + models.error());
    }
    return models->parent_path() / "ocr-runtime";
}

std::expected<fs::path, std::string> ensure_ocr_runtime(OcrModelsHost& host,
                                                        std::string_view catalog_id) {
    (void)catalog_id;
    const auto runtime_dir = ocr_runtime_dir(host);
    if (!runtime_dir) {
        return std::unexpected(runtime_dir.error());
    }
    const fs::path destination = *runtime_dir / ocr_runtime::kOcrRuntimePlatformFolder;
    if (auto root = complete_root(destination)) {
        return *root;
    }
    const std::lock_guard lock(install_mutex());
    // The caller that held the lock may have installed it meanwhile.
    if (auto root = complete_root(destination)) {
        return *root;
    }
    // No archive can be verified yet: nothing is fetched.
    return std::unexpected(std::string(kNoVerifiedOcrRuntime));
}

}  // namespace wim_dax::screen_context::ocr_models
