/*
 * Gives each refine test an application of its own, with state it can change freely. The
 * constructor closes off outside addresses and then clears the recorder, so a test does not see
 * events from that setup. Tests adjust the environment, settings or files and then call into app.
 * The order of the members matters: home comes first because the others work on top of it, and app
 * comes last because it is built from them.
 */
#pragma once

// A refine application over a temporary home: real settings, a recorder for events and the
// built-in local server.

#include <filesystem>
#include <fstream>
#include <memory>

#include "llm/local_llm/local_llm_server.h"
#include "llm/refine_models/refine_app.h"
#include "local_llm/manual_clock.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/temp_home.h"

namespace wim_dax::test {

struct RefineHarness {
    RefineHarness() {
        // Nothing leaves the machine: every outside address points at a closed local port.
        home.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:1");
        home.set_env("WIM_DAX_OLLAMA_REGISTRY_URL", "http://127.0.0.1:1");
        home.set_env("WIM_DAX_OLLAMA_URL", "http://127.0.0.1:1");
        home.set_env("WIMDAX_HF_COLLECTION_SLUG", "owner/refine");
        // The address of LM Studio is kept in the settings and not in a variable, so it has to be
        // changed there.
        change_settings([](settings::AppSettings& s) {
            for (auto& provider : settings::field::post_process_providers(s)) {
                if (provider.id == "lmstudio") {
                    provider.base_url = "http://127.0.0.1:1/v1";
                }
            }
        });
        events.clear();
    }

    std::filesystem::path llm_dir() const {
        return home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    }
    std::filesystem::path runtime_dir() const {
        return llm_dir() / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64";
    }

    // The stand-in llama-server as the installed runtime, and one GGUF file.
    void install_fake_runtime() const {
        // The runtime folder lies below llm_dir(), so this also creates the folder that the model
        // file needs.
        std::filesystem::create_directories(runtime_dir());
        // Overwriting lets a test call this twice; without it the second copy would throw.
        std::filesystem::copy_file(FAKE_LLAMA_SERVER, runtime_dir() / "llama-server",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(llm_dir() / "model-a.gguf") << "GGUF";
    }

    // Changes the stored settings.
    template <typename Change>
    void change_settings(Change change) {
        // Changes are made on a copy and written back as a whole, so the service never holds a
        // half-made change.
        auto copy = settings::read_copy(settings);
        change(*copy);
        (void)settings::write_copy(settings, copy);
    }

    TempHome home;
    EventRecorder events;
    settings::SettingsService settings{{.store_path = settings::default_settings_store_path,
                                        .secrets = std::make_shared<secrets::MemorySecretStore>(),
                                        .events = &events}};
    // Shared with the server below, so a test can move the time that the server sees.
    std::shared_ptr<llm::local_llm::testing::ManualClock> clock =
        std::make_shared<llm::local_llm::testing::ManualClock>();
    llm::local_llm::LocalLlmServer local_llm{{.clock = clock}};
    llm::refine_models::RefineApp app{
        .events = events, .settings = settings, .local_llm = local_llm};
};

}  // namespace wim_dax::test
