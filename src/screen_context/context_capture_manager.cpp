#include "screen_context/context_capture_manager.h"

#include "settings/unicode_text.h"

namespace wim_dax::screen_context {

ContextCaptureManager::Access ContextCaptureManager::lock() {
    return Access(std::unique_lock(mutex_), cache_);
}

std::optional<ContextCaptureManager::Access> ContextCaptureManager::try_lock() {
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::nullopt;
    }
    return Access(std::move(guard), cache_);
}

std::optional<ScreenContextCapture> latest_capture_for_app(
    const CaptureCache& cache, const std::optional<std::string_view>& target_bundle_id,
    std::uint64_t stale_limit_ms, std::int64_t now_ms) {
    const ScreenContextCapture* newest = nullptr;
    for (const ScreenContextCapture& capture : cache) {
        if (now_ms - capture.captured_at_ms > static_cast<std::int64_t>(stale_limit_ms)) {
            continue;
        }
        if (target_bundle_id &&
            (!capture.bundle_id || settings::to_lower_ascii(*capture.bundle_id) !=
                                       settings::to_lower_ascii(*target_bundle_id))) {
            continue;
        }
        if (newest == nullptr || capture.captured_at_ms > newest->captured_at_ms) {
            newest = &capture;
        }
    }
    return newest == nullptr ? std::nullopt : std::optional(*newest);
}

}  // namespace wim_dax::screen_context
