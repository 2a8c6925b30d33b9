/*
 * Gives speech tests a complete set of model services whose outside contacts are local and
 * scripted. The constructor points the environment at two fake HTTP servers and then plugs the
 * stub manager, the collection client and the render queue into the services of the selection
 * fixture. Tests script the stub and the hub, call program code through the services, and read
 * back the recorded installs, requests and events. The services hold a plain pointer to the
 * collection client, so they must not be used after the fixture is gone.
 */
#pragma once

// A model platform with a scripted synthesis catalogue, a fake Hub and local speech runtime on
// 127.0.0.1, a private render queue and the settings and events of a selection fixture.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "models/hf_collection.h"
#include "models/speech_services.h"
#include "selection_fixture.h"
#include "settings/app_settings.h"  // its users elsewhere read whole records
#include "story_studio/render_queue.h"
#include "support/fake_http_server.h"
#include "tts/catalog/table_tts_manager.h"

namespace wim_dax::models::testing {

// Answers the catalogue it is given and records what it is asked to install.
class StubTtsManager final : public tts::catalog::TableTtsManager {
public:
    // Hands out a copy made under the lock, so a later set_catalog does not alter a catalogue
    // already returned. The settings have no influence.
    DomainCatalog speech_runtime_catalog(const settings::AppSettings&) override {
        std::lock_guard lock(mutex_);
        return catalog_;
    }
    std::expected<void, std::string> install_tts_pack(std::string_view id,
                                                      const CancelFlag&) override {
        std::lock_guard lock(mutex_);
        // Recorded before the scripted error is looked at, so failed installs show up in
        // installs() too.
        installs_.emplace_back(id);
        if (install_error_) {
            return std::unexpected(*install_error_);
        }
        return {};
    }

    void set_catalog(DomainCatalog catalog) {
        std::lock_guard lock(mutex_);
        catalog_ = std::move(catalog);
    }
    // The error stays for all later installs; there is no call that takes it back.
    void fail_installs(std::string error) {
        std::lock_guard lock(mutex_);
        install_error_ = std::move(error);
    }
    std::vector<std::string> installs() const {
        std::lock_guard lock(mutex_);
        return installs_;
    }

private:
    // Mutable because the const reader installs() has to lock it as well.
    mutable std::mutex mutex_;
    DomainCatalog catalog_;
    std::optional<std::string> install_error_;
    std::vector<std::string> installs_;
};

class TtsFixture {
public:
    TtsFixture() {
        auto& home = base.harness.home;
        // Both addresses belong to servers that are already running members by the time this body
        // executes.
        home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        home.set_env("WIM_DAX_TTS_SIDECAR_URL", runtime.base_url() + "/v1/audio/speech");
        home.set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "");
        services().tts = tts;
        services().collections = &collections;
        services().pending_render_use = story_studio::pending_render_use(queue);
    }

    ModelServices& services() { return base.services; }
    settings::SettingsService& settings() { return base.harness.settings(); }
    test::EventRecorder& events() { return base.harness.settings_events; }
    std::filesystem::path tts_dir() const { return base.harness.data_dir() / "models" / "tts"; }
    std::filesystem::path hf_store() const { return tts_dir() / "store" / "hf"; }

    // Lists the files of a Hub repository and serves each with its body.
    void serve_repo(const std::string& repo,
                    const std::vector<std::pair<std::string, std::string>>& files) {
        std::string siblings;
        for (const auto& [name, body] : files) {
            // The body's own length is listed, so listing and download agree. For {"model.bin",
            // "weights"} the item is {"rfilename":"model.bin","size":7}; the doubled braces are
            // fmt's escape for single ones. Names go in unescaped and must therefore be plain JSON
            // string text.
            siblings += (siblings.empty() ? "" : ",") +
                        fmt::format(R"({{"rfilename":"{}","size":{}}})", name, body.size());
            hub.on("GET", "/" + repo + "/resolve/main/" + name,
                   test::ScriptedResponse{.body = body});
        }
        hub.on("GET", "/api/models/" + repo,
               test::ScriptedResponse{
                   .body = fmt::format(R"({{"id":"{}","siblings":[{}]}})", repo, siblings)});
    }

    SelectionFixture base;
    // Declared before the collection client, whose initializer reads this server's address.
    test::FakeHttpServer hub;
    test::FakeHttpServer runtime;
    HfCollectionClient collections{{.api_base_url = hub.base_url()}};
    std::shared_ptr<StubTtsManager> tts = std::make_shared<StubTtsManager>();
    story_studio::StoryRenderQueue queue;
};

}  // namespace wim_dax::models::testing
