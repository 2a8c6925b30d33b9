#pragma once

// The screen-context capture manager of the running app, its thread reading this desktop.

#include <memory>

#include "platform/shell/app.h"
#include "screen_context/context_capture_manager.h"
#include "settings/settings_service.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {

std::shared_ptr<screen_context::ContextCaptureManager> start_screen_context(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<const stt::TranscriptionManager> transcription);

}  // namespace wim_dax::app
