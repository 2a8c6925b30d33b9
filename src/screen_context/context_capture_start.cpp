#include "screen_context/context_capture_start.h"

#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "screen_context/tesseract_backup.h"

namespace wim_dax::screen_context {

std::shared_ptr<ContextCaptureManager> start_context_capture(
    std::shared_ptr<CaptureLoopHost> host) {
    report_backup_ocr_readiness();
    auto manager = std::make_shared<ContextCaptureManager>();
    // Detached: it holds the manager and host; the loop ends once its host stops running.
    auto started = threads::spawn_detached({.name = "screen-context-capture"}, [manager, host] {
        SystemLoopClock clock;
        CaptureLoop(*manager, *host, clock).run();
    });
    if (!started) {
        log::error("screen_context", "Screen context capture thread could not start: {}",
                   started.error());
    }
    return manager;
}

}  // namespace wim_dax::screen_context
