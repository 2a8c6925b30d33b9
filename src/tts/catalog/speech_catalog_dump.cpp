// Builds the speech catalogue from the settings in the data directory, as the running app does,
// and prints it as one line of JSON.
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/storage/model_storage_roots.h"
#include "models/external_model_storage.h"
#include "settings/field/speech_backend_override.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "tts/catalog/speech_catalog.h"
#include "tts/sidecar/sidecar_manager.h"

int main() {
    using namespace wim_dax;
    settings::SettingsService service({.store_path = settings::default_settings_store_path});
    const auto current = settings::read_copy(service);
    core::store_model_storage_roots(models::compute_external_model_storage_status(*current));
    // A server starts only where the app would start one: an installed runtime.
    tts::sidecar::LocalSidecarManager sidecar(
        tts::sidecar::speech_backend_for(settings::field::speech_backend_override(*current)),
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
        tts::sidecar::reading(current));
    const auto catalog = tts::catalog::build_speech_runtime_catalog(&sidecar, *current);
    const auto text =
        models::to_json(catalog).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    return 0;
}
