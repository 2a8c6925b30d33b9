#pragma once

// The OCR models of the running app: their host (the data folder, the model drive, the
// settings and the events), kept as managed state for the capture thread and the OCR commands.

#include <memory>

#include "platform/bridge/command_dispatcher.h"
#include "platform/secrets/secret_store.h"
#include "platform/shell/app.h"
#include "screen_context/ocr_models/ocr_models_host.h"
#include "settings/settings_service.h"

namespace wim_dax::app {

// Registers the host and copies the staged models in; called once the model folders exist.
std::shared_ptr<screen_context::ocr_models::OcrModelsHost> start_ocr_models(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings);

// The OCR model commands over the registered host.
void register_ocr_model_commands(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher,
                                 std::shared_ptr<secrets::SecretStore> secrets);

}  // namespace wim_dax::app
