#include "screen_context/capture_loop.h"

#include <algorithm>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/screen_capture/screen_capture_bridge.h"
#include "platform/text/unicode_case.h"
#include "screen_context/snippet_ranking.h"
#include "settings/app_settings.h"

namespace wim_dax::screen_context {
namespace {

using namespace std::chrono_literals;
using settings::ContextCaptureMode;

constexpr auto kPassSleep = 750ms;
constexpr auto kOffSleep = 2s;

bool is_excluded(const settings::AppSettings& settings, std::string_view bundle_id) {
    return std::ranges::any_of(settings.screen_context_excluded_bundle_ids,
                               [&](const std::string& excluded) {
                                   return text::equals_ignore_ascii_case(excluded, bundle_id);
                               });
}

std::optional<std::string> bundle_of(const std::optional<ActiveAppContext>& app) {
    return app ? std::optional(app->bundle_id) : std::nullopt;
}

bool is_power_of_two(std::uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

std::optional<ActiveOcrModel> model_for(const settings::AppSettings& settings,
                                        const ActiveOcrModelRecord& record) {
    const auto& selected = settings.screen_context_ocr_neural_model_id;
    if (!selected || record.requested_id != selected) {
        return std::nullopt;
    }
    return record.resolved;
}

}  // namespace

struct CaptureLoop::Decision {
    std::string source;
};

std::int64_t SystemLoopClock::wall_ms() {
    return wall_clock_ms();
}

std::chrono::steady_clock::time_point SystemLoopClock::monotonic() {
    return std::chrono::steady_clock::now();
}

void SystemLoopClock::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::uint64_t capture_back_off_ms(std::string_view error, std::uint32_t failures) {
    if (platform::screen_capture::lasting_capture_failure(error)) {
        return 30000;
    }
    const std::uint64_t base =
        error.find("Active display was unavailable") != std::string_view::npos ? 3000 : 2000;
    const std::uint32_t shift = std::min<std::uint32_t>(std::max(failures, 1u), 5) - 1;
    return std::min<std::uint64_t>(base << shift, 20000);
}

CaptureLoop::CaptureLoop(ContextCaptureManager& manager, CaptureLoopHost& host, LoopClock& clock)
    : manager_(manager), host_(host), clock_(clock), last_attempt_(clock.monotonic() - 60s) {}

void CaptureLoop::run() {
    while (host_.running()) {
        run_once();
    }
}

std::chrono::milliseconds CaptureLoop::interval(const settings::AppSettings& settings) const {
    switch (settings.context_capture_mode) {
        case ContextCaptureMode::AdaptiveCache:
            return 4000ms;
        case ContextCaptureMode::MostlyOnDemand:
            return 12000ms;
        case ContextCaptureMode::AlwaysFrequent:
            break;
    }
    return 1500ms;
}

void CaptureLoop::emit_status(ContextCaptureStatus before, ContextCaptureStatus after) {
    if (before != after) {
        host_.emit("screen-context-status", history::to_word(after));
    }
}

void CaptureLoop::set_status(ContextCaptureStatus status, bool clear_request) {
    ContextCaptureStatus before;
    {
        const auto access = manager_.lock();
        before = std::exchange(access.state().status, status);
        if (clear_request) {
            access.state().immediate_requested = false;
        }
    }
    emit_status(before, status);
}

void CaptureLoop::run_once() {
    const settings::AppSettings settings = host_.settings();
    if (!settings.screen_context_enabled) {
        set_status(ContextCaptureStatus::Disabled, true);
        clock_.sleep(kOffSleep);
        return;
    }
    const std::optional<std::string> front = bundle_of(host_.front_app());
    if (front && is_excluded(settings, *front)) {
        set_status(ContextCaptureStatus::ExcludedApp, true);
        clock_.sleep(kOffSleep);
        previous_app_ = front;
        return;
    }
    if (!route_checked_) {
        route_checked_ = true;
        // Where the session offers no way to read the screen, the status says so from the
        // start rather than once a dictation has ended the idle pause and a capture failed.
        if (!host_.capture_route())
            on_failure(host_.capture_unavailable_reason());
    }
    if (const auto decision = decide(settings, front)) {
        capture(settings, decision->source);
        last_attempt_ = clock_.monotonic();
    }
    clock_.sleep(kPassSleep);
    previous_app_ = front;
}

std::optional<CaptureLoop::Decision> CaptureLoop::decide(const settings::AppSettings& settings,
                                                         const std::optional<std::string>& front) {
    const std::int64_t now_ms = clock_.wall_ms();
    const std::uint64_t idle_since = host_.last_transcription_start_ms();
    const auto due_now = [&] {
        return std::max(clock_.monotonic() - last_attempt_,
                        std::chrono::steady_clock::duration{}) >= interval(settings);
    };
    const bool app_changed = front != previous_app_;
    ContextCaptureStatus before;
    {
        const auto access = manager_.lock();
        ContextCaptureState& state = access.state();
        const bool changed =
            settings.context_capture_mode == ContextCaptureMode::AdaptiveCache && app_changed;
        const bool retry_ok =
            static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0)) >= state.next_retry_at_ms;
        const bool idle = idle_since == 0 ||
                          saturating_age(now_ms, static_cast<std::int64_t>(idle_since)) >
                              static_cast<std::int64_t>(settings.screen_context_idle_threshold_ms);
        if (settings.screen_context_pause_on_idle && !state.immediate_requested && idle) {
            // Only the user mends a missing permission: the pause does not hide it.
            if (state.status == ContextCaptureStatus::PermissionDenied)
                return std::nullopt;
            before = std::exchange(state.status, ContextCaptureStatus::PausedIdle);
        } else {
            if (!retry_ok || !(state.immediate_requested || due_now() || changed)) {
                return std::nullopt;
            }
            state.immediate_requested = false;
            state.status = ContextCaptureStatus::Pending;
            const char* source = due_now()     ? "periodic"
                                 : app_changed ? "adaptive_app_change"
                                               : "immediate";
            return Decision{source};
        }
    }
    emit_status(before, ContextCaptureStatus::PausedIdle);
    return std::nullopt;
}

void CaptureLoop::capture(const settings::AppSettings& settings, std::string_view source) {
    const CaptureRequest request{.quality = settings.screen_context_ocr_quality,
                                 .word_budget = settings.screen_context_token_budget,
                                 .timeout_ms = settings.screen_context_ocr_timeout_ms,
                                 .model = model_for(settings, host_.active_ocr_model())};
    std::optional<std::string> route = host_.capture_route();
    const auto started = clock_.monotonic();
    auto payload = host_.capture(request);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(clock_.monotonic() - started, std::chrono::steady_clock::duration{}));
    {
        const auto access = manager_.lock();
        access.state().last_capture_ms = static_cast<std::uint64_t>(took.count());
        access.state().last_capture_limit_ms = request.timeout_ms;
        access.state().capture_route = std::move(route);
    }
    if (!payload) {
        on_failure(payload.error());
        return;
    }
    on_success(settings, source, std::move(*payload));
}

void CaptureLoop::on_failure(const std::string& error) {
    const bool permission = platform::screen_capture::lasting_capture_failure(error);
    const ContextCaptureStatus status =
        permission ? ContextCaptureStatus::PermissionDenied : ContextCaptureStatus::Failed;
    const std::int64_t now_ms = clock_.wall_ms();
    ContextCaptureStatus before;
    std::uint32_t failures;
    std::uint64_t back_off;
    bool repeated;
    {
        const auto access = manager_.lock();
        ContextCaptureState& state = access.state();
        repeated = state.consecutive_failures > 0 && state.last_error == error;
        before = std::exchange(state.status, status);
        state.has_screen_permission = !permission;
        state.last_error = error;
        if (state.consecutive_failures < std::numeric_limits<std::uint32_t>::max()) {
            ++state.consecutive_failures;
        }
        failures = state.consecutive_failures;
        back_off = capture_back_off_ms(error, failures);
        state.next_retry_at_ms =
            static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0)) + back_off;
    }
    emit_status(before, status);
    const std::string message =
        error.find("Active display was unavailable") != std::string::npos
            ? fmt::format(
                  "Screen context capture failed: active display unavailable. Retrying "
                  "in {}ms; check that an X11 display is running and reachable (DISPLAY), "
                  "and whether the app is running in a headless/remote session.",
                  back_off)
            : fmt::format("Screen context capture failed: {}{} Retrying in {}ms.", error,
                          error.ends_with('.') ? "" : ".", back_off);
    // A missing permission stays missing until the user acts: it is said when it begins.
    if (permission ? !repeated : is_power_of_two(failures)) {
        log::warn("screen_context", "{}", message);
        return;
    }
    log::debug("screen_context", "{} Consecutive failures: {}.", message, failures);
}

void CaptureLoop::on_success(const settings::AppSettings& settings, std::string_view source,
                             NativeScreenContextPayload payload) {
    ScreenContextSnapshot snapshot{
        .snippets = rank_snippets(payload.snippets, settings.screen_context_token_budget),
        .source = std::string(source),
        .active_app = host_.front_app(),
        .captured_at_ms = payload.captured_at_ms,
        .display_id = payload.display_id,
        .shareable = !settings.local_privacy_mode};
    ContextCaptureStatus before;
    {
        const auto access = manager_.lock();
        ContextCaptureState& state = access.state();
        state.has_screen_permission = true;
        state.last_error.reset();
        before = std::exchange(state.status, ContextCaptureStatus::Ready);
        state.consecutive_failures = 0;
        state.next_retry_at_ms = 0;
        state.snapshots.push_back(std::move(snapshot));
        while (state.snapshots.size() > kCacheCapacity) {
            state.snapshots.pop_front();
        }
    }
    emit_status(before, ContextCaptureStatus::Ready);
    host_.emit("screen-context-capture", {{"captured_at_ms", payload.captured_at_ms}});
}

}  // namespace wim_dax::screen_context
