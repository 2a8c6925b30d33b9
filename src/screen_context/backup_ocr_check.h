#pragma once

// The screen-context manager with the check, on a thread of its own, whether the backup text
// recogniser (tesseract) can run.

#include <memory>

#include "screen_context/context_capture_manager.h"

namespace wim_dax::screen_context {

std::shared_ptr<ContextCaptureManager> start_backup_ocr_check();

}  // namespace wim_dax::screen_context
