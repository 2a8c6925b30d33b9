// The speech part of the model overview in the real wim_dax binary, as the pages ask for it.
#include <string>

#include <gtest/gtest.h>

#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/process.h"

namespace wim_dax::tts::catalog {
namespace {

using nlohmann::json;
using SpeechCatalogBinary = app::test_bridge::RunningAppSession;

// Everything the app reads from the environment is set before start(), because the real binary
// runs as its own process. One fake server plays the speech runtime through the whole test, so its
// request counts add up across the four invoke calls.
TEST_F(SpeechCatalogBinary, TheOverviewListsTheSpeechCatalogueWithTheRuntimesRows) {
    test::FakeHttpServer runtime;
    const json provider{{"id", "runtime_voices"},
                        {"label", "Runtime Voices"},
                        {"description", "d"},
                        {"source_label", "Speech runtime"},
                        {"provider",
                         {{"id", "runtime_voices"},
                          {"label", "Runtime Voices"},
                          {"engine_family", "runtime"},
                          {"supported_platforms", {"linux"}}}}};
    // The model names its provider by provider_id, which has to match the id above. It supports
    // basic speech and is ready, so it can be listed, chosen and later reported as active.
    const json model{
        {"id", "voice-one"},
        {"provider_id", "runtime_voices"},
        {"label", "Voice One"},
        {"description", "d"},
        {"source_label", "Speech runtime"},
        {"capabilities",
         {{"supports_basic_tts", true},
          {"supports_voice_cloning", false},
          {"supports_instruction_prompt", false},
          {"supports_streaming", false}}},
        {"readiness",
         {{"status", "ready"}, {"runtime_label", "Speech runtime"}, {"issues", json::array()}}},
        {"supported_languages", {"en"}}};
    // The selection is an empty object and stays so for the whole test. A row that is selected
    // later therefore owes it to what the app stored, not to the runtime.
    runtime.on("GET", "/listen/catalog",
               test::ScriptedResponse{.body = json{{"providers", {provider}},
                                                   {"models", {model}},
                                                   {"selection", json::object()}}
                                                  .dump()});
    home_.set_env("WIM_DAX_TTS_SIDECAR_URL", runtime.base_url() + "/v1/audio/speech");
    // The port is a free one, so an attempt to start a runtime finds none listening there.
    home_.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(test::free_loopback_ports(1)[0]));
    // The verified collection is asked for too; the fake answers it with nothing.
    home_.set_env("WIM_DAX_HF_BASE_URL", runtime.base_url());
    start();
    const json answer = invoke(1, "get_model_platform_overview");
    ASSERT_EQ(answer["status"], "ok") << answer.dump() << app_->output();
    const auto& tts = answer["data"]["tts"];
    // Both lists must have rows before [0] and back() are used on them, so an empty list ends the
    // test here with the answer printed.
    ASSERT_FALSE(tts["providers"].empty()) << tts.dump();
    ASSERT_FALSE(tts["models"].empty()) << tts.dump();
    // The built-in rows come first and the runtime's rows follow them, which is why the checks
    // look at the first and the last row.
    EXPECT_EQ(tts["providers"][0]["id"], "system_builtin");
    EXPECT_EQ(tts["models"][0]["id"], "system-default");
    EXPECT_EQ(tts["models"][0]["selected"], true);
    EXPECT_EQ(tts["providers"].back()["id"], "runtime_voices");
    EXPECT_EQ(tts["models"].back()["id"], "voice-one");
    EXPECT_EQ(tts["models"].back()["runtime"]["id"], "runtime_runtime_voices");
    // One overview costs the runtime exactly one catalogue request.
    EXPECT_EQ(runtime.requests("GET", "/listen/catalog").size(), 1u);

    // Choosing the runtime's model tells the runtime and selects the row.
    runtime.on("POST", "/listen/selection", test::ScriptedResponse{.body = "{}"});
    const json chosen = invoke(2, "set_tts_platform_selection",
                               {{"providerId", "runtime_voices"}, {"modelId", "voice-one"}});
    ASSERT_EQ(chosen["status"], "ok") << chosen.dump() << app_->output();
    EXPECT_EQ(runtime.requests("POST", "/listen/selection").size(), 1u);
    // The overview is asked for again because the first answer is a copy from before the choice.
    // The system row has now lost its selected flag to the runtime's row.
    const json after = invoke(3, "get_model_platform_overview");
    const auto& models = after["data"]["tts"]["models"];
    EXPECT_EQ(models[0]["selected"], false);
    EXPECT_EQ(models.back()["selected"], true);
    EXPECT_EQ(models.back()["active"], true);
    EXPECT_EQ(after["data"]["selection"]["active_tts_model_id"], "voice-one");
    // A known provider with a model id that it does not list is an error, so the command checks
    // the pair and not just the provider.
    const json unknown = invoke(4, "set_tts_platform_selection",
                                {{"providerId", "runtime_voices"}, {"modelId", "nothing"}});
    EXPECT_EQ(unknown["status"], "error") << unknown.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// Runs a separate program once and reads its output. The settings file and the environment are
// prepared first, since the program gets no other input from the test.
TEST(SpeechCatalogDump, PrintsTheCatalogueOfTheStoredSettingsAsOneLine) {
    test::TempHome home;
    test::FakeHttpServer runtime;
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", runtime.base_url() + "/v1/audio/speech");
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(test::free_loopback_ports(1)[0]));
    // The stored choice differs from the default, so the loop below can tell a selection read from
    // the file from the system row being selected by default.
    test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax", [](json& settings) {
        settings["selected_tts_provider_id"] = "kokoro";
        settings["selected_tts_model_id"] = "kokoro-82m-v1.0";
    });
    const auto result = test::run_process({SPEECH_CATALOG_DUMP});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const auto newline = result.output.find('\n');
    // The first newline must also be the last character. For the output "{}\n" that is position 1
    // with a size of 3 minus 1, which is 2, so real output must have its only newline at the very
    // end.
    ASSERT_EQ(newline, result.output.size() - 1) << result.output;
    const auto catalog = json::parse(result.output);
    EXPECT_EQ(catalog["providers"][0]["id"], "system_builtin");
    EXPECT_EQ(catalog["models"][0]["id"], "system-default");
    // Exactly the stored model may be selected, and no row may be active, not even the selected
    // one: being selected does not make a model active.
    for (const auto& model : catalog["models"]) {
        EXPECT_EQ(model["selected"], model["id"] == "kokoro-82m-v1.0") << model["id"];
        EXPECT_EQ(model["active"], false) << model["id"];
    }
    // The fake has no answer scripted for this route, yet the request is counted and the built-in
    // rows are still printed.
    EXPECT_EQ(runtime.requests("GET", "/listen/catalog").size(), 1u);
}

}  // namespace
}  // namespace wim_dax::tts::catalog
