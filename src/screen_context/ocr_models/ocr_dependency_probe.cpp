#include "screen_context/ocr_models/ocr_dependency_probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/log/log.h"
#include "platform/process/child_process.h"
#include "screen_context/ocr_models/ocr_model_files.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogTarget = "screen_context::ocr_models";

constexpr const char* kProbeScript =
    "import importlib.util, os, sys\n"
    "names = [n for n in os.environ.get('WIM_DAX_OCR_REQUIRED_MODULES', '').split(',') if n]\n"
    "sys.exit(1 if any(importlib.util.find_spec(n) is None for n in names) else 0)\n";

std::string_view required_python_modules(OcrBackendKind backend) {
    switch (backend) {
        case OcrBackendKind::PaddleDetRec:
            return "PIL,paddleocr";
        case OcrBackendKind::PaddleVl:
        case OcrBackendKind::TransformersVl:
            return "PIL,torch,transformers";
        case OcrBackendKind::MlxVl:
            return "PIL,mlx_vlm";
        case OcrBackendKind::TessdataPack:
            break;
    }
    return "";
}

struct DependencyCache {
    std::mutex mutex;
    std::map<OcrBackendKind, bool> outcomes;
};

DependencyCache& dependency_cache() {
    static auto* const cache = new DependencyCache();
    return *cache;
}

// True when the child exited with status 0 before `limit`; a child still running is killed.
bool exits_cleanly_within(process::ChildProcess& child, std::chrono::milliseconds limit,
                          OcrBackendKind backend) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto status = child.try_wait();
        if (!status) {
            return false;
        }
        if (*status) {
            const int wait_status = (*status)->wait_status;
            return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            log::warn(kLogTarget,
                      "The Python module check for {} did not finish within {} ms; stopped it",
                      ocr_backend_kind_name(backend), limit.count());
            child.kill_and_reap();
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

bool check_ocr_runtime_dependencies(const ocr_runtime::OcrRuntimePlaces& places,
                                    OcrBackendKind backend, std::chrono::milliseconds limit) {
    const auto python = ocr_runtime::locate_ocr_runtime_python(places);
    const auto root = ocr_runtime::locate_ocr_runtime_root(places);
    if (!python || !root) {
        return false;
    }
    auto child = process::ChildProcess::spawn({
        .program = *python,
        .arguments = {"-c", kProbeScript},
        .working_dir = *root,
        .environment = {{"WIM_DAX_OCR_REQUIRED_MODULES",
                         std::string(required_python_modules(backend))}},
        .stdout_fd = STDOUT_FILENO,
        .stderr_fd = STDERR_FILENO,
    });
    return child && exits_cleanly_within(*child, limit, backend);
}

bool ocr_model_runnable(const ocr_runtime::OcrRuntimePlaces& places, OcrBackendKind backend,
                        const std::filesystem::path& folder) {
    if (!ocr_model_files_present(backend, folder)) {
        return false;
    }
    if (backend == OcrBackendKind::TessdataPack) {
        return true;
    }
    DependencyCache& cache = dependency_cache();
    std::lock_guard lock(cache.mutex);
    if (const auto known = cache.outcomes.find(backend); known != cache.outcomes.end()) {
        return known->second;
    }
    const bool available = check_ocr_runtime_dependencies(places, backend);
    cache.outcomes.emplace(backend, available);
    return available;
}

void clear_ocr_dependency_probe_cache() {
    DependencyCache& cache = dependency_cache();
    std::lock_guard lock(cache.mutex);
    cache.outcomes.clear();
}

}  // namespace wim_dax::screen_context::ocr_models
