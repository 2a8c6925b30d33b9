#pragma once

// Live microphone levels and partial text for the overlay: each goes to every window and once
// more through the overlay window when it exists. Levels are throttled to one batch per 33 ms
// on each of the two channels; partial text is not throttled.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "overlay/overlay_window.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::overlay {

// Milliseconds since the Unix epoch; 0 for a clock set before it.
using WallClock = std::function<std::uint64_t()>;
std::uint64_t wall_clock_ms();

class OverlayEvents {
public:
    OverlayEvents(std::shared_ptr<platform::EventSink> all_windows,
                  std::shared_ptr<OverlayWindowHost> overlay, WallClock clock = wall_clock_ms);

    // From the recorder's level callback.
    void emit_mic_levels(std::span<const float> levels);
    // From any worker with new partial text.
    void emit_partial_transcription(std::string_view text);

private:
    std::shared_ptr<platform::EventSink> all_windows_;
    std::shared_ptr<OverlayWindowHost> overlay_;
    WallClock clock_;
    // Atomic: a rebuilt stream can move the level callback to another thread.
    std::atomic<std::uint64_t> last_app_emit_{0};
    std::atomic<std::uint64_t> last_overlay_emit_{0};
};

}  // namespace wim_dax::overlay
