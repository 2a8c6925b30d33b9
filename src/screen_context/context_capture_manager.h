#pragma once

// The screen-context state shared by the capture thread and its readers: the cache of the
// three newest snapshots, the status, the back-off and the last error, behind one mutex that
// is held only for a read or an update.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "history/history_entry.h"
#include "screen_context/screen_context_snapshot.h"

namespace wim_dax::screen_context {

using history::ContextCaptureStatus;
using SnapshotCache = std::deque<ScreenContextSnapshot>;  // oldest first

inline constexpr std::size_t kCacheCapacity = 3;

struct ContextCaptureState {
    SnapshotCache snapshots;
    std::optional<std::string> last_error;
    std::uint64_t next_retry_at_ms = 0;  // wall clock
    std::uint32_t consecutive_failures = 0;
    bool has_screen_permission = false;
    bool immediate_requested = false;
    ContextCaptureStatus status = ContextCaptureStatus::Failed;
    // How long the latest capture took, and the time limit it was given; none before the first.
    std::optional<std::uint64_t> last_capture_ms;
    std::uint32_t last_capture_limit_ms = 0;
    // What the latest capture read the screen through; none before the first.
    std::optional<std::string> capture_route;
};

// "live", "slow" (the latest capture used more than three quarters of its limit) or "failing"
// (it failed), by the latest capture.
inline constexpr std::string_view kCaptureLive = "live";
inline constexpr std::string_view kCaptureSlow = "slow";
inline constexpr std::string_view kCaptureFailing = "failing";

struct ScreenContextDiagnostics {
    ContextCaptureStatus status = ContextCaptureStatus::Failed;
    bool has_screen_permission = false;
    std::size_t cache_size = 0;
    std::optional<std::int64_t> latest_capture_at_ms;
    std::optional<std::uint64_t> latest_context_age_ms;
    std::optional<std::uint32_t> latest_display_id;
    std::optional<std::string> latest_source;
    std::optional<std::string> latest_preview_text;
    std::optional<std::string> last_error;
    std::optional<std::uint64_t> latest_capture_duration_ms;
    // One of the three words above, and why: the error, or the time against the limit.
    std::optional<std::string> capture_health;
    std::optional<std::string> capture_health_reason;
    // What the latest capture read the screen through ("wlr-screencopy (grim)", ...); none
    // before the first or where the session offers no route.
    std::optional<std::string> capture_route;
};

// The thirteen keys in order, absent values as null.
nlohmann::ordered_json diagnostics_json(const ScreenContextDiagnostics& diagnostics);

class ContextCaptureManager {
public:
    // Holds the manager's lock while it exists.
    class Access {
    public:
        Access(std::unique_lock<std::mutex> lock, ContextCaptureState& state)
            : lock_(std::move(lock)), state_(&state) {}
        ContextCaptureState& state() const { return *state_; }
        SnapshotCache& cache() const { return state_->snapshots; }

    private:
        std::unique_lock<std::mutex> lock_;
        ContextCaptureState* state_;
    };

    Access lock();
    // None while another thread holds the lock: a dictation never waits for the capture thread.
    std::optional<Access> try_lock();

    // Asks the capture thread for a capture at its next pass; no wake-up, no event.
    void request_immediate_capture(std::string_view reason);
    ScreenContextDiagnostics screen_context_history_metadata(std::int64_t now_ms);
    std::optional<ScreenContextSnapshot> latest_snapshot(
        std::uint64_t max_age_ms, std::int64_t now_ms,
        const std::optional<std::string_view>& bundle_id);

private:
    std::mutex mutex_;
    ContextCaptureState state_;
};

// The newest snapshot not older than the window, of the application when one is given (bundle
// ids compared without regard to ASCII case). A capture time in the future always qualifies.
std::optional<ScreenContextSnapshot> find_cached_screen_context(
    const SnapshotCache& cache, const std::optional<std::string_view>& bundle_id,
    std::uint64_t window_ms, std::int64_t now_ms);

// Whole wall-clock milliseconds since the epoch; 0 before it.
std::int64_t wall_clock_ms();

// now - then, saturating at the signed 64-bit limits.
std::int64_t saturating_age(std::int64_t now_ms, std::int64_t then_ms);

}  // namespace wim_dax::screen_context
