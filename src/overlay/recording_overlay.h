#pragma once

// The recording overlay: building its window, sizing and placing it on the display under the
// pointer, and the correction overlay with its own timed hide.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "actions/dictation/dictation_layers.h"
#include "overlay/overlay_placement.h"
#include "overlay/overlay_window.h"
#include "platform/bridge/event_sink.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/settings_service.h"

namespace wim_dax::overlay {

inline constexpr std::string_view kLogTarget = "wim_dax::overlay";

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// Sleeps the whole time on the calling thread.
void sleep_whole(std::chrono::milliseconds duration);

struct RecordingOverlayParts {
    settings::SettingsService* settings = nullptr;
    std::shared_ptr<OverlayWindowHost> window;
    std::shared_ptr<actions::dictation::MainThread> main_thread;
    std::shared_ptr<platform::EventSink> events;  // to every window
    // Where the pointer is; none when it cannot be known.
    std::function<std::optional<PointerPixels>()> pointer;
    std::string page_url;  // the asset server's address of the overlay page
    Sleeper sleep = sleep_whole;
};

// The pointer as the shared input synthesis reports it, under its lock; none while no instance
// exists.
std::optional<PointerPixels> input_synthesis_pointer(input_synthesis::InputSynthesisState* state);

class RecordingOverlay {
public:
    explicit RecordingOverlay(RecordingOverlayParts parts);

    // Any thread.
    bool exists() const { return parts_.window->exists(); }
    OverlayWindowHost& window() { return *parts_.window; }

    // Main thread from here on. Builds the window unless it exists; whether it exists now.
    bool create_recording_overlay();
    std::optional<OverlayPoint> calculate_overlay_position(settings::RecordingOverlayStyle style,
                                                           OverlaySize size);
    // The size of the current style, at its place.
    void update_overlay_geometry();
    // Sizes, places and shows the window.
    void show_placed();
    // Shows the learned correction; hides it 4.2 s later unless the overlay was shown or hidden
    // meanwhile.
    void show_correction_overlay(const std::string& original, const std::string& corrected,
                                 double confidence, std::uint64_t additional_count);
    // Shows one line of text ("Copied; press Ctrl+V to paste"), hidden as the correction is.
    void show_notice_overlay(const std::string& text);

private:
    void show_for_a_while(OverlaySize size, std::string_view event, const nlohmann::json& payload);

    RecordingOverlayParts parts_;
};

}  // namespace wim_dax::overlay
