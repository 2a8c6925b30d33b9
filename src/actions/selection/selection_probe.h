#pragma once

// The selection probe of a dictation that may become a selection rewrite: it reads the
// selection while the user speaks, records it in the binding's session and, for a selection
// read through accessibility, watches the application until the selection no longer matters.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "actions/dictation/dictation_layers.h"
#include "actions/dictation/dictation_state.h"
#include "actions/selection/selection_capture.h"
#include "platform/accessibility/accessibility.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::actions::selection {

using dictation::SelectionMonitor;
using dictation::SelectionProbeRequest;

struct ProbeServices {
    std::shared_ptr<platform::EventSink> events;  // to every window
    std::shared_ptr<dictation::DictationWindows> windows;
    std::shared_ptr<dictation::FrontApplication> front_app;
    std::shared_ptr<accessibility::Accessibility> accessibility;
    CaptureServices capture;
};

struct ProbeSelection {
    std::string text;
    std::optional<SelectionMonitor> monitor;
};

// None: nothing selected.
using ProbeOutcome = std::optional<ProbeSelection>;

// How long one watch slice waits for a notification.
inline constexpr auto kWatchSlice = std::chrono::milliseconds(100);

// The probe thread's body.
void run_selection_probe(const ProbeServices& services, const SelectionProbeRequest& request);

// Starts each probe on an unnamed detached thread; fit for `DictationApp::start_selection_probe`.
std::function<void(SelectionProbeRequest)> selection_probe_starter(ProbeServices services);

// Records the outcome in the binding's session when it is still the probe's own and still
// waits for it.
bool attach_session_selection(const std::string& binding_id, std::uint64_t session_id,
                              ProbeOutcome outcome);

void report_probe_result(const ProbeServices& services, const SelectionProbeRequest& request,
                         std::expected<ProbeOutcome, std::string> result);

// The observer's callback: the user may have moved, so the selection is no longer trusted.
void on_selection_observer_notification(std::atomic<bool>& still_valid);

// "overlay-mode" {"mode": "rewrite_selection"} to the overlay, when it exists.
void emit_overlay_mode_rewrite(const ProbeServices& services);

}  // namespace wim_dax::actions::selection
