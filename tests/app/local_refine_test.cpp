// Wim Dax Local in the running program: llama-server as the set-up builds it, a real chat model,
// dictations held with the refinement shortcut while a recorded voice plays, on a desktop of the
// test's own (see dictation_desktop.h).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <httplib.h>

#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "local_refine_fixture.h"
#include "main_window_bridge.h"
#include "platform/text/trim.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/gtk_entry_window.h"
#include "support/x11_keycodes.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view kShortcutsReady = "Shortcuts initialized successfully";
constexpr std::string_view kLoaded = "Wim Dax Local loaded";
constexpr std::string_view kReadAhead = "Wim Dax Local read the refinement instructions ahead in ";
constexpr const char* kRepo = "HuggingFaceTB/SmolLM2-360M-Instruct-GGUF";
constexpr const char* kFile = "smollm2-360m-instruct-q8_0.gguf";
const std::string kPlacedModel = std::string("gguf:") + kFile;
// The entry reads the pasted selection from the app after the key stroke.
constexpr auto kEntryReadsThePaste = 500ms;
// A sanitised program refining on a loaded machine: a hang guard only.
constexpr auto kSaved = 300s;
// A command that loads the model may be silent this long: a hang guard only.
constexpr auto kLoadsTheModel = 300s;

fs::path jfk_recording() {
    return fs::path(WIM_DAX_SOURCE_DIR) /
           "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav";
}

// The `llama-server` child of `parent`, when one runs.
std::optional<pid_t> server_child_of(pid_t parent) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = test::file_text_of(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(llama-server)") == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

std::vector<std::string> nul_separated(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '\0');)
        parts.push_back(part);
    return parts;
}

// The server `pid`'s whole answer to a chat request `body` sent to it directly, with its key;
// a text when there is none.
Json ask_directly(pid_t pid, const std::string& body) {
    const auto argv =
        nul_separated(test::file_text_of(fs::path("/proc") / std::to_string(pid) / "cmdline"));
    const auto port = std::find(argv.begin(), argv.end(), "--port");
    std::string key;
    for (const auto& variable :
         nul_separated(test::file_text_of(fs::path("/proc") / std::to_string(pid) / "environ")))
        if (variable.starts_with("LLAMA_API_KEY="))
            key = variable.substr(std::string_view("LLAMA_API_KEY=").size());
    if (port == argv.end() || port + 1 == argv.end() || key.empty())
        return "(no port or key on the server's command line and environment)";
    httplib::Client client("127.0.0.1", std::stoi(*(port + 1)));
    client.set_read_timeout(kSaved);
    const auto response = client.Post("/v1/chat/completions", {{"Authorization", "Bearer " + key}},
                                      body, "application/json");
    if (!response)
        return "(no answer from the server)";
    const auto json = Json::parse(response->body, nullptr, false);
    if (json.is_discarded() || !json.contains("choices"))
        return response->body;
    return json;
}

// What the server `pid` answers to a chat request `body` sent to it directly.
std::string answer_directly(pid_t pid, const std::string& body) {
    const Json answer = ask_directly(pid, body);
    return answer.is_string() ? answer.get<std::string>()
                              : answer["choices"][0]["message"]["content"].get<std::string>();
}

// llama-server's "<label> = 12.34 ms / 56 tokens": the last such line's time and tokens.
struct ServerTiming {
    double seconds = -1.0;
    int tokens = -1;
};

ServerTiming last_server_timing(const std::string& log, std::string_view label) {
    const auto at = log.rfind(label);
    ServerTiming timing;
    double milliseconds = 0.0;
    if (at != std::string::npos && std::sscanf(log.c_str() + at + label.size(), " = %lf ms / %d",
                                               &milliseconds, &timing.tokens) == 2)
        timing.seconds = milliseconds / 1000.0;
    return timing;
}

// The body of the last chat request the program traced.
std::string last_request_body(const std::string& output) {
    constexpr std::string_view kTraced = "Chat completion request body: ";
    const auto at = output.rfind(kTraced);
    if (at == std::string::npos)
        return {};
    const auto begin = at + kTraced.size();
    return output.substr(begin, output.find('\n', begin) - begin);
}

class LocalRefine : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        DictationDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
        // The refinement request's body is traced, so that the test can send it once more.
        home_.set_env("WIM_DAX_LOG",
                      "info,wim_dax::actions=debug,wim_dax::llm=debug,wim_dax::llm_client=trace");
    }

    void TearDown() override {
        if (entry_)
            (void)entry_->close();
        DictationDesktopTest::TearDown();
    }

    fs::path llm_dir() const { return data_dir() / "models" / "llm"; }

    // The runtime folder of this user's data folder, looked in before the set-up's beside the
    // program.
    fs::path runtime_dir() const {
        return llm_dir() / "runtime" / "llama.cpp" / std::string(llm::local_llm::kRuntimeVersion) /
               "linux-x64";
    }

    void install_runtime(const fs::path& program) {
        fs::create_directories(runtime_dir());
        fs::copy_file(program, runtime_dir() / "llama-server",
                      fs::copy_options::overwrite_existing);
    }

    // The person's own GGUF file, placed in the LLM folder.
    void place_model(const fs::path& model) {
        fs::create_directories(llm_dir());
        fs::copy_file(model, llm_dir() / kFile);
    }

    // The runtime the set-up built, installed, and the test model placed as the person's own.
    void install_runtime_and_place_model() {
        const auto runtime = test::built_llama_server();
        ASSERT_TRUE(runtime) << runtime.error();
        const auto model = test::smollm_gguf();
        ASSERT_TRUE(model) << model.error();
        install_runtime(*runtime);
        place_model(*model);
    }

    // Starts the app with refinement by Wim Dax Local (and `model` selected, when given) and
    // waits for its shortcuts and the bridge; then opens the focused entry.
    void start_refining(const std::optional<std::string>& model,
                        const std::function<void(Json&)>& change = {}) {
        launch_app([&](Json& s) {
            if (change)
                change(s);
            s["post_process_enabled"] = true;
            s["post_process_provider_id"] = "wim_dax_local";
            if (model)
                s["post_process_models"]["wim_dax_local"] = *model;
            // The screen holds only the test window; its text would join the refinement prompt.
            s["screen_context_enabled"] = false;
        });
        ASSERT_TRUE(app_->wait_for_output(kShortcutsReady, 60s)) << app_->output();
        auto window = test::MainWindowBridge::connect(*app_, home_.root() / "bridge.json");
        ASSERT_TRUE(window) << window.error();
        window_.emplace(std::move(*window));
    }

    // The built-in recogniser with its Whisper model, which the first dictation loads: it hears
    // the recording as said, and the small model then only tidies it (pocketsphinx's guesses it
    // rewrites past the drift guard).
    void start_with_builtin_whisper(const std::optional<std::string>& model) {
        home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
        ASSERT_NO_FATAL_FAILURE(start_refining(model, [](Json& s) {
            s.erase("selected_model");
            s.erase("selected_language");
        }));
    }

    // Holds Ctrl+Alt+Shift+Space while `wav` plays into the microphone, lets go and waits until
    // the dictation is saved; the entry's text. `released` gets the moment the keys went up and
    // `refined` the moment the entry changed.
    std::string hold_refining_dictation(const fs::path& wav = jfk_recording(),
                                        std::chrono::steady_clock::time_point* released = nullptr,
                                        std::chrono::steady_clock::time_point* refined = nullptr,
                                        int id = 1) {
        if (!entry_) {
            entry_ = std::make_unique<test::GtkEntryWindow>();
            EXPECT_TRUE(entry_->ready()) << entry_->output();
        }
        open_keyboard();
        const unsigned chord[] = {test::keycodes::kCtrlLeft, test::keycodes::kAltLeft,
                                  test::keycodes::kShiftLeft, test::keycodes::kSpace};
        for (const unsigned key : chord)
            keyboard_->press(key);
        const bool recording = app_->wait_for_output("Recording started in", 60s, id);
        EXPECT_TRUE(recording) << app_->output();
        if (recording)
            play(wav);
        for (auto key = std::rbegin(chord); key != std::rend(chord); ++key)
            keyboard_->release(*key);
        if (released)
            *released = std::chrono::steady_clock::now();
        if (refined) {
            EXPECT_TRUE(recording && entry_->changed(kSaved)) << app_->output();
            *refined = std::chrono::steady_clock::now();
        }
        EXPECT_TRUE(recording &&
                    app_->wait_for_output(fmt::format("Saved transcription to history (id={})", id),
                                          kSaved))
            << app_->output();
        std::this_thread::sleep_for(kEntryReadsThePaste);
        const std::string text = entry_->close().value_or("(the entry could not be read)");
        entry_.reset();
        return text;
    }

    std::optional<test::MainWindowBridge> window_;
    std::unique_ptr<test::GtkEntryWindow> entry_;
};

TEST_F(LocalRefine, AHeldDictationWithRefinementIsRefinedByTheLocalServer) {
    const auto runtime = test::built_llama_server();
    ASSERT_TRUE(runtime) << runtime.error();
    const auto model = test::smollm_gguf();
    ASSERT_TRUE(model) << model.error();
    // The hub on 127.0.0.1 serves the GGUF file the way the Hugging Face Hub does.
    test::FakeHttpServer hub;
    const std::string path = fmt::format("/{}/resolve/main/{}", kRepo, kFile);
    hub.on("HEAD", path,
           test::ScriptedResponse{
               .content_type = "application/octet-stream",
               .headers = {{"x-linked-size", std::to_string(fs::file_size(*model))}}});
    hub.on("GET", path,
           test::ScriptedResponse{.content_type = "application/octet-stream", .body_file = *model});
    home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    install_runtime(*runtime);
    ASSERT_NO_FATAL_FAILURE(start_with_builtin_whisper(std::nullopt));

    // The row's install fetches the file, finds the runtime present and selects the model.
    const Json installed = window_->call("install_refine_model",
                                         {{"providerId", "wim_dax_local"},
                                          {"modelId", "hf:auto:smollm2-360m-instruct-q8_0"},
                                          {"sourceRepoId", kRepo},
                                          {"sourceFileName", kFile}},
                                         kLoadsTheModel);
    ASSERT_FALSE(installed.is_string()) << installed << app_->output();
    EXPECT_EQ(hub.requests("GET", path).size(), 1u);
    const auto server = server_child_of(app_->pid());
    ASSERT_TRUE(server) << app_->output();

    const std::string pasted = hold_refining_dictation();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].post_processed_text) << app_->output();
    // History keeps both texts, and the entry received the model's: what the same server
    // answers, at temperature 0, to the same request sent directly.
    EXPECT_FALSE(rows[0].transcription_text.empty());
    EXPECT_EQ(pasted, *rows[0].post_processed_text) << app_->output();
    const std::string body = last_request_body(app_->output());
    ASSERT_NE(Json::parse(body, nullptr, false).value("temperature", -1.0), -1.0) << body;
    EXPECT_EQ(Json::parse(body)["temperature"], 0.0);
    EXPECT_EQ(text::trim(answer_directly(*server, body)), *rows[0].post_processed_text)
        << app_->output();
    EXPECT_NE(app_->output().find("LLM post-processing succeeded for provider 'wim_dax_local'"),
              std::string::npos)
        << app_->output();
    EXPECT_EQ(server_child_of(app_->pid()), server) << "the warm server answered";

    // The preview of the same transcript asks the same server the same prompt: at temperature
    // 0 the answer is the same.
    const Json preview = window_->call("preview_post_process_text",
                                       {{"text", rows[0].transcription_text}}, kLoadsTheModel);
    ASSERT_TRUE(preview.is_object()) << preview;
    EXPECT_EQ(preview["final_text"], *rows[0].post_processed_text) << preview;
}

// The warm-up at start has the server read the instructions the first refinement sends: that
// request reads little more than its transcript, and answers as the same request sent afresh.
TEST_F(LocalRefine, TheFirstRefinementAfterTheStartFindsItsInstructionsRead) {
    ASSERT_NO_FATAL_FAILURE(install_runtime_and_place_model());
    ASSERT_NO_FATAL_FAILURE(start_with_builtin_whisper(kPlacedModel));
    ASSERT_TRUE(app_->wait_for_output(kReadAhead, kLoadsTheModel)) << app_->output();
    const auto server = server_child_of(app_->pid());
    ASSERT_TRUE(server) << app_->output();

    const std::string pasted = hold_refining_dictation();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].post_processed_text) << app_->output();
    EXPECT_EQ(pasted, *rows[0].post_processed_text) << app_->output();
    const auto read = last_server_timing(
        test::file_text_of(runtime_dir() / "logs" / "llama-server.log"), "prompt eval time");
    const Json direct = ask_directly(*server, last_request_body(app_->output()));
    ASSERT_TRUE(direct.is_object()) << direct;
    EXPECT_EQ(text::trim(direct["choices"][0]["message"]["content"].get<std::string>()),
              *rows[0].post_processed_text);
    const int prompt_tokens = direct["usage"]["prompt_tokens"];
    EXPECT_GT(read.tokens, 0);
    EXPECT_LT(read.tokens * 4, prompt_tokens) << "the first refinement read " << read.tokens
                                              << " of its " << prompt_tokens << " prompt tokens";
}

TEST_F(LocalRefine, WarmAtStartStoppedWhenIdleAndAtQuit) {
    ASSERT_NO_FATAL_FAILURE(install_runtime_and_place_model());
    home_.set_env("WIM_DAX_LOCAL_LLM_IDLE_SECONDS", "10");
    ASSERT_NO_FATAL_FAILURE(start_refining(kPlacedModel));

    // Loaded without a dictation asking for it.
    ASSERT_TRUE(app_->wait_for_output(kLoaded, 120s)) << app_->output();
    const auto warm = server_child_of(app_->pid());
    ASSERT_TRUE(warm) << app_->output();
    ASSERT_TRUE(app_->wait_for_output("Stopped idle Wim Dax Local LLM runtime", 300s))
        << app_->output();
    EXPECT_TRUE(test::wait_until_ended(*warm));

    // Choosing the model on the page loads it again; quitting stops it.
    const Json selected =
        window_->call("set_refine_model_selection",
                      {{"providerId", "wim_dax_local"}, {"modelId", kPlacedModel}}, kLoadsTheModel);
    ASSERT_FALSE(selected.is_string()) << selected;
    ASSERT_TRUE(app_->wait_for_output(kLoaded, 120s, 2)) << app_->output();
    const auto again = server_child_of(app_->pid());
    ASSERT_TRUE(again) << app_->output();
    app_->send_signal(SIGTERM);
    EXPECT_EQ(app_->wait(120s), 0) << app_->output();
    EXPECT_TRUE(test::wait_until_ended(*again));
}

TEST_F(LocalRefine, AFailedRuntimeStillDeliversTheDictation) {
    // A runtime whose program cannot run: the dynamic loader's words, then its exit status.
    const fs::path broken = home_.root() / "llama-server";
    std::ofstream(broken) << "#!/bin/sh\necho 'llama-server: error while loading shared libraries: "
                             "libggml-base.so: cannot open shared object file: No such file or "
                             "directory' >&2\nexit 127\n";
    fs::permissions(broken, fs::perms::owner_all);
    install_runtime(broken);
    fs::create_directories(llm_dir());
    std::ofstream(llm_dir() / kFile) << "GGUF";
    ASSERT_NO_FATAL_FAILURE(start_refining(kPlacedModel));

    const std::string pasted = hold_refining_dictation();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].transcription_text.empty());
    EXPECT_EQ(pasted, rows[0].transcription_text) << app_->output();
    EXPECT_FALSE(rows[0].post_processed_text) << *rows[0].post_processed_text;

    const std::string reason =
        "Wim Dax Local stopped while loading the model (exit status: 127): llama-server cannot "
        "run because the library libggml-base.so is missing. See " +
        (runtime_dir() / "logs" / "llama-server.log").string() + ".";
    // The history's entry says why it holds the unrefined text.
    EXPECT_EQ(rows[0].post_process_error, reason) << app_->output();
    EXPECT_NE(app_->output().find("for provider 'wim_dax_local': " + reason), std::string::npos)
        << app_->output();
    // The refine page says the same when the model is chosen there.
    EXPECT_EQ(
        window_->call("set_refine_model_selection",
                      {{"providerId", "wim_dax_local"}, {"modelId", kPlacedModel}}, kLoadsTheModel),
        reason);
}

namespace timing {

using Seconds = std::chrono::duration<double>;

// The number after `label` in the last line of `text` that holds it.
double last_number_after(const std::string& text, std::string_view label) {
    const auto at = text.rfind(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}

}  // namespace timing

// Figures for bench/llm/local-refine.sh, which runs this on four cores with the optimised
// program: a dictation of 44 words (jfk.wav twice) refined by the 360M model at q8_0, from the
// release of the keys to the refined text in the entry, the refinement request and the part of it
// llama-server reports as its own, and the model's load at start.
TEST_F(LocalRefine, DISABLED_TimesOfAFortyWordRefinement) {
    const fs::path twice = home_.root() / "jfk-twice.wav";
    const auto joined = test::run_process(
        {"sox", jfk_recording().string(), jfk_recording().string(), twice.string()});
    ASSERT_EQ(joined.exit_code, 0) << joined.output;
    ASSERT_NO_FATAL_FAILURE(install_runtime_and_place_model());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start_with_builtin_whisper(kPlacedModel));
    ASSERT_TRUE(app_->wait_for_output(kLoaded, 120s)) << app_->output();
    const double warm = timing::Seconds(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(app_->wait_for_output(kReadAhead, 120s)) << app_->output();
    const double ready = timing::Seconds(std::chrono::steady_clock::now() - started).count();

    const double load = timing::last_number_after(app_->output(), std::string(kFile) + " in ");
    std::cout << fmt::format(
        "local refine: model loaded {:.2f} s after the start ({:.2f} s of it loading in "
        "llama-server), its instructions read {:.2f} s after the start ({:.2f} s reading)\n",
        warm, load, ready, timing::last_number_after(app_->output(), std::string(kReadAhead)));
    // Both refinements find their instructions in the server's prompt cache.
    for (const int id : {1, 2}) {
        std::chrono::steady_clock::time_point released, refined;
        const std::string pasted = hold_refining_dictation(twice, &released, &refined, id);
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(id));
        const auto& row = rows.back();
        // The guards may turn the small model's answer down; the time is the same.
        const bool refined_text = row.post_processed_text && pasted == *row.post_processed_text;
        const std::string output = app_->output();
        const double request =
            timing::last_number_after(output, "post-process request finished in ") / 1000.0;
        const std::string log = test::file_text_of(runtime_dir() / "logs" / "llama-server.log");
        const double server = timing::last_number_after(log, "total time =") / 1000.0;
        const auto read = last_server_timing(log, "prompt eval time");
        const auto written = last_server_timing(log, "       eval time");
        std::istringstream in(row.transcription_text);
        const auto words = std::distance(std::istream_iterator<std::string>(in),
                                         std::istream_iterator<std::string>());
        std::cout << fmt::format(
            "local refine, dictation {}: {} words heard; release to refined text {:.2f} s (goal "
            "1.0 s); refinement request {:.3f} s, llama-server {:.3f} s of it, {:.1f} % outside "
            "it (goal 10 %); llama-server read {} prompt tokens in {:.3f} s and wrote {} tokens in "
            "{:.3f} s; {}\n",
            id, words, timing::Seconds(refined - released).count(), request, server,
            100.0 * (request - server) / request, read.tokens, read.seconds, written.tokens,
            written.seconds,
            refined_text ? "the model's text pasted" : "the guards kept the heard text");
    }
}

}  // namespace
}  // namespace wim_dax::app
