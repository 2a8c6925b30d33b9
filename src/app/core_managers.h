#pragma once

// The managers that setup creates and registers as shared state, in their order.

#include <expected>
#include <memory>
#include <string>

#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"
#include "settings/settings_service.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {

// The second transcription manager, for files; kept apart from dictation's in the registry.
struct FileTranscriptionEngine {
    std::shared_ptr<stt::TranscriptionManager> manager;
};

// The correction store in the data directory, the recent-input tracker with its listener, and
// the empty monitor state. Fails when the data directory or the store cannot be had.
std::expected<void, std::string> open_correction_store(const shell::AppHandle& app, bool desktop);

// Recording, model, dictation and file transcription, history. A failure releases the managers
// made before it.
std::expected<void, std::string> create_core_managers(
    const shell::AppHandle& app, const std::shared_ptr<settings::SettingsService>& settings,
    std::shared_ptr<secrets::SecretStore> store);

// Speech, voice cloning, speech processes, conversation, context capture, watch folders; none
// of them can fail.
void create_service_managers(const shell::AppHandle& app, const settings::AppSettings& settings,
                             std::shared_ptr<secrets::SecretStore> secrets);

}  // namespace wim_dax::app
