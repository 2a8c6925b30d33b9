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

// Registers the host and the services its commands run with, and copies the staged models in;
// called once the model folders exist.
std::shared_ptr<screen_context::ocr_models::OcrModelsHost> start_ocr_models(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<secrets::SecretStore> secrets);

// The OCR model commands over the registered services.
void register_ocr_model_commands(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
