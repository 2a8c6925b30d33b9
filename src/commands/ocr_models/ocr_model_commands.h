#pragma once

// The OCR model commands of the model pages.

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "screen_context/ocr_models/ocr_commands.h"

namespace wim_dax::commands::ocr_models {

std::expected<void, std::string> register_ocr_model_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const screen_context::ocr_models::OcrCommandServices> services);

}  // namespace wim_dax::commands::ocr_models
