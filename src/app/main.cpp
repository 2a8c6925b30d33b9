// Process entry of wim_dax.
#include <fmt/core.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "app/secrets/secrets.h"
#include "app/stop_signal.h"
#include "app/storage/model_storage_roots.h"
#include "app/storage/storage_paths.h"
#include "app/version.h"
#include "models/external_model_storage.h"
#include "models/external_storage_refresh.h"
#include "models/model_manager.h"
#include "models/transcription_control.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace {

void print_help() {
    fmt::print("wim_dax {}\n{}\n\nUsage: wim_dax [OPTIONS]\n\nOptions:\n  -h, --help  Print help\n",
               wim_dax::app::kVersion, wim_dax::app::kDescription);
}

// Without windows there is nobody to hear the events.
class HeadlessEvents final : public wim_dax::platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view, const nlohmann::json&) override {
        return {};
    }
};

bool display_available() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (std::string_view arg : std::span(argv + 1, argv + argc)) {
        if (arg == "-h" || arg == "--help") {
            print_help();
            return 0;
        }
        fmt::print(stderr,
                   "error: unexpected argument '{}' found\n\nUsage: wim_dax [OPTIONS]\n\n"
                   "For more information, try '--help'.\n",
                   arg);
        return 2;
    }

    // Before anything reads a path: portable mode decides where the data directory is.
    wim_dax::app::portable_data_dir();
    wim_dax::app::block_stop_signals();
    fmt::print(stderr, "Wim Dax {} is running; stop it with Ctrl+C.\n", wim_dax::app::kVersion);
    if (!display_available()) {
        fmt::print(stderr, "No display is available, so Wim Dax runs without windows.\n");
    }
    if (auto prepared = wim_dax::app::prepare_model_storage_layout(); !prepared) {
        fmt::print(stderr, "Model folders could not be prepared: {}\n", prepared.error());
    }
    HeadlessEvents events;
    const auto secrets = wim_dax::app::secret_store();
    wim_dax::settings::SettingsService settings(
        {.store_path = wim_dax::settings::default_settings_store_path,
         .secrets = secrets,
         .events = &events});
    // The managers find models on a connected drive through the stored record.
    wim_dax::app::store_model_storage_roots(
        wim_dax::models::compute_external_model_storage_status(settings.get_settings()));
    auto models = wim_dax::models::ModelManager::create(
        {.settings = &settings,
         .events = &events,
         .stt_services = wim_dax::models::default_stt_model_services(secrets)});
    if (!models) {
        fmt::print(stderr, "The model manager could not start: {}\n", models.error());
    }
    wim_dax::models::ModelServices services{.settings = &settings, .events = &events};
    if (models) {
        services.models = *models;
        services.transcription =
            std::make_shared<wim_dax::models::ModelSlotTranscription>(*models, events);
    }
    wim_dax::models::external_model_storage_watcher_thread(services);
    wim_dax::app::wait_for_stop_signal();
    wim_dax::models::stop_external_model_storage_watcher();
    settings.flush();
    fmt::print(stderr, "Wim Dax stopped.\n");
    return 0;
}
