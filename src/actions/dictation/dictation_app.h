#pragma once

// The application as the dictation actions reach it. Optional parts may be empty: the feature
// they serve is then skipped.

#include <functional>
#include <memory>
#include <string>

#include "actions/dictation/dictation_layers.h"
#include "actions/dictation/dictation_state.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::actions::dictation {

// The browser's front-tab address for a bundle id as the browser gives it, asked on the main
// thread; none when unknown.
using BrowserUrlQuery = std::function<std::optional<std::string>(const std::string& bundle_id)>;

// The answer of this system's browser bridge, which knows no browser.
std::optional<std::string> bridge_browser_url(const std::string& bundle_id);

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
    BrowserUrlQuery browser_url = bridge_browser_url;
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
