#pragma once

// What the OCR model operations need of the application: its folders, the resolver of the
// external model storage, its settings and its event sink.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/bridge/event_sink.h"
#include "screen_context/ocr_runtime/ocr_runtime_client.h"
#include "settings/settings_service.h"

namespace wim_dax::screen_context::ocr_models {

class OcrModelsHost : public ocr_runtime::OcrRuntimePlacesSource {
public:
    // `models/ocr` of the data folder, or the data folder's error.
    virtual std::expected<std::filesystem::path, std::string> ocr_models_dir() = 0;
    // The usable place of a path below the local models folder: itself, or its counterpart on
    // the connected model drive (then the flag is true); none when neither holds anything usable.
    virtual std::optional<std::pair<std::filesystem::path, bool>> resolve_model_path(
        const std::filesystem::path& path) = 0;
    // `Apps/Models` below the home folder, where models were staged before; none without a home.
    virtual std::optional<std::filesystem::path> legacy_models_root() = 0;
    virtual settings::SettingsService& settings() = 0;
    virtual platform::EventSink& events() = 0;
};

}  // namespace wim_dax::screen_context::ocr_models
