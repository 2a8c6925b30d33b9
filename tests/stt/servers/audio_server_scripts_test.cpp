// The embedded server programs, run under Debian's Python with stand-in model libraries: their
// routes, the readiness line, the temporary recording and the clean-up of model output.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "llm/local_llm/port_owner.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "stt/servers/python_server.h"
#include "stt/servers/server_scripts.h"
#include "stt/servers/wire_audio.h"
#include "support/build_paths.h"
#include "support/process.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using nlohmann::json;
namespace fs = std::filesystem;

// One server script started by hand, standard output kept in a file. Its port is picked before
// the child binds it, and another test may take it in between: that child then ends, and the
// script starts again on another port.
struct ScriptRun {
    // Tries up to three ports and leaves the child empty if none works out. A constructor cannot
    // use the ASSERT macros, so a failed start is only recorded here, and each test has to check
    // the child before it uses the server. The default model folder contains a space, so the
    // health answer also shows that the path arrives as a single argument.
    ScriptRun(test::TempHome& home, const std::string& script, std::vector<std::string> extra,
              std::string model_dir = "/models/gemma folder")
        : model(std::move(model_dir)),
          script_path(home.root() / "server.py"),
          stdout_path(home.root() / "stdout.txt"),
          stderr_path(home.root() / "stderr.txt") {
        std::ofstream(script_path) << script;
        for (int attempt = 0; attempt < 3 && !child; ++attempt) {
            start(extra);
        }
        EXPECT_TRUE(child) << "the server did not start: " << slurp(stderr_path);
    }

    // Keeps the child once the socket on the port is its own: a server of another test there
    // would answer in its place.
    void start(const std::vector<std::string>& extra) {
        // The port and the address are set anew on each attempt, so after a retry they belong to
        // the server that was kept.
        port = free_port();
        base = "http://127.0.0.1:" + std::to_string(port);
        // Truncating drops the output of an earlier attempt. One test compares the whole of
        // standard output with a single line, which leftovers would break.
        const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments{script_path.string(), "--model", model, "--port",
                                           std::to_string(port)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto spawned = process::ChildProcess::spawn(
            {.program = kPython, .arguments = arguments, .stdout_fd = out, .stderr_fd = err});
        ::close(out);
        ::close(err);
        // Returning without a child is how this method reports failure, and it makes the
        // constructor's loop go round again.
        if (!spawned) {
            return;
        }
        // The limit applies to each attempt, so three slow starts could take 90 seconds.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            // A successful connection would not be enough, since any program could accept it. The
            // listening socket must belong to the pid just started.
            if (llm::local_llm::port_listener_belongs_to(spawned->pid(), port)) {
                child.emplace(std::move(*spawned));
                return;
            }
            const auto ended = spawned->try_wait();
            // Either the state of the child cannot be read or it has already ended, for instance
            // because its port was taken. Waiting longer would not help in either case.
            if (!ended || *ended) {
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // Sends 1600 samples of a constant level. The model name in the request differs from the
    // loaded one on purpose: the server keeps to the model from its command line.
    json transcribe(int& status) const {
        const auto wav = *encode_wav(std::vector<float>(1600, 0.25f));
        return post_json(base + "/v1/audio/transcriptions",
                         {{"model", "ignored"}, {"audio_base64", base64_encode(wav)}}, status);
    }

    std::string model;
    fs::path script_path;
    fs::path stdout_path;
    fs::path stderr_path;
    std::uint16_t port = 0;
    std::string base;
    // Holds a value only after the child was seen listening on the port.
    std::optional<process::ChildProcess> child;
};

TEST(GemmaAudio, ServerScriptAnswersItsRoutesAndPrintsOnlyTheReadyLine) {
    test::TempHome home;
    StubEnvironment stubs(home);
    // No backend is passed, so this run also settles the default, which the health answer gives as
    // transformers.
    ScriptRun run(home, gemma_server_script(), {});
    ASSERT_TRUE(run.child);

    int status = 0;
    // The parentheses around the JSON value are needed, because the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(get_json(run.base + "/health", status),
              (json{{"ok", true}, {"model", run.model}, {"backend", "transformers"}}));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(get_json(run.base + "/other", status), (json{{"ok", false}, {"error", "not found"}}));
    EXPECT_EQ(status, 404);
    EXPECT_EQ(post_json(run.base + "/v1/other", json::object(), status)["error"], "not found");
    EXPECT_EQ(status, 404);

    EXPECT_EQ(run.transcribe(status), (json{{"text", "stub text"}}));
    EXPECT_EQ(status, 200);
    // The stub library logs its calls, so the prompt and the options can be checked as the model
    // would have received them.
    const auto chat = find_call(stubs.log, "apply_chat_template");
    ASSERT_TRUE(chat);
    const auto content = (*chat)["messages"][0]["content"];
    EXPECT_EQ(content[0]["text"],
              "Transcribe the following speech segment in its original language. Only output the "
              "transcription, with no newlines. When transcribing numbers, write digits where "
              "appropriate.");
    // The path comes from the log and names a file that existed during the call. By the time the
    // reply has arrived it must be gone.
    const std::string wav_path = content[1]["audio"];
    EXPECT_TRUE(wav_path.ends_with(".wav"));
    EXPECT_FALSE(fs::exists(wav_path)) << "the temporary recording is removed";
    EXPECT_EQ((*chat)["enable_thinking"], false);
    const auto generate = find_call(stubs.log, "generate");
    ASSERT_TRUE(generate);
    EXPECT_EQ((*generate)["max_new_tokens"], 512);
    EXPECT_EQ((*generate)["do_sample"], false);

    // This answer makes the stub raise an exception with the given text. The server has to turn it
    // into a JSON error with status 500.
    stubs.answer({{"__raise__", "model broke"}});
    EXPECT_EQ(run.transcribe(status), (json{{"ok", false}, {"error", "model broke"}}));
    EXPECT_EQ(status, 500);

    // Ending the server first means nothing can be added to the file while it is compared. The
    // doubled braces in the format string stand for single ones, so the whole output is one JSON
    // object with the port.
    run.child->kill_and_reap();
    EXPECT_EQ(slurp(run.stdout_path), fmt::format("{{\"ok\": true, \"port\": {}}}\n", run.port))
        << "what the libraries print goes to standard error";
}

// Only the launch that started the server, by this machine's name, gets an answer; a slow
// recording does not hold the health check back, and a server without a key does not start.
TEST(GemmaAudio, ServerScriptAnswersOnlyItsLaunchOnItsOwnHost) {
    test::TempHome home;
    StubEnvironment stubs(home);
    ScriptRun run(home, gemma_server_script(), {});
    ASSERT_TRUE(run.child);
    const std::string port = std::to_string(run.port);
    // A missing or wrong key gives 401, and the right key under a foreign host name gives 403.
    // Both localhost and the plain loopback address are accepted. An explicitly empty header list
    // yields 401 here although calls without that argument succeed elsewhere, so the helpers add
    // the key by default.
    const struct {
        std::vector<http::Header> headers;
        int status;
    } cases[] = {
        {{}, 401},
        {{{"X-Wim-Dax-Sidecar-Key", "test-launch-ke"}}, 401},
        {{{"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}, {"Host", "attacker.example:" + port}}, 403},
        {{{"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}, {"Host", "localhost:" + port}}, 200},
        {{{"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}}, 200},
    };
    for (const auto& c : cases) {
        int status = 0;
        (void)get_json(run.base + "/health", status, c.headers);
        EXPECT_EQ(status, c.status) << (c.headers.empty() ? "no key" : c.headers.front().value);
        (void)post_json(run.base + "/v1/audio/transcriptions", json::object(), status, c.headers);
        // Both routes must refuse in the same way. Where the key and host are accepted, the empty
        // object reaches the handler and fails there with 500, which shows that the request got
        // past the checks.
        EXPECT_EQ(status, c.status == 200 ? 500 : c.status) << "an empty request fails only later";
    }
    int status = 0;
    (void)post_json(
        run.base + "/v1/audio/transcriptions", json::object(), status,
        {{"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}, {"Content-Length", "999999999999"}});
    // The body really sent is tiny. The refusal rests on the declared length, so the server does
    // not wait for data that will never come.
    EXPECT_EQ(status, 413);

    // A client that sends half a request does not keep the next one waiting.
    const posix::UniqueFd stalled(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(run.port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stalled.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Only the request line is sent, without the blank line that ends the headers, so the server
    // is left reading. The socket stays open until the test ends, and the health request has to be
    // served beside it.
    ASSERT_TRUE(posix::write_all(stalled.get(), "POST /v1/audio/transcriptions HTTP/1.1\r\n"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get_json(run.base + "/health", status)["ok"], true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    home.unset_env("WIM_DAX_SIDECAR_KEY");
    // The script file from the first run is used again, but started directly: the helper would
    // treat the intended early exit as a failed start and try twice more.
    const auto keyless = test::run_process({kPython, run.script_path.string(), "--model", "/m",
                                            "--port", std::to_string(free_port())});
    EXPECT_EQ(keyless.exit_code, 2);
    EXPECT_NE(keyless.output.find("WIM_DAX_SIDECAR_KEY is not set"), std::string::npos)
        << keyless.output;
}

TEST(GemmaAudio, ServerScriptCleansUpModelOutput) {
    test::TempHome home;
    StubEnvironment stubs(home);
    // One server handles all the cases below, since the stub's answer can be changed between
    // requests without a restart.
    ScriptRun run(home, gemma_server_script(), {"--backend", "mlx-vlm"});
    ASSERT_TRUE(run.child);
    int status = 0;
    EXPECT_EQ(get_json(run.base + "/health", status)["backend"], "mlx-vlm");

    struct Case {
        json output;
        std::string text;
    };
    // Null becomes empty text and runs of white space become one space. In an object "content"
    // wins over "answer", and without a known key the values are joined, giving "one two 3". After
    // channel marks only the part behind the last one counts, minus the channel's name: "final
    // draft" is dropped and "kept" stays, although its channel is called analysis. Numbers and
    // booleans appear as Python prints them, hence "True".
    const Case cases[] = {
        {nullptr, ""},
        {"  plain\ntext  ", "plain text"},
        {{{"answer", "second"}, {"content", " first "}}, "first"},
        {{{"x", "one"}, {"y", json::array({"two", 3})}}, "one two 3"},
        {json::array({"a", {{"text", "b"}}}), "a b"},
        {"thinking<|channel|>final  The end. ", "The end."},
        {"<|channel|>final draft<|channel|>analysis  kept", "kept"},
        {42, "42"},
        {true, "True"},
    };
    for (const auto& c : cases) {
        stubs.answer(c.output);
        EXPECT_EQ(run.transcribe(status)["text"], c.text) << c.output.dump();
    }
    EXPECT_TRUE(find_call(stubs.log, "mlx_vlm.load"));
    const auto generate = find_call(stubs.log, "mlx_vlm.generate");
    ASSERT_TRUE(generate);
    // The MLX path has the same limit of 512 tokens as the other backend, and temperature 0.0
    // takes the place of switching sampling off.
    EXPECT_EQ((*generate)["max_tokens"], 512);
    EXPECT_EQ((*generate)["temperature"], 0.0);
}

TEST(HiggsAudio, ServerScriptReadsItsSettingsAndTheRecording) {
    test::TempHome home;
    StubEnvironment stubs(home);
    // The spaces and the capital letter are deliberate: the setting must be trimmed and compared
    // without regard to case. Both variables are set before the server starts, so that it finds
    // them in its environment.
    home.set_env("WIM_DAX_HIGGS_ENABLE_THINKING", " Yes ");
    home.set_env("WIM_DAX_HIGGS_MAX_NEW_TOKENS", "77");
    const fs::path model = home.root() / "higgs";
    fs::create_directories(model);
    // The Higgs server takes its transcription code from the model folder, so this test needs a
    // real folder in place of the helper's made-up default.
    fs::copy_file(fs::path(WIM_DAX_PYTHON_STUBS) / "higgs_transcribe.py", model / "transcribe.py");
    ScriptRun run(home, higgs_server_script(), {}, model.string());
    ASSERT_TRUE(run.child);

    int status = 0;
    EXPECT_EQ(get_json(run.base + "/health", status),
              (json{{"ok", true}, {"model", model.string()}, {"backend", "transformers"}}));
    EXPECT_EQ(run.transcribe(status), (json{{"text", "stub text"}}));
    const auto call = find_call(stubs.log, "transcribe");
    ASSERT_TRUE(call);
    // The same number of samples that went into the WAV comes out at the model, so the server
    // decodes the recording without loss of length.
    EXPECT_EQ((*call)["samples"], 1600);
    EXPECT_EQ((*call)["rate"], 16000);
    EXPECT_EQ((*call)["enable_thinking"], true);
    EXPECT_EQ((*call)["max_new_tokens"], 77);
    const auto loaded = find_call(stubs.log, "AutoModel.from_pretrained");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["trust_remote_code"], true);
    EXPECT_EQ((*loaded)["torch_dtype"], "float32") << "no GPU here";
    EXPECT_EQ((*loaded)["attn_implementation"], "eager");
    // Without a GPU the model has to be placed on the CPU, in line with the float32 type checked
    // above.
    EXPECT_EQ((*find_call(stubs.log, "AutoModel.to"))["device"], "cpu");
}

}  // namespace
}  // namespace wim_dax::stt::servers
