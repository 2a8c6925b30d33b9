// The application itself, started without windows, loads the selected local model early.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::llm::local_llm {
namespace {

namespace fs = std::filesystem;

// A home whose settings choose the fake local model for refinement, without a display.
fs::path prepare_local_model(test::TempHome& home) {
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const fs::path llm = home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
    const fs::path runtime = llm / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64";
    fs::create_directories(runtime);
    fs::copy_file(FAKE_LLAMA_SERVER, runtime / "llama-server");
    std::ofstream(llm / "model-a.gguf") << "GGUF";
    {
        test::EventRecorder events;
        settings::SettingsService service(
            {.store_path = settings::default_settings_store_path,
             .secrets = std::make_shared<secrets::MemorySecretStore>(),
             .events = &events});
        auto chosen = settings::read_copy(service);
        settings::field::post_process_enabled(*chosen) = true;
        settings::field::post_process_provider_id(*chosen) = "wim_dax_local";
        settings::field::post_process_models(*chosen)["wim_dax_local"] = "gguf:model-a.gguf";
        (void)settings::write_copy(service, chosen);
        service.flush();
    }
    return runtime;
}

TEST(LocalLlmServer, HeadlessAppPrewarmsTheSelectedModelAndLeavesNoChild) {
    test::TempHome home;
    const fs::path runtime = prepare_local_model(home);
    const fs::path llm = home.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";

    // Two seconds of delay and a moment to load, then the stop signal.
    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Wim Dax Local loaded", std::chrono::seconds(60)))
        << app.output();
    ASSERT_TRUE(app.wait_for_output("Wim Dax Local read the refinement instructions ahead",
                                    std::chrono::seconds(60)))
        << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(std::chrono::seconds(20)), 0) << app.output();

    std::ifstream in(runtime / "starts.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << app.output();
    const auto start = nlohmann::json::parse(line);
    EXPECT_EQ(start["argv"][1], (llm / "model-a.gguf").string());
    EXPECT_FALSE(std::getline(in, line));
    EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(start["pid"].get<int>())));

    // Then it read the refinement instructions: requests of one token each, with its key, of
    // openings that differ, each user message ending where a transcript would follow.
    std::ifstream chats(runtime / "chats.jsonl");
    std::set<std::pair<std::string, std::string>> openings;
    std::size_t requests = 0;
    for (std::string chat; std::getline(chats, chat); ++requests) {
        const auto sent = nlohmann::json::parse(chat);
        EXPECT_EQ(sent["authorization"], "Bearer " + start["api_key"].get<std::string>());
        EXPECT_EQ(sent["body"]["max_tokens"], 1);
        EXPECT_EQ(sent["body"]["temperature"], 0.0);
        const auto& messages = sent["body"]["messages"];
        ASSERT_EQ(messages.size(), 2u) << chat;
        EXPECT_EQ(messages[0]["role"], "system");
        const std::string system = messages[0]["content"];
        const std::string user = messages[1]["content"];
        EXPECT_TRUE(system.starts_with("You are a local dictation post-processor.")) << system;
        EXPECT_TRUE(user.ends_with("\n\nTranscript:\n")) << user;
        openings.emplace(system, user);
    }
    EXPECT_GE(requests, 2u);
    EXPECT_EQ(openings.size(), requests);
}

TEST(LocalLlmServer, ServerEndsWhenTheAppIsKilled) {
    test::TempHome home;
    const fs::path runtime = prepare_local_model(home);
    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.started());
    // The start comes two seconds after the program's own, which a busy machine makes long.
    std::optional<pid_t> server;
    for (int wait = 0; wait < 3000 && !server; ++wait) {
        std::ifstream in(runtime / "starts.jsonl");
        std::string line;
        if (std::getline(in, line)) {
            server = nlohmann::json::parse(line)["pid"].get<pid_t>();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(server) << app.output();
    // The thread that asked for the start has long ended by now; the server outlives it.
    ASSERT_TRUE(app.wait_for_output("Wim Dax Local loaded", std::chrono::seconds(30)))
        << app.output();
    ASSERT_FALSE(test::wait_until_ended(*server, std::chrono::milliseconds(300)));

    app.send_signal(SIGKILL);
    ASSERT_TRUE(app.wait(std::chrono::seconds(5)));
    EXPECT_TRUE(test::wait_until_ended(*server));
}

}  // namespace
}  // namespace wim_dax::llm::local_llm
