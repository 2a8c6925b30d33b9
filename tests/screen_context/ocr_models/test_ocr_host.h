#pragma once

// An OCR models host over a temporary folder: the data folder below it, the model drive record
// of the storage layer, a settings service with its store in the data folder, and an event
// sink.

#include <filesystem>
#include <memory>
#include <string>

#include "core/storage/model_storage_roots.h"
#include "screen_context/ocr_models/ocr_models_host.h"
#include "support/event_recorder.h"

namespace wim_dax::screen_context::ocr_models::test {

namespace fs = std::filesystem;

class TestOcrHost final : public OcrModelsHost {
public:
    TestOcrHost(const fs::path& data_dir, const fs::path& home,
                std::shared_ptr<wim_dax::test::EventRecorder> events)
        : data_dir_(data_dir), home_(home), events_(std::move(events)) {
        settings_ = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [dir = data_dir]() -> std::expected<fs::path, std::string> {
                fs::create_directories(dir);
                return dir / "settings_store.json";
            },
            .events = events_.get()});
    }

    std::expected<fs::path, std::string> ocr_models_dir() override {
        return data_dir_ / "models" / "ocr";
    }
    std::optional<std::pair<fs::path, bool>> resolve_model_path(const fs::path& path) override {
        return core::resolve_model_path(path);
    }
    std::optional<fs::path> legacy_models_root() override { return home_ / "Apps" / "Models"; }
    ocr_runtime::OcrRuntimePlaces runtime_places() override {
        return {.platform_data_dir = data_dir_, .home = home_};
    }
    settings::SettingsService& settings() override { return *settings_; }
    platform::EventSink& events() override { return *events_; }

private:
    fs::path data_dir_;
    fs::path home_;
    std::shared_ptr<wim_dax::test::EventRecorder> events_;
    std::shared_ptr<settings::SettingsService> settings_;
};

}  // namespace wim_dax::screen_context::ocr_models::test
