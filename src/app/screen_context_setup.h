#pragma once

// The screen-context capture manager of the running app, its thread reading this desktop.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "platform/accessibility/accessibility.h"
#include "platform/shell/app.h"
#include "screen_context/context_capture_manager.h"
#include "screen_context/screen_context_refresh.h"
#include "settings/settings_service.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {

// What the stop refresh reads in the running app: the front application, and the focused
// field's text through the accessibility service.
std::shared_ptr<screen_context::RefreshSources> dictation_refresh_sources(
    std::shared_ptr<actions::dictation::FrontApplication> front,
    std::shared_ptr<accessibility::Accessibility> accessibility);

std::shared_ptr<screen_context::ContextCaptureManager> start_screen_context(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<const stt::TranscriptionManager> transcription);

}  // namespace wim_dax::app
