#pragma once

// The listeners, tasks and threads that setup starts and nobody waits for.

#include <memory>

#include "file_transcription/watch_folder_manager.h"
#include "http_api/http_api_server.h"
#include "models/model_manager.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"
#include "settings/settings_types.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {

// Runs `task` on the shared runtime; a runtime that has stopped drops it with a log line.
void spawn_task(const shell::App& app, std::function<void()> task);

// On every `settings-changed`, a task that starts the local HTTP interface when it is enabled
// and stops it otherwise.
// Also asks the watch folders to reload, once now and on every change.
void register_settings_changed_listener(
    const shell::AppHandle& app, std::shared_ptr<file_transcription::WatchFolderManager> folders,
    std::shared_ptr<http_api::HttpApiServerSlot> slot);

// Loads the selected recognition model in the background when it can run: downloaded, a server
// model without a download, or the built-in recogniser once its Whisper model is there. Returns
// at once.
void prewarm_stt_model_at_startup(const shell::App& app, const settings::AppSettings& settings,
                                  const models::ModelManager& models,
                                  const stt::TranscriptionManager& transcription);

// On every `model-state-changed`, rebuilds the tray menu for the tray state last shown.
void register_model_state_listener(const shell::AppHandle& app,
                                   std::function<void(const shell::AppHandle&)> rebuild_menu);

// Starts the Ollama server when refinement uses it and warms its model up; a model that is not
// installed is replaced in the settings by one that is.
void autostart_ollama(const shell::AppHandle& app, const settings::AppSettings& settings,
                      std::shared_ptr<secrets::SecretStore> secrets);

// Whether the installed Ollama model `installed` is the configured `model`: equal without
// regard to ASCII case once trimmed, or equal but for a ":latest" tag on one side.
bool ollama_model_matches(std::string_view model, std::string_view installed);

// The warm-up address for a provider base URL: trailing "/" and "/v1" removed, then
// "/api/generate".
std::string ollama_generate_url(std::string_view base_url);

// After 600 ms, on the main thread, creates the recording overlay window.
void create_overlay_after_delay(const shell::AppHandle& app);

}  // namespace wim_dax::app
