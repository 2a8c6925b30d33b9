// Starting the local speech runtime: its command, folder and environment as the stand-in
// records them, the failures before any spawn, and the health probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/field/tts_model_store_path.h"
#include "support/fake_http_server.h"
#include "support/port_waits.h"
#include "tts/sidecar/server_probes.h"
#include "tts/sidecar/supervision_fixture.h"

namespace wim_dax::tts::sidecar {
namespace {

using namespace std::chrono_literals;
using namespace testing;
namespace fs = std::filesystem;

nlohmann::ordered_json started_record(RuntimeHome& fixture) {
    auto manager = fixture.manager(short_pauses());
    const auto started = manager->start_speech_runtime();
    EXPECT_TRUE(started) << started.error();
    manager->stop();
    // The ordered type keeps the keys as they stand in the file. Plain nlohmann::json would sort
    // them by name, and the order check on the environment would lose its meaning.
    return nlohmann::ordered_json::parse(read_text(fixture.record));
}

TEST(SpeechRuntimeServer, RuntimeRunsInItsRootWithTheFourVariables) {
    RuntimeHome fixture;
    // Spaces only, to show that a blank setting counts as unset and is not used as a folder name.
    settings::field::tts_model_store_path(fixture.settings) = "   ";
    const auto data_dir = *core::app_data_dir();

    const auto record = started_record(fixture);

    const auto argv = record["orig_argv"];
    ASSERT_EQ(argv.size(), 3u) << argv.dump();
    // The command names the link inside .venv, not the /usr/bin/python3 it points to; Python finds
    // its virtual environment from the path it was started by.
    EXPECT_EQ(argv[0], (fixture.root / ".venv" / "bin" / "python").string());
    EXPECT_EQ(argv[1], "-m");
    EXPECT_EQ(argv[2], "runtime.app");
    // The child reports its folder with symbolic links resolved, so the expected root is resolved
    // as well.
    EXPECT_EQ(fs::path(record["cwd"].get<std::string>()), fs::canonical(fixture.root));
    const auto& env = record["env"];
    EXPECT_EQ(env["SPEECH_RUNTIME_PORT"], std::to_string(fixture.port));
    EXPECT_EQ(env["SPEECH_MODEL_STORE"], (*core::tts_models_dir() / "store").string())
        << "a blank store setting is the default store";
    EXPECT_EQ(env["SPEECH_RUNTIME_STATE_DIR"], (data_dir / "speech-runtime").string());
    EXPECT_EQ(env["SPEECH_VOICE_PROFILES_DIR"], (data_dir / "tts" / "profiles").string());
    // This home has no prompt file; the next test adds one and expects the variable.
    EXPECT_FALSE(env.contains("WIM_DAX_TTS_FALLBACK_PROMPT"));
    const std::vector<std::string> four{"SPEECH_RUNTIME_PORT", "SPEECH_MODEL_STORE",
                                        "SPEECH_RUNTIME_STATE_DIR", "SPEECH_VOICE_PROFILES_DIR"};
    std::vector<std::string> seen;
    for (const auto& [name, value] : env.items()) {
        if (std::ranges::find(four, name) != four.end()) {
            seen.push_back(name);
        }
    }
    // Equality checks presence and order at once. Sorted by name, SPEECH_MODEL_STORE would come
    // before SPEECH_RUNTIME_PORT and the comparison would fail.
    EXPECT_EQ(seen, four) << "the order the child's environment lists them in";
}

TEST(SpeechRuntimeServer, FallbackPromptOnlyWhileTheResourceExists) {
    RuntimeHome fixture;
    const auto resources = fixture.home.override_dir("WIM_DAX_RESOURCE_DIR");
    const auto prompt = resources / "resources" / "python" / "mlx_csm_default_prompt.wav";
    fs::create_directories(prompt.parent_path());
    // Four bytes, not a playable sound: the file has only to exist for its path to be passed on.
    std::ofstream(prompt) << "RIFF";

    const auto record = started_record(fixture);

    EXPECT_EQ(record["env"]["WIM_DAX_TTS_FALLBACK_PROMPT"], prompt.string());
}

TEST(SpeechRuntimeServer, FailuresBeforeTheSpawn) {
    RuntimeHome fixture;
    InstantSleeper sleeper;
    {
        // Clears the configured path; the next block sets it again, so that its failure comes from
        // the missing .venv and not from the missing path.
        settings::field::speech_runtime_path(fixture.settings).reset();
        auto manager = fixture.manager(sleeper.sleeper());
        const auto started = manager->start_speech_runtime();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), "Speech runtime is not installed yet.");
        EXPECT_FALSE(manager->held_child_pid());
    }
    {
        settings::field::speech_runtime_path(fixture.settings) = fixture.root.string();
        fs::remove_all(fixture.root / ".venv");
        auto manager = fixture.manager(sleeper.sleeper());
        const auto started = manager->start_speech_runtime();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(),
                  fmt::format("Speech runtime Python environment is missing from {}",
                              fixture.root.string()));
        EXPECT_FALSE(manager->held_child_pid());
    }
    // The health wait pauses through this sleeper, so zero sleeps means that neither failure got
    // as far as waiting.
    EXPECT_EQ(sleeper.sleeps, 0);
    EXPECT_FALSE(fs::exists(fixture.record)) << "nothing ran";
}

TEST(SpeechRuntimeServer, ProbeNeedsA2xxWithin350Milliseconds) {
    test::TempHome home;
    struct Case {
        const char* name;
        test::ScriptedResponse answer;
        bool healthy;
    };
    // The late case sends a good status after 400 ms, past the 350 ms limit, so only its timing
    // can make it fail.
    for (const auto& c : {
             Case{"200", {.status = 200, .body = "{}"}, true},
             Case{"404", {.status = 404}, false},
             Case{"500", {.status = 500}, false},
             Case{"late", {.status = 200, .delay = 400ms}, false},
         }) {
        test::FakeHttpServer server;
        server.on("POST", "/listen/prepare", c.answer);
        // Each case has a new server on its own port, so the variable must be set again before
        // each probe.
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(server.port()));
        EXPECT_EQ(post_listen_prepare(), c.healthy) << c.name;
        server.release_stalls();
    }
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(test::free_loopback_ports(1).at(0)));
    // A refused connection gives false like a bad status does; the caller sees no separate error.
    EXPECT_FALSE(post_listen_prepare()) << "closed port";
}

// A healthy answer from a program that is not our child is never trusted with speech.
TEST(SpeechRuntimeServer, ForeignHealthyListenerIsRefusedAndOnlyProbed) {
    test::TempHome home;
    test::FakeHttpServer server;
    server.on("POST", "/listen/prepare", test::ScriptedResponse{.status = 200, .body = "{}"});
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(server.port()));
    InstantSleeper sleeper;
    // Built without a settings reader, since the call must be refused before an installed runtime
    // matters.
    LocalSidecarManager manager(stt::SpeechBackend::SpeechRuntime, sleeper.sleeper());

    const auto ready = manager.ensure_speech_runtime_running();

    ASSERT_FALSE(ready);
    // The fake server runs inside the test process, so the pid reported as the port's owner is the
    // test's own.
    EXPECT_TRUE(ready.error().starts_with(fmt::format(
        "Port {} is in use by another application (pid {}: ", server.port(), ::getpid())))
        << ready.error();
    // The stranger may see health probes with an empty JSON object and nothing else; a request to
    // another path would mean that speech text could reach it.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/listen/prepare");
        EXPECT_EQ(request.body, "{}");
    }
    EXPECT_FALSE(manager.held_child_pid());
}

TEST(RuntimeVoiceInventory, TryEnsureBackendStartsOnlyAnInstalledRuntime) {
    {
        SCOPED_TRACE("nothing installed");
        RuntimeHome fixture;
        settings::field::speech_runtime_path(fixture.settings).reset();
        auto manager = fixture.manager(short_pauses());
        // There are three outcomes: false when nothing is installed, true when the back end
        // answers, and an error when a start fails. An error never compares equal to false, so
        // this line also rules out a failed start.
        EXPECT_EQ(manager->try_ensure_backend(), false);
        EXPECT_FALSE(manager->held_child_pid());
        EXPECT_FALSE(fs::exists(fixture.record));
    }
    {
        SCOPED_TRACE("the stand-in installed");
        RuntimeHome fixture;
        auto manager = fixture.manager(short_pauses());
        EXPECT_EQ(manager->try_ensure_backend(), true);
        EXPECT_TRUE(manager->held_child_pid());
        EXPECT_TRUE(post_listen_prepare());
        EXPECT_EQ(manager->try_ensure_backend(), true);  // answers: nothing more is started
        manager->stop();
    }
    {
        SCOPED_TRACE("a start that fails");
        RuntimeHome fixture;
        // Removes only the interpreter link and leaves the .venv folder. The message is the same
        // as for a missing folder, so the check looks for the Python itself.
        fs::remove(fixture.root / ".venv" / "bin" / "python");
        auto manager = fixture.manager(short_pauses());
        const auto started = manager->try_ensure_backend();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(),
                  "Speech runtime Python environment is missing from " + fixture.root.string());
    }
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
