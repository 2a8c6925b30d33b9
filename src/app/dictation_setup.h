#pragma once

// The transcription coordinator with the application as the dictation actions reach it. The
// coordinator exists before the recording and transcription managers: the dictation layers
// look them up at each call, so a press before they exist fails cleanly.

#include <expected>
#include <memory>
#include <string>

#include "actions/dictation/dictation_app.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The application's dictation layers, registered as state.
struct DictationAppState {
    std::shared_ptr<const actions::dictation::DictationApp> app;
};

std::shared_ptr<actions::dictation::DictationApp> make_dictation_app(const shell::AppHandle& app);

// Starts the coordinator over `make_dictation_app` and registers both.
std::expected<void, std::string> create_transcription_coordinator(const shell::AppHandle& app);

}  // namespace wim_dax::app
