/*
 * Sends microphone levels and partial text as JSON on two channels, the sink for all windows and
 * the overlay window. Each level batch must first claim a channel by its time stamp, while text
 * goes out at once. Failed sends are ignored.
 */
#include "overlay/overlay_events.h"

#include <chrono>
#include <cmath>

namespace wim_dax::overlay {
namespace {

// The gap must exceed this: after a batch at 1000, one at 1032 is dropped and one at 1033 goes
// out.
constexpr std::uint64_t kMinGapMs = 32;

// JSON has no NaN or infinity, so such a level becomes null and the array keeps one entry per
// level.
nlohmann::json level_payload(std::span<const float> levels) {
    nlohmann::json payload = nlohmann::json::array();
    for (const float level : levels) {
        payload.push_back(std::isfinite(level) ? nlohmann::json(level) : nlohmann::json(nullptr));
    }
    return payload;
}

// Claims the channel for `now` when its last batch went out more than 32 ms before.
bool claim(std::atomic<std::uint64_t>& last, std::uint64_t now) {
    const std::uint64_t previous = last.load(std::memory_order_relaxed);
    // A clock set back gives 0 here instead of wrapping to a huge unsigned gap.
    const std::uint64_t gap = now > previous ? now - previous : 0;
    if (gap <= kMinGapMs) {
        return false;
    }
    last.store(now, std::memory_order_relaxed);
    return true;
}

}  // namespace

std::uint64_t wall_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // Casting a negative count would wrap to a huge time.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

OverlayEvents::OverlayEvents(std::shared_ptr<platform::EventSink> all_windows,
                             std::shared_ptr<OverlayWindowHost> overlay, WallClock clock)
    : all_windows_(std::move(all_windows)),
      overlay_(std::move(overlay)),
      clock_(std::move(clock)) {}

void OverlayEvents::emit_mic_levels(std::span<const float> levels) {
    const std::uint64_t now = clock_();
    const bool to_app = claim(last_app_emit_, now);
    // The existence test comes first, so a missing overlay leaves its time stamp untouched.
    const bool to_overlay = overlay_ && overlay_->exists() && claim(last_overlay_emit_, now);
    if (!to_app && !to_overlay) {
        return;
    }
    const nlohmann::json payload = level_payload(levels);
    if (to_app) {
        (void)all_windows_->emit("mic-level", payload);
    }
    if (to_overlay) {
        (void)overlay_->emit("mic-level", payload);
    }
}

void OverlayEvents::emit_partial_transcription(std::string_view text) {
    const nlohmann::json payload = std::string(text);
    (void)all_windows_->emit("partial-transcription", payload);
    if (overlay_ && overlay_->exists()) {
        (void)overlay_->emit("partial-transcription", payload);
    }
}

}  // namespace wim_dax::overlay
