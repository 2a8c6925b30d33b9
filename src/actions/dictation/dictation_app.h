#pragma once

// The application as the dictation actions reach it. Optional parts may be empty: the feature
// they serve is then skipped.

#include <functional>
#include <memory>
#include <string>

#include "actions/dictation/dictation_layers.h"
#include "actions/dictation/dictation_state.h"
#include "platform/bridge/event_sink.h"
#include "platform/native_bridge/active_browser_url.h"
#include "screen_context/browser_url_probe.h"
#include "settings/settings_service.h"

namespace wim_dax::actions::dictation {

struct DictationApp {
    settings::SettingsService* settings = nullptr;
    std::shared_ptr<platform::EventSink> events;  // to every window
    std::shared_ptr<MainThread> main_thread;
    std::shared_ptr<DictationWindows> windows;
    std::shared_ptr<Tray> tray;
    std::shared_ptr<DictationRecorder> recorder;
    std::shared_ptr<DictationTranscription> transcription;
    std::shared_ptr<FrontApplication> front_app;
    std::shared_ptr<SpeechPlayback> speech;  // optional
    // The browser bridge, asked on the main thread.
    screen_context::BrowserUrlBridge browser_url = active_browser_url_for_bundle_id;
    std::function<void(std::string_view reason)> request_immediate_capture;  // optional
    std::function<void()> register_cancel_shortcut;
    std::function<void()> unregister_cancel_shortcut;
    std::function<void(SelectionProbeRequest)> start_selection_probe;
    // Spawns the post-stop pipeline and returns at once.
    std::function<void(PipelineRequest)> run_dictation_pipeline;
    std::function<void()> cancel_current_operation;
    // The text-delivery tasks behind three bindings; each spawns its work and returns at once.
    std::function<void()> run_speak_last_output;
    std::function<void()> run_speak_selection;
    std::function<void()> run_translate_selection;
    std::string package_name = "wim-dax";
};

}  // namespace wim_dax::actions::dictation
