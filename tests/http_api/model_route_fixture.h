#pragma once

// The model routes over a real local API server in front of the model platform's test fixture:
// a temporary data folder with a real settings store, a real model manager, a scripted
// transcription manager and speech catalogue, and a fake Hub and file server on 127.0.0.1.

#include <initializer_list>
#include <memory>

#include "../models/tts_fixture.h"
#include "api_test_server.h"
#include "http_api/model_route_services.h"
#include "settings/settings_copy.h"

namespace wim_dax::http_api::test {

// Points at an object the fixture owns; the route state's weak reference holds while it lives.
template <typename T>
std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

class ModelRouteFixture {
public:
    ModelRouteFixture() {
        home().set_env("WIMDAX_HF_STT_COLLECTION_SLUG", "");
        // "base" has one fixed address; "small" is fetched from where this names.
        home().set_env("WIM_DAX_STT_MODEL_URL_SMALL", hub().base_url() + "/whisper/ggml-small.bin");
        home().set_env("WIM_DAX_STT_MODELS_BASE_URL", hub().base_url());
        rebuild_models();
    }

    // A model manager that reads the download addresses set above; serves again.
    void rebuild_models(models::ArchiveDigests digests = {}) {
        base().models = base().harness.manager({.digests = std::move(digests)});
        base().services.models = base().models;
        serve_without({});
    }

    // Serves with every manager but those named.
    void serve_without(std::initializer_list<ModelManagerNeed> missing) {
        const auto lacks = [&](ModelManagerNeed need) {
            return std::ranges::find(missing, need) != missing.end();
        };
        RouteManagers managers{.events = events, .secrets = keyring};
        if (!lacks(ModelManagerNeed::Models)) {
            managers.models = base().models;
        }
        if (!lacks(ModelManagerNeed::Transcription)) {
            managers.transcription = base().transcription;
        }
        if (!lacks(ModelManagerNeed::Speech)) {
            managers.speech_models = fixture.tts;
        }
        api.serve_with(RouteState(api.loopback, settings, {}, std::move(managers)));
    }

    models::testing::SelectionFixture& base() { return fixture.base; }
    wim_dax::test::TempHome& home() { return fixture.base.harness.home; }
    wim_dax::test::FakeHttpServer& hub() { return fixture.hub; }
    settings::SettingsCopy stored() { return settings::read_copy(fixture.settings()); }

    models::testing::TtsFixture fixture;
    std::shared_ptr<settings::SettingsService> settings = borrowed(fixture.settings());
    std::shared_ptr<platform::EventSink> events = borrowed<platform::EventSink>(fixture.events());
    std::shared_ptr<secrets::SecretStore> keyring = std::make_shared<secrets::MemorySecretStore>();
    ApiTestServer api;
};

}  // namespace wim_dax::http_api::test
