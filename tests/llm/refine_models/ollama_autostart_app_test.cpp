// The application itself, started without windows with Ollama selected, starts `ollama serve`.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "fake_ollama.h"
#include "parent_process.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Saves settings that select Ollama, starts the real application as a separate process and follows
// it until it reports the server as running. It then ends the application and checks that the
// started server outlives it.
TEST(OllamaControl, HeadlessAppStartsTheSelectedOllamaAndLeavesNoZombie) {
    test::TempHome home;
    // Both display variables are removed so that the application finds neither X11 nor Wayland,
    // even when the test itself runs in a desktop session.
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    test::FakeOllama ollama(home, {.sleep_seconds = 30});
    // The server answers once `ollama serve` has run.
    test::FakeHttpServer server;
    // Answers 503 until the fake program has recorded a call, so the application first sees a
    // stopped server and can only see a running one after starting it.
    server.on("GET", "/api/tags", [&](const test::ReceivedRequest&) {
        return ollama.calls().empty()
                   ? test::ScriptedResponse{.status = 503}
                   : test::ScriptedResponse{.body = R"({"models":[{"name":"qwen3"}]})"};
    });
    home.set_env("WIM_DAX_OLLAMA_URL", server.base_url());
    {
        // The application is another process and learns these choices only from the settings
        // store. They must be flushed, and this service closed, before it starts.
        test::EventRecorder events;
        settings::SettingsService service(
            {.store_path = settings::default_settings_store_path,
             .secrets = std::make_shared<secrets::MemorySecretStore>(),
             .events = &events});
        auto chosen = settings::read_copy(service);
        settings::field::post_process_enabled(*chosen) = true;
        settings::field::post_process_provider_id(*chosen) = "ollama";
        settings::field::post_process_models(*chosen)["ollama"] = "qwen3";
        (void)settings::write_copy(service, chosen);
        service.flush();
    }

    test::BackgroundProcess app({WIM_DAX_BINARY});
    ASSERT_TRUE(app.wait_for_output("Ollama is running at " + server.base_url(), 20s))
        << app.output();
    const auto calls = ollama.calls();
    ASSERT_EQ(calls.size(), 1u);
    // A recorded call is the process id, a space and the arguments, as in "1234 serve". The text
    // after the first space is the command, and std::stoi reads the number before it.
    EXPECT_EQ(calls[0].substr(calls[0].find(' ') + 1), "serve");
    const pid_t serve = std::stoi(calls[0]);
    EXPECT_NE(test::parent_process_of(serve), app.pid()) << "never a child of the application";
    app.send_signal(SIGTERM);
    // The server shares the application's output, so wait for the application's own end.
    for (int i = 0; i < 2000 && test::process_stat_of(app.pid()).state != 'Z'; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(test::process_stat_of(app.pid()).state, 'Z') << "the application ended";
    EXPECT_NE(test::process_stat_of(serve).state, '?') << "the server is left running";
    ::kill(serve, SIGKILL);
    // Collecting the exit comes last, because until then the ended application remains as a zombie
    // whose state the checks above can read.
    ASSERT_TRUE(app.wait(20s).has_value());
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
