/*
 * Connects the OCR model code to the app's storage folders, settings and events, and publishes
 * that connection as managed state. start_ocr_models has to run before
 * register_ocr_model_commands, which looks the command services up in that state and registers
 * nothing when they are absent. The host returned to the caller is the same object the command
 * services hold.
 */
#include "app/ocr_models_setup.h"

#include "app/command_registration.h"
#include "commands/ocr_models/ocr_model_commands.h"
#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/sidecar/hugging_face_token.h"
#include "screen_context/ocr_models/ocr_model_migration.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using screen_context::ocr_runtime::OcrRuntimePlaces;

// Forwards folder questions to the core storage functions on each call and caches no answer. It
// shares ownership of the settings and the event sink, so the references from settings() and
// events() stay valid for as long as the host lives.
class AppOcrModelsHost final : public screen_context::ocr_models::OcrModelsHost {
public:
    AppOcrModelsHost(std::shared_ptr<settings::SettingsService> settings,
                     std::shared_ptr<platform::EventSink> events)
        : settings_(std::move(settings)), events_(std::move(events)) {}

    std::expected<fs::path, std::string> ocr_models_dir() override {
        return core::ocr_models_dir();
    }

    std::optional<std::pair<fs::path, bool>> resolve_model_path(const fs::path& path) override {
        return core::resolve_model_path(path);
    }

    std::optional<fs::path> legacy_models_root() override { return core::legacy_models_root(); }

    OcrRuntimePlaces runtime_places() override {
        // An unavailable platform folder becomes an empty optional here, so the reason for it is
        // not passed on.
        const auto platform = core::platform_data_dir();
        return {.portable_data_dir = core::portable_data_dir(),
                .platform_data_dir = platform ? std::optional(*platform) : std::nullopt,
                .resource_dir = core::resource_dir(),
                .home = core::home_dir()};
    }

    settings::SettingsService& settings() override { return *settings_; }
    platform::EventSink& events() override { return *events_; }

private:
    std::shared_ptr<settings::SettingsService> settings_;
    std::shared_ptr<platform::EventSink> events_;
};

}  // namespace

std::shared_ptr<screen_context::ocr_models::OcrModelsHost> start_ocr_models(
    const shell::AppHandle& app, std::shared_ptr<settings::SettingsService> settings,
    std::shared_ptr<secrets::SecretStore> secrets) {
    std::shared_ptr<screen_context::ocr_models::OcrModelsHost> host =
        std::make_shared<AppOcrModelsHost>(std::move(settings), app->event_sink());
    app->manage(host);
    // The commands and the local API run the operations with the same services.
    app->manage(std::make_shared<screen_context::ocr_models::OcrCommandServices>(
        screen_context::ocr_models::OcrCommandServices{
            .host = host, .hugging_face_token = [secrets]() -> std::optional<std::string> {
                // Resolved on each call and not once at start-up, so a token stored later is found
                // without a restart. The lambda holds its own share of the secret store, which
                // keeps the raw pointer valid.
                auto token = models::sidecar::resolve_hugging_face_token(secrets.get());
                if (!token) {
                    return std::nullopt;
                }
                return token->token;
            }}));
    // Runs on the calling thread after the host and services are registered, so start_ocr_models
    // returns only when this call has.
    screen_context::ocr_models::migrate_ocr_models(*host);
    return host;
}

void register_ocr_model_commands(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher) {
    auto services = app->try_state<screen_context::ocr_models::OcrCommandServices>();
    if (!services) {
        return;
    }
    report_registration("OCR model", commands::ocr_models::register_ocr_model_commands(
                                         dispatcher, std::move(services)));
}

}  // namespace wim_dax::app
