// Gemma audio and Higgs audio engines through the transcription manager, with the embedded
// scripts running under Debian's Python and stand-in model libraries: start, readiness, reuse,
// restart after a dead server, and the end of a server with its engine.
#include <gtest/gtest.h>

#include "settings/field/selected_model.h"
#include "stt/engines/sense_voice/base64.h"
#include "stt/servers/audio_server.h"
#include "stt/servers/python_server.h"
#include "stt/servers/restart_rule.h"
#include "stt/servers/server_scripts.h"
#include "stt/servers/wire_audio.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/speech_fixture.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using models::EngineType;
using test::FakeHttpServer;
using test::ScriptedResponse;
namespace fs = std::filesystem;

// These tests drive the Gemma and Higgs audio engines from model load to transcript, with real
// child processes on local ports and stub model libraries behind them. Loading a model starts its
// Python server, the tests find that server by the pid listening on its port, and a transcription
// travels over HTTP into the stub, whose call log is then read back. The harness shares one
// temporary home between the model folders, the scripts and that log, and the stubs are built from
// it, so they must stay declared after it. Most failure cases kill the server, occupy its port or
// change an option before the load or request they examine.
struct AudioHarness {
    AudioHarness() : stubs(s.h.home) {
        s.add_model("higgs-audio-v3-stt", EngineType::HiggsAudioStt);
        s.add_model("gemma4-e2b-audio", EngineType::GemmaAudioStt);
        s.add_model("gemma4-e2b-audio-mlx", EngineType::GemmaAudioStt);
        fs::copy_file(fs::path(WIM_DAX_PYTHON_STUBS) / "higgs_transcribe.py",
                      s.model_dir("higgs-audio-v3-stt") / "transcribe.py");
    }
    // With the loaded model selected.
    std::expected<std::string, std::string> transcribe(std::size_t samples = 1600) {
        // With no model loaded the selection becomes an empty string rather than the previous
        // choice. The default of 1600 samples is a tenth of a second at the 16000 Hz the stub
        // model reports.
        auto settings = s.h.current();
        settings::field::selected_model(*settings) = s.manager().get_current_model().value_or("");
        auto result =
            s.manager().transcribe(stt::testing::samples_of(samples), *settings, std::nullopt);
        if (!result) {
            return std::unexpected(result.error());
        }
        return result->text;
    }
    // The app data directory is looked up on each call, so the path follows the environment the
    // harness has set up.
    fs::path runtime_script(std::string_view folder, std::string_view name) const {
        return *core::app_data_dir() / folder / name;
    }
    // Returns -1 when nothing listens, and several tests compare against that. A result must be
    // checked to be positive before it goes to kill, because kill(-1, ...) signals every process
    // this user may signal.
    pid_t listener(std::uint16_t port) const {
        const auto pids = stt::servers::list_port_listeners(port);
        return pids.empty() ? -1 : pids.front();
    }

    ServerHarness s;
    StubEnvironment stubs;
};

TEST(HiggsAudio, ModelLoadsThroughTheManagerAndTranscribesSpeech) {
    AudioHarness a;
    a.s.h.home.set_env("HF_TOKEN", "  hf_secret  ");
    ASSERT_TRUE(a.s.manager().load_model("higgs-audio-v3-stt"));
    const auto speech = test::speech_samples("testing one two three");
    auto settings = a.s.h.current();
    settings::field::selected_model(*settings) = "higgs-audio-v3-stt";

    // The samples are copied into the shared buffer, which leaves the local vector intact for the
    // size comparison below.
    auto result = a.s.manager().transcribe(std::make_shared<const std::vector<float>>(speech),
                                           *settings, std::nullopt);

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "stub text");
    const auto call = find_call(a.stubs.log, "transcribe");
    ASSERT_TRUE(call);
    // The stub logs what reached the model after WAV encoding, base64, HTTP and decoding. An equal
    // count shows that no sample was dropped, added or resampled on the way.
    EXPECT_EQ((*call)["samples"], speech.size());
    EXPECT_EQ((*call)["rate"], 16000);
    // The load writes the embedded program into the runtime folder, and the copy on disk has to
    // match it byte for byte.
    EXPECT_EQ(slurp(a.runtime_script("higgs-stt-runtime", "higgs_stt_server.py")),
              higgs_server_script());
    // The command line is read from whichever process holds the port, so this also ties the
    // listener to the launch with this model folder and port.
    const auto command =
        stt::servers::process_command_line(a.listener(a.s.options.endpoints.higgs_port));
    ASSERT_TRUE(command);
    EXPECT_NE(command->find(fmt::format("--model {} --port {}",
                                        a.s.model_dir("higgs-audio-v3-stt").string(),
                                        a.s.options.endpoints.higgs_port)),
              std::string::npos)
        << *command;
}

// Both models share one engine type and one port, so the second load has to replace the first
// server. Had the old one stayed, its health answer would still name the MLX folder and backend.
TEST(GemmaAudio, BackendIsMlxVlmOnlyForTheMlxModel) {
    AudioHarness a;
    for (const auto& [model, backend] :
         {std::pair{"gemma4-e2b-audio-mlx", "mlx-vlm"}, {"gemma4-e2b-audio", "transformers"}}) {
        ASSERT_TRUE(a.s.manager().load_model(model)) << model;
        int status = 0;
        // A real server answers its health route only to a request that carries the launch key, so
        // the test sends the same header as the app does.
        const auto health =
            get_json(fmt::format("http://127.0.0.1:{}/health", a.s.options.endpoints.gemma_port),
                     status, {{std::string(kSidecarKeyHeader), sidecar_launch_key()}});
        EXPECT_EQ(health["backend"], backend);
        EXPECT_EQ(health["model"], a.s.model_dir(model).string());
    }
    // Both loads ran in one harness and wrote to one log, so each backend's library call can be
    // found there after the loop.
    EXPECT_TRUE(find_call(a.stubs.log, "mlx_vlm.load"));
    EXPECT_TRUE(find_call(a.stubs.log, "AutoProcessor.from_pretrained"));
}

// Higgs and Gemma get the same treatment here, a SIGKILL followed by a transcription, and differ
// only in what comes next: Higgs starts a new server and delivers the text, Gemma reports the
// failure and leaves its port empty.
TEST(HiggsAudio, DeadServerIsRestartedOnceGemmaNever) {
    AudioHarness a;
    ASSERT_TRUE(a.s.manager().load_model("higgs-audio-v3-stt"));
    const pid_t first = a.listener(a.s.options.endpoints.higgs_port);
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    // The kill takes effect asynchronously. Without this wait the request could still meet the
    // dying server's socket, and the outcome would depend on timing.
    ASSERT_TRUE(wait_for_no_listener(a.s.options.endpoints.higgs_port));

    auto text = a.transcribe();

    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "stub text");
    // A different pid on the same port shows that a new process answered and not the first one.
    const pid_t second = a.listener(a.s.options.endpoints.higgs_port);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    ASSERT_TRUE(a.s.manager().load_model("gemma4-e2b-audio"));
    const pid_t gemma = a.listener(a.s.options.endpoints.gemma_port);
    ASSERT_GT(gemma, 0);
    ::kill(gemma, SIGKILL);
    ASSERT_TRUE(wait_for_no_listener(a.s.options.endpoints.gemma_port));
    // The inner part of this message is one the restart rule accepts, as the last test shows for
    // both families. So it is not the wording of the error that keeps Gemma from restarting.
    auto failed = a.transcribe();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(
        "Gemma audio transcription failed: Gemma audio transcription request failed: error "
        "sending request"))
        << failed.error();
    EXPECT_EQ(a.listener(a.s.options.endpoints.gemma_port), -1) << "no restart";
}

TEST(HiggsAudio, DroppedEngineKillsAndReapsItsServer) {
    AudioHarness a;
    ASSERT_TRUE(a.s.manager().load_model("higgs-audio-v3-stt"));
    // The pid has to be taken before the unload, since afterwards the port no longer leads to it.
    const pid_t server = a.listener(a.s.options.endpoints.higgs_port);
    ASSERT_GT(server, 0);
    // The test sends no signal itself: dropping the engine is all that may end the server.
    a.s.manager().unload_model();
    EXPECT_TRUE(wait_until_gone(server)) << "killed and reaped, not left a zombie";
}

TEST(HiggsAudio, HealthyOwnServerIsReusedAndOutlivesTheReusingEngine) {
    AudioHarness a;
    // Building engines directly, without the manager, allows two of them for the same model to
    // exist side by side.
    auto builder = sidecar_engine_builder(a.s.options);
    const auto info = *a.s.h.lookup->get_model_info("higgs-audio-v3-stt");
    auto started = builder->build(a.s.sidecar, "higgs-audio-v3-stt", info);
    ASSERT_TRUE(started) << started.error().message;
    const pid_t server = a.listener(a.s.options.endpoints.higgs_port);

    auto reused = builder->build(a.s.sidecar, "higgs-audio-v3-stt", info);
    ASSERT_TRUE(reused) << reused.error().message;
    // The same pid as before means that the second build found the healthy server and started
    // none.
    EXPECT_EQ(a.listener(a.s.options.endpoints.higgs_port), server);
    // The arrow reaches through the expected to the pointer it holds, so this destroys the second
    // engine. Only the engine that started the server owns it, so the process must survive this.
    reused->reset();
    // Signal 0 delivers nothing and only asks whether the pid still exists.
    EXPECT_EQ(::kill(server, 0), 0) << "a reused server keeps running";
    EXPECT_EQ((*started)->transcribe(std::vector<float>(800, 0.1f)), "stub text");
    // Now the owner goes, and the server with it.
    started->reset();
    EXPECT_TRUE(wait_until_gone(server));
}

// The fake server lives in the test process and gives exactly the health answer the engine hopes
// for: ok, the right model folder and the right backend. A refusal can therefore rest only on who
// holds the port, and the expected message names this process's own pid.
TEST(GemmaAudio, ForeignServerAnsweringTheRightHealthGetsNoAudio) {
    for (const auto& [model_id, family] :
         {std::pair{"gemma4-e2b-audio", "Gemma"}, {"higgs-audio-v3-stt", "Higgs"}}) {
        AudioHarness a;
        FakeHttpServer impostor;
        const std::string model = a.s.model_dir(model_id).string();
        impostor.on(
            "GET", "/health",
            ScriptedResponse{
                .body = nlohmann::json{{"ok", true}, {"model", model}, {"backend", "transformers"}}
                            .dump()});
        const auto port = static_cast<std::uint16_t>(impostor.port());
        // Both families are pointed at the fake server so that one loop body serves either model.
        // This has to happen before the load, which picks its port from these options.
        a.s.options.endpoints.gemma_port = port;
        a.s.options.endpoints.higgs_port = port;

        const auto loaded = a.s.manager().load_model(model_id);

        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().starts_with(
            fmt::format("Port {} is in use by another application (pid {}: ", port, ::getpid())))
            << loaded.error();
        EXPECT_TRUE(loaded.error().ends_with(
            fmt::format("Quit that application and try loading the {} model again.", family)))
            << loaded.error();
        // The load has failed before any recording exists, and this confirms that nothing was
        // posted during the attempt either.
        EXPECT_TRUE(impostor.requests("POST", "/v1/audio/transcriptions").empty());
    }
}

// The record is put together by hand so that its child is alive while another process, here the
// test itself, holds the port. Model and backend match the scripted health answer, so a check that
// trusted the answer alone would report the server as ready.
TEST(GemmaAudio, ReadinessCountsOnlyTheListenerOfOurChild) {
    for (const AudioFamily family : {AudioFamily::Gemma, AudioFamily::Higgs}) {
        SCOPED_TRACE(std::string(family_name(family)));
        AudioHarness a;
        FakeHttpServer impostor;
        impostor.on(
            "GET", "/health",
            ScriptedResponse{.body = R"({"ok":true,"model":"/m","backend":"transformers"})"});
        const auto port = static_cast<std::uint16_t>(impostor.port());
        // Our child runs, but the answer on the port comes from another program.
        auto child = stt::servers::spawn_server_child("/usr/bin/sleep", {"30"}, {}, "sleeper");
        ASSERT_TRUE(child) << child.error();
        AudioServerRecord record{.family = family,
                                 .port = port,
                                 .base_url = impostor.base_url(),
                                 .model = "/m",
                                 .backend = "transformers",
                                 .python = kPython,
                                 .child = std::move(*child)};

        const auto ready = wait_for_audio_server_ready(record, a.s.options.server);

        ASSERT_FALSE(ready);
        EXPECT_EQ(ready.error(), fmt::format("Port {} of the {} audio sidecar is held by another "
                                             "program, so it is not used.",
                                             port, family_name(family)));
        // The owner of the port is checked before the first health request, so the launch key does
        // not reach the other program either.
        EXPECT_TRUE(impostor.requests().empty()) << "nothing is asked of it";
        // The child was moved into the record and has to be ended through it. The sleeper's 30
        // seconds bound its life in any case.
        kill_audio_child(record);
    }
}

// A program that takes the port once our server has ended: it keeps what reaches it in the file
// argv[2] and answers a transcript.
constexpr const char* kPortTaker =
    "import socket, sys\n"
    "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "s.bind(('127.0.0.1', int(sys.argv[1]))); s.listen()\n"
    "c, _ = s.accept(); c.settimeout(10); data = b''\n"
    "try:\n"
    "    while b'\\r\\n\\r\\n' not in data:\n"
    "        chunk = c.recv(65536)\n"
    "        if not chunk: break\n"
    "        data += chunk\n"
    "    c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 19\\r\\n\\r\\n{\"text\":\"impostor\"}')\n"
    "except OSError: pass\n"
    "open(sys.argv[2], 'wb').write(data)\n";

// Unlike the refusal at load time, the port changes hands here after a successful start, so the
// check has to be made again for each request. The two families share the refusal and differ in
// the recovery.
TEST(GemmaAudio, OnceItsServerHasEndedTheRecordingGoesToNoOtherListener) {
    for (const auto& [model_id, family] : {std::pair{"gemma4-e2b-audio", AudioFamily::Gemma},
                                           {"higgs-audio-v3-stt", AudioFamily::Higgs}}) {
        SCOPED_TRACE(model_id);
        AudioHarness a;
        ASSERT_TRUE(a.s.manager().load_model(model_id));
        const auto port = family == AudioFamily::Gemma ? a.s.options.endpoints.gemma_port
                                                       : a.s.options.endpoints.higgs_port;
        const pid_t server = a.listener(port);
        ASSERT_GT(server, 0);
        ::kill(server, SIGKILL);
        // The other program can bind the port only once the killed server's listening socket is
        // gone.
        ASSERT_TRUE(wait_for_no_listener(port));
        const fs::path received = a.s.h.home.root() / "received";
        // This program accepts a single connection, writes its file when that connection ends, and
        // exits, which frees the port again.
        test::BackgroundProcess taker(
            {kPython, "-c", kPortTaker, std::to_string(port), received.string()});
        // Without this wait the request might find a closed port and fail with an ordinary
        // connection error, which would prove nothing about the check.
        ASSERT_TRUE(wait_for_listener(port));

        // Capturing starts after the load, so the count further down covers the transcription
        // alone.
        test::LogCapture logs;

        const auto text = a.transcribe();

        const std::string refusal = fmt::format(
            "the program listening on 127.0.0.1:{} is not the {} audio server this app started, "
            "so neither the recording nor the launch key was sent to it",
            port, family_name(family));
        if (family == AudioFamily::Gemma) {
            ASSERT_FALSE(text) << *text;
            EXPECT_NE(text.error().find(refusal), std::string::npos) << text.error();
        } else {
            // Higgs starts its server once more, on the port the other program has left.
            EXPECT_EQ(text, "stub text");
            // Higgs hands the refusal to the log instead of the caller. Exactly one warning means
            // that the second attempt reached its own new server.
            EXPECT_EQ(logs.count(log::Level::Warn, refusal), 1u);
        }
        // The file is written just before the program exits, so it may be read only after this
        // wait. A connection closed without data makes recv return nothing, which ends the loop at
        // once.
        ASSERT_TRUE(taker.wait(10s)) << "the connection was closed unused";
        EXPECT_EQ(slurp(received), "") << "nothing of the request reached it";
    }
}

// The base address ends in a slash, which must not produce a double slash before the route. Gemma
// compares model and backend, while Higgs accepts a backend that differs from the one reported, as
// the call with "any" shows.
TEST(GemmaAudio, HealthMustMatchModelAndBackend) {
    FakeHttpServer server;
    server.on("GET", "/health",
              ScriptedResponse{.body = R"({"ok":true,"model":"/m","backend":"transformers"})"});
    const std::string base = server.base_url() + "/";
    EXPECT_TRUE(audio_health_matches(AudioFamily::Gemma, base, "/m", "transformers", "k"));
    EXPECT_FALSE(audio_health_matches(AudioFamily::Gemma, base, "/m", "mlx-vlm", "k"));
    EXPECT_FALSE(audio_health_matches(AudioFamily::Gemma, base, "/other", "transformers", "k"));
    EXPECT_TRUE(audio_health_matches(AudioFamily::Higgs, base, "/m", "any", "k"));
    // A port where nobody answers counts as a mismatch, not as an error of its own.
    EXPECT_FALSE(audio_health_matches(
        AudioFamily::Higgs, fmt::format("http://127.0.0.1:{}", free_port()), "/m", "", "k"));
}

TEST(HiggsAudio, ChangedScriptIsRewrittenAnOverrideRunsUnchanged) {
    AudioHarness a;
    const fs::path script = a.runtime_script("higgs-stt-runtime", "higgs_stt_server.py");
    fs::create_directories(script.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load looks at the file.
    std::ofstream(script) << "edited by hand";
    ASSERT_TRUE(a.s.manager().load_model("higgs-audio-v3-stt"));
    EXPECT_EQ(slurp(script), higgs_server_script());
    // A healthy server of our own would be reused by the next load, and the override would then
    // never start.
    a.s.manager().unload_model();

    const fs::path custom = a.s.h.home.root() / "custom.py";
    const std::string text = "import sys\nsys.stderr.write('custom server ran\\n')\nsys.exit(3)\n";
    std::ofstream(custom) << text;
    a.s.h.home.set_env("WIM_DAX_HIGGS_STT_SERVER", custom.string());
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = a.s.manager().load_model("higgs-audio-v3-stt");
    ASSERT_FALSE(loaded);
    // The message joins the exit status with what the script wrote to standard error, without the
    // trailing newline.
    EXPECT_EQ(loaded.error(),
              "Higgs audio sidecar exited with exit status: 3. Stderr: custom server ran");
    // The full wait for readiness is 300 seconds, so finishing within 10 shows that a child that
    // has exited is noticed while polling.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the wait ends at the exit";
    EXPECT_EQ(slurp(custom), text);
}

// The script stays alive without opening a port, so neither an exit nor a health answer can end
// the wait early. Replacing the sleep makes the rounds pass without real pauses: 600 rounds of 500
// ms are the 300 seconds named in the message.
TEST(HiggsAudio, ServerThatNeverAnswersTimesOutAfterSixHundredRounds) {
    AudioHarness a;
    const fs::path silent = a.s.h.home.root() / "silent.py";
    std::ofstream(silent) << "import time\ntime.sleep(60)\n";
    a.s.h.home.set_env("WIM_DAX_HIGGS_STT_SERVER", silent.string());
    auto rounds = std::make_shared<std::atomic<int>>(0);
    // The hook stays in the harness options, which outlive the local counter variable, so it holds
    // its own share of the counter.
    a.s.options.server.sleep = [rounds](std::chrono::milliseconds pause) {
        EXPECT_EQ(pause, 500ms);
        ++*rounds;
    };

    const auto loaded = a.s.manager().load_model("higgs-audio-v3-stt");

    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Higgs audio sidecar did not become ready within 300 seconds.");
    EXPECT_EQ(*rounds, 600);
}

TEST(GemmaAudio, ShutdownAbortsTheStart) {
    AudioHarness a;
    // The flag is set before the load, so the start has to give up on its own, and the check at
    // the end makes sure that no server is left on the port.
    a.s.shutting_down = true;
    const auto loaded = a.s.manager().load_model("gemma4-e2b-audio");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Gemma audio sidecar startup aborted: the app is shutting down.");
    EXPECT_EQ(a.listener(a.s.options.endpoints.gemma_port), -1);
}

TEST(GemmaAudio, RequestFailuresAndTheRestartRule) {
    for (const auto family : {AudioFamily::Gemma, AudioFamily::Higgs}) {
        FakeHttpServer server;
        // The answers are used up in this order, one per request, so the three calls below must
        // keep their sequence: a success, a 503 and a body that is not JSON.
        server.on("POST", "/v1/audio/transcriptions",
                  std::vector<ScriptedResponse>{{.body = R"({"text":" as sent "})"},
                                                {.status = 503, .body = "busy"},
                                                {.body = "not json"}});
        const std::string name(family_name(family));
        // The fake server's connections are this process's own.
        AudioServerRecord record{.family = family,
                                 .base_url = server.base_url() + "//",
                                 .model = "/m",
                                 .server_pid = ::getpid()};
        const auto wav = *encode_wav(std::vector<float>{0.5f});
        // The spaces around the text survive, so this layer does not trim. The two slashes at the
        // end of the base address do no harm either.
        EXPECT_EQ(audio_transcription_request(record, wav), " as sent ");
        const auto body = nlohmann::json::parse(server.requests().at(0).body);
        EXPECT_EQ(body["model"], "/m");
        // Decoding the field again gives the very bytes that were passed in.
        EXPECT_EQ(engines::sense_voice::base64_decode(body["audio_base64"].get<std::string>()),
                  wav);
        auto failed = audio_transcription_request(record, wav);
        ASSERT_FALSE(failed);
        EXPECT_EQ(
            failed.error(),
            name + " audio transcription request failed with HTTP 503 Service Unavailable: busy");
        // A server that answers with a status is running, so starting it again is not the remedy.
        EXPECT_FALSE(is_restart_worthy_error(failed.error()));
        failed = audio_transcription_request(record, wav);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with("Failed to decode " + name + " audio response: "))
            << failed.error();
        // From here on nobody listens at the address, which gives the transport failure that does
        // call for a restart.
        record.base_url = fmt::format("http://127.0.0.1:{}", free_port());
        failed = audio_transcription_request(record, wav);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with(name +
                                               " audio transcription request failed: error sending "
                                               "request"))
            << failed.error();
        EXPECT_TRUE(is_restart_worthy_error(failed.error()));
    }
    struct Case {
        const char* text;
        bool restart;
    };
    // Letter case does not matter, and a mention of an HTTP status outweighs words that would
    // otherwise count: "HTTP 502: connection reset" gives false although it speaks of a lost
    // connection. A decoding error counts only when it also names a timeout, as the last two cases
    // show.
    for (const auto& c : {Case{"x: Error Sending Request for url", true},
                          Case{"Connection refused", true}, Case{"read timed out", true},
                          Case{"request failed with HTTP 502: connection reset", false},
                          Case{"status code 500 after timeout", false},
                          Case{"Failed to decode Gemma audio response: expected value", false},
                          Case{"Failed to decode Gemma audio response: operation timeout", true}}) {
        EXPECT_EQ(is_restart_worthy_error(c.text), c.restart) << c.text;
    }
}

}  // namespace
}  // namespace wim_dax::stt::servers
