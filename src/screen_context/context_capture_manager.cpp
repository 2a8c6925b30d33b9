#include "screen_context/context_capture_manager.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "bindings/json/json_writer.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "screen_context/screen_context_record_fields.h"

namespace wim_dax::screen_context {

std::int64_t wall_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::int64_t saturating_age(std::int64_t now_ms, std::int64_t then_ms) {
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now_ms, then_ms, &age)) {
        return then_ms < 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
    }
    return age;
}

nlohmann::ordered_json diagnostics_json(const ScreenContextDiagnostics& diagnostics) {
    return *bindings::write_json_value(diagnostics);
}

namespace {

void describe_health(const ContextCaptureState& state, ScreenContextDiagnostics& diagnostics) {
    if (!state.last_capture_ms) {
        return;
    }
    const std::uint64_t took = *state.last_capture_ms;
    diagnostics.latest_capture_duration_ms = took;
    if (state.last_error) {
        diagnostics.capture_health = std::string(kCaptureFailing);
        diagnostics.capture_health_reason = state.last_error;
        return;
    }
    const bool slow = took * 4 > std::uint64_t{state.last_capture_limit_ms} * 3;
    diagnostics.capture_health = std::string(slow ? kCaptureSlow : kCaptureLive);
    diagnostics.capture_health_reason = fmt::format(
        "The last capture took {} ms of its {} ms limit.", took, state.last_capture_limit_ms);
}

}  // namespace

ContextCaptureManager::Access ContextCaptureManager::lock() {
    return Access(std::unique_lock(mutex_), state_);
}

std::optional<ContextCaptureManager::Access> ContextCaptureManager::try_lock() {
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock()) {
        return std::nullopt;
    }
    return Access(std::move(guard), state_);
}

void ContextCaptureManager::request_immediate_capture(std::string_view reason) {
    {
        const std::lock_guard guard(mutex_);
        state_.immediate_requested = true;
        if (state_.status != ContextCaptureStatus::PermissionDenied) {
            state_.status = ContextCaptureStatus::Pending;
        }
    }
    log::debug("screen_context", "Requested immediate screen context capture: {}", reason);
}

ScreenContextDiagnostics ContextCaptureManager::screen_context_history_metadata(
    std::int64_t now_ms) {
    const std::lock_guard guard(mutex_);
    ScreenContextDiagnostics diagnostics{.status = state_.status,
                                         .has_screen_permission = state_.has_screen_permission,
                                         .cache_size = state_.snapshots.size(),
                                         .last_error = state_.last_error,
                                         .capture_route = state_.capture_route};
    describe_health(state_, diagnostics);
    if (state_.snapshots.empty()) {
        return diagnostics;
    }
    const ScreenContextSnapshot& newest = state_.snapshots.back();
    diagnostics.latest_capture_at_ms = newest.captured_at_ms;
    diagnostics.latest_context_age_ms = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, saturating_age(now_ms, newest.captured_at_ms)));
    diagnostics.latest_display_id = newest.display_id;
    diagnostics.latest_source = newest.source;
    if (!newest.snippets.empty()) {
        diagnostics.latest_preview_text = newest.snippets.front().text;
    }
    return diagnostics;
}

std::optional<ScreenContextSnapshot> ContextCaptureManager::latest_snapshot(
    std::uint64_t max_age_ms, std::int64_t now_ms,
    const std::optional<std::string_view>& bundle_id) {
    const std::lock_guard guard(mutex_);
    return find_cached_screen_context(state_.snapshots, bundle_id, max_age_ms, now_ms);
}

std::optional<ScreenContextSnapshot> find_cached_screen_context(
    const SnapshotCache& cache, const std::optional<std::string_view>& bundle_id,
    std::uint64_t window_ms, std::int64_t now_ms) {
    for (auto entry = cache.rbegin(); entry != cache.rend(); ++entry) {
        const std::int64_t age = saturating_age(now_ms, entry->captured_at_ms);
        if (age > 0 && static_cast<std::uint64_t>(age) > window_ms) {
            continue;
        }
        if (bundle_id && (!entry->active_app || !text::equals_ignore_ascii_case(
                                                    entry->active_app->bundle_id, *bundle_id))) {
            continue;
        }
        return *entry;
    }
    return std::nullopt;
}

}  // namespace wim_dax::screen_context
