#include "commands/refinement_preview/screen_context_diagnostics.h"

#include <algorithm>
#include <optional>

#include "history/history_entry.h"

namespace wim_dax::commands::refinement_preview {
namespace {

using history::ContextCaptureStatus;

const screen_context::ScreenContextCapture* newest(const screen_context::CaptureCache& cache) {
    const auto found = std::ranges::max_element(
        cache, {}, [](const auto& capture) { return capture.captured_at_ms; });
    return found == cache.end() ? nullptr : &*found;
}

ContextCaptureStatus capture_status(const screen_context::ScreenContextCapture* latest,
                                    const settings::AppSettings& settings, std::uint64_t age_ms) {
    if (!settings.screen_context_enabled) {
        return ContextCaptureStatus::Disabled;
    }
    if (latest == nullptr) {
        return ContextCaptureStatus::Pending;
    }
    return age_ms > settings.screen_context_stale_threshold_ms ? ContextCaptureStatus::Stale
                                                               : ContextCaptureStatus::Ready;
}

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json screen_context_diagnostics(screen_context::ContextCaptureManager& manager,
                                                  const settings::AppSettings& settings,
                                                  std::int64_t now_ms) {
    const auto access = manager.lock();
    const auto& cache = access.cache();
    const auto* latest = newest(cache);
    std::optional<std::int64_t> captured_at;
    std::optional<std::uint64_t> age;
    std::optional<std::string> preview;
    if (latest != nullptr) {
        captured_at = latest->captured_at_ms;
        age = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now_ms - *captured_at));
        preview = latest->source_text;
    }
    nlohmann::ordered_json json;
    json["status"] = history::to_word(capture_status(latest, settings, age.value_or(0)));
    // X11 lets every client read the screen: there is no permission to lack.
    json["has_screen_permission"] = true;
    json["cache_size"] = cache.size();
    json["latest_capture_at_ms"] = or_null(captured_at);
    json["latest_context_age_ms"] = or_null(age);
    // Captures here record neither their display nor their source, and failures are not kept.
    json["latest_display_id"] = nullptr;
    json["latest_source"] = nullptr;
    json["latest_preview_text"] = or_null(preview);
    json["last_error"] = nullptr;
    return json;
}

}  // namespace wim_dax::commands::refinement_preview
