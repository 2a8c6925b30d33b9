#include "screen_context/backup_ocr_check.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "platform/logging/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::screen_context {
namespace {

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const auto candidate = std::filesystem::path(folder) / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

void check_backup_ocr() {
    if (const auto tesseract = find_on_path("tesseract")) {
        log::info("screen_context", "Backup OCR ready (system tessdata): tesseract={}",
                  tesseract->string());
    } else {
        log::debug("screen_context", "Backup OCR blocked: tesseract binary not found");
    }
}

}  // namespace

std::shared_ptr<ContextCaptureManager> start_backup_ocr_check() {
    (void)threads::spawn_detached({}, check_backup_ocr);
    return std::make_shared<ContextCaptureManager>();
}

}  // namespace wim_dax::screen_context
