// The application itself, started without windows, loads the selected local model early.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_service.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::llm::local_llm {
namespace {

namespace fs = std::filesystem;

TEST(LocalLlmServer, HeadlessAppPrewarmsTheSelectedModelAndLeavesNoChild) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const fs::path llm = home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    const fs::path runtime = llm / "runtime" / "llama.cpp" / "b10516" / "linux-x64";
    fs::create_directories(runtime);
    fs::copy_file(FAKE_LLAMA_SERVER, runtime / "llama-server");
    std::ofstream(llm / "model-a.gguf") << "GGUF";
    {
        test::EventRecorder events;
        settings::SettingsService service(
            {.store_path = settings::default_settings_store_path,
             .secrets = std::make_shared<secrets::MemorySecretStore>(),
             .events = &events});
        auto chosen = service.get_settings();
        chosen.post_process_enabled = true;
        chosen.post_process_provider_id = "wim_dax_local";
        chosen.post_process_models["wim_dax_local"] = "gguf:model-a.gguf";
        service.write_settings(chosen);
        service.flush();
    }

    // Two seconds of delay, a moment to load, then the stop signal.
    const auto run = test::run_process({"timeout", "-s", "TERM", "8", WIM_DAX_BINARY});
    EXPECT_EQ(run.exit_code, 124) << run.output;

    std::ifstream in(runtime / "starts.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << run.output;
    const auto start = nlohmann::json::parse(line);
    EXPECT_EQ(start["argv"][1], (llm / "model-a.gguf").string());
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(start["pid"].get<int>())));
}

}  // namespace
}  // namespace wim_dax::llm::local_llm
