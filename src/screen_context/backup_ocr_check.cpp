#include "screen_context/backup_ocr_check.h"

#include <filesystem>
#include <optional>
#include <string>

#include "platform/logging/log.h"
#include "platform/process/program_path.h"
#include "platform/threads/thread.h"

namespace wim_dax::screen_context {
namespace {

void check_backup_ocr() {
    if (const auto tesseract = process::find_on_path("tesseract")) {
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
