/*
 * Tests LocalLlmServer from outside: each fixture gets a temporary home with a fake
 * `llama-server`, and most tests reach the server through llm_chat, which starts the program when
 * a model is first needed. The fake takes its behaviour from fake-script.json and records its
 * starts and chats as JSON lines beside itself, so the tests compare what the child saw with what
 * the caller was told. Time comes from a manual clock and the port from a replaceable function,
 * which lets load limits, idle stops and port clashes be produced at will. A script, port function
 * or program file has to be in place before the chat that causes the start.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "llm/llm_client.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/local_llm_server.h"
#include "local_llm/manual_clock.h"
#include "models/external_storage_refresh.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/external_model_storage_auto_detect.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::llm::local_llm {
namespace {

namespace fs = std::filesystem;

// A file that does not exist yet gives an empty list, because the first getline fails on the
// unopened stream. Tests rely on this to wait for a first start or to show that there was none.
std::vector<nlohmann::json> json_lines(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

// Linux keeps the /proc entry of an ended child until its parent has reaped it. A false result
// therefore means that the process was both ended and collected, not left as a zombie.
bool process_exists(pid_t pid) {
    return fs::exists(fs::path("/proc") / std::to_string(pid));
}

// A data folder with the fake `llama-server` installed and two GGUF files.
class LocalLlmServerTest : public ::testing::Test {
protected:
    // The members, server_ included, are built before this body runs, so the server object exists
    // before its runtime folder does. That works because the program is looked for when a chat
    // needs it.
    LocalLlmServerTest() {
        const fs::path llm = home_.data_dir() / "com.tavrolin.wimdax" / "models" / "llm";
        runtime_ = llm / "runtime" / "llama.cpp" / "0c1e57098" / "linux-x64";
        fs::create_directories(runtime_);
        fs::copy_file(FAKE_LLAMA_SERVER, runtime_ / "llama-server");
        for (const char* name : {"model-a.gguf", "model-b.gguf"}) {
            std::ofstream(llm / name) << "GGUF";
        }
        model_a_ = llm / "model-a.gguf";
        // The default for every test: a server that is healthy at once. Tests that need a slow or
        // failing one write their own script before the start.
        script(R"({"healthy_after_ms": 0})");
    }

    // Opening the stream truncates the file, so each script replaces the earlier one whole and no
    // field carries over. A server that is already running has to be stopped first if the same
    // model is to start again under the new script.
    void script(std::string_view json) { std::ofstream(runtime_ / "fake-script.json") << json; }
    std::vector<nlohmann::json> starts() const { return json_lines(runtime_ / "starts.jsonl"); }
    std::vector<nlohmann::json> chats() const { return json_lines(runtime_ / "chats.jsonl"); }

    // Takes the same route as a real refinement call: the provider id selects the local model and
    // context_ supplies the server. The fake answers "local: " followed by the text, so "one"
    // comes back as "local: one".
    ChatAnswer chat(std::string_view model, std::string_view text = "hi") {
        const settings::PostProcessProvider local{.id = "wim_dax_local", .label = "Wim Dax Local"};
        return llm_chat("", text, local, model, &context_);
    }

    // Members are destroyed in reverse order, so server_ goes before the port function, the clock
    // and the home that it uses. Keep the home first and the server after everything its options
    // refer to.
    test::TempHome home_;
    fs::path runtime_;
    fs::path model_a_;
    std::shared_ptr<testing::ManualClock> clock_ = std::make_shared<testing::ManualClock>();
    PortReserver ports_;
    // ports_ is read at each reservation, not when the server is built, so a test can assign it
    // later. While it is empty, a real free loopback port is reserved.
    LocalLlmServer server_{{.clock = clock_, .reserve_port = [this] {
                                return ports_ ? ports_() : reserve_loopback_port();
                            }}};
    LlmAppContext context_{.local_llm = &server_};
};

TEST_F(LocalLlmServerTest, StartsTheServerAndAnswersThroughIt) {
    const auto answer = chat("gguf:model-a.gguf");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "local: hi");

    const auto started = starts();
    ASSERT_EQ(started.size(), 1u);
    const auto& argv = started[0]["argv"];
    // The 21 fixed entries below and the thread count. The recorded list leaves out the program
    // name, so index 0 is "--model", index 1 the model path and index 7 the port.
    ASSERT_EQ(argv.size(), 22u);
    const std::string port = argv[7];
    const std::vector<std::string> expected = {"--model",
                                               model_a_.string(),
                                               "--alias",
                                               "wim-dax-local",
                                               "--host",
                                               "127.0.0.1",
                                               "--port",
                                               port,
                                               "--cors-origins",
                                               "localhost",
                                               "--no-ui",
                                               "--ctx-size",
                                               "4096",
                                               "--parallel",
                                               "1",
                                               "--reasoning",
                                               "off",
                                               "--jinja",
                                               "--n-gpu-layers",
                                               "99",
                                               "--threads"};
    // The last entry, the number of threads, depends on the machine and is left out here;
    // ThreadsFollowTheProcessorsTheProgramMayUse checks it.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.end() - 1), expected);
    // The key reaches the server through its environment, never its command line.
    const std::string key = started[0]["api_key"];
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(started[0]["cmdline"].get<std::string>().find(key), std::string::npos);
    EXPECT_EQ(started[0]["cwd"], runtime_.string());
    EXPECT_EQ(started[0]["ld_library_path"], runtime_.string());
    EXPECT_EQ(started[0]["stdin"], "/dev/null");

    const auto sent = chats();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["authorization"], "Bearer " + key);
    EXPECT_EQ(sent[0]["body"]["model"], "wim-dax-local");

    struct stat info {};
    ASSERT_EQ(::stat((runtime_ / "logs" / "llama-server.log").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: only the owner may read or
    // write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Two calls that race for a server not yet running must share one start, each getting its own
// answer. A call for another model then ends that server and starts a second one with a new port
// and key.
TEST_F(LocalLlmServerTest, ReusesOneServerAndReplacesItForAnotherModel) {
    auto first = std::async(std::launch::async, [&] { return chat("gguf:model-a.gguf", "one"); });
    auto second = std::async(std::launch::async, [&] { return chat("gguf:model-a.gguf", "two"); });
    EXPECT_EQ(*first.get(), "local: one");
    EXPECT_EQ(*second.get(), "local: two");
    ASSERT_EQ(starts().size(), 1u);
    const pid_t pid_a = starts()[0]["pid"];

    const auto b = chat("gguf:model-b.gguf");
    ASSERT_TRUE(b) << b.error();
    const auto started = starts();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[1]["argv"][7], started[0]["argv"][7]);
    EXPECT_EQ(started[1]["argv"][1], (model_a_.parent_path() / "model-b.gguf").string());
    EXPECT_NE(started[1]["api_key"], started[0]["api_key"]);  // a fresh key per start
    // Checked without waiting: the old process must already be gone when the call for the new
    // model returns.
    EXPECT_FALSE(process_exists(pid_a));
    EXPECT_EQ(server_.running_pid(), started[1]["pid"].get<pid_t>());
}

TEST_F(LocalLlmServerTest, ServerKilledFromOutsideIsReplaced) {
    ASSERT_TRUE(chat("gguf:model-a.gguf"));
    ::kill(*server_.running_pid(), SIGKILL);
    // kill() does not wait for the process to end, so this call may find the server dying or
    // already dead. Either way it must start a new one and succeed, not hand the broken connection
    // to the caller.
    const auto answer = chat("gguf:model-a.gguf");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(LocalLlmServerTest, ChildThatExitsWhileLoadingNamesItsLog) {
    // A successful start comes first so that the log has earlier content; the last search in the
    // text shows that a new start does not keep it.
    ASSERT_TRUE(chat("gguf:model-a.gguf"));
    const pid_t earlier = starts()[0]["pid"];
    // Without this stop the next chat would reuse the healthy server for the same model, and the
    // script with the exit code would have no effect.
    server_.stop();
    script(R"({"exit_code": 3})");
    const auto answer = chat("gguf:model-a.gguf");
    ASSERT_FALSE(answer);
    const fs::path log = runtime_ / "logs" / "llama-server.log";
    EXPECT_EQ(answer.error(),
              "Wim Dax Local stopped while loading the model (exit status: 3). "
              "See " +
                  log.string() + ".");
    const pid_t failed = starts()[1]["pid"];
    const std::string text = test::read_file(log);
    EXPECT_NE(text.find("fake llama-server " + std::to_string(failed) + " starting"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::to_string(failed) + " diagnostics"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::to_string(earlier)), std::string::npos) << text;
    EXPECT_EQ(server_.running_pid(), std::nullopt);
}

// What llama-server last wrote before it ended becomes the sentence the page and history show.
TEST_F(LocalLlmServerTest, AnEarlyExitSaysWhatTheServerReported) {
    struct Case {
        const char* last_words;
        std::string reason;  // empty: the log names nothing known
    };
    // Two different wordings of a failed model load lead to the same sentence. The last case is
    // unknown text, for which the message goes straight from the exit status to "See" and the log
    // path.
    const Case cases[] = {
        {"llama-server: error while loading shared libraries: libggml-base.so: cannot open shared "
         "object file: No such file or directory",
         ": llama-server cannot run because the library libggml-base.so is missing"},
        {"llama_model_load: error loading model: invalid magic characters: 'GGUF', expected 'GGUF'",
         ": llama-server could not load the model file"},
        {"srv    load_model: failed to load model, '/models/model-a.gguf'",
         ": llama-server could not load the model file"},
        {"srv          init: couldn't bind HTTP server socket, hostname: 127.0.0.1, port: 4242",
         ": another program took port 4242 before llama-server could listen on it"},
        {"something else went wrong", ""},
    };
    // A fixed port agrees with the one in the bind message above, so the expected sentence can
    // name 4242.
    ports_ = []() -> std::expected<std::uint16_t, std::string> { return 4242; };
    const fs::path log = runtime_ / "logs" / "llama-server.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_words);
        // Building the script as JSON escapes the quotes within the last words. No stop is needed
        // between the cases, since a failed start leaves no server to reuse.
        script(nlohmann::json{{"exit_code", 1}, {"last_words", c.last_words}}.dump());
        const auto answer = chat("gguf:model-a.gguf");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Wim Dax Local stopped while loading the model (exit status: 1)" +
                                      c.reason + ". See " + log.string() + ".");
    }
}

// The same sentences from llama-server itself, as the set-up builds it: a file that is no model,
// and a port another program holds.
TEST_F(LocalLlmServerTest, TheRealServerSaysWhyItCouldNotStart) {
    const fs::path built = fs::path(WIM_DAX_SOURCE_DIR) / ".deps" / "llama.cpp" / "runtime" /
                           kRuntimeVersion / kRuntimePlatform / kServerProgram;
    ASSERT_TRUE(fs::exists(built)) << built << " is missing: scripts/setup.sh builds it.";
    // The fixture has already put the fake at this path, and copy_file would throw on an existing
    // file without this option.
    fs::copy_file(built, runtime_ / "llama-server", fs::copy_options::overwrite_existing);
    const fs::path log = runtime_ / "logs" / "llama-server.log";

    std::ofstream(model_a_) << "GGUF, but not a model";
    auto answer = chat("gguf:model-a.gguf");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(
        answer.error().starts_with("Wim Dax Local stopped while loading the model (exit "
                                   "status: 1): llama-server could not load the model "
                                   "file. See " +
                                   log.string()))
        << answer.error();

    // Holds its port for the rest of the test, so the real program cannot bind it. The model file
    // is still the broken one, yet the port must be the reason given.
    test::FakeHttpServer holder;
    ports_ = [&]() -> std::expected<std::uint16_t, std::string> {
        return static_cast<std::uint16_t>(holder.port());
    };
    // The program binds its port before it reads the model.
    answer = chat("gguf:model-a.gguf");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              fmt::format("Wim Dax Local stopped while loading the model (exit status: 1): another "
                          "program took port {} before llama-server could listen on it. See {}.",
                          holder.port(), log.string()));
    // The other program must not have received a health probe or a chat, which would carry the key
    // and the dictated text.
    EXPECT_TRUE(holder.requests().empty());
}

// A server program built for another processor cannot be started at all.
TEST_F(LocalLlmServerTest, AProgramOfAnotherArchitectureIsNamed) {
    // An ELF header for 64-bit ARM.
    std::string elf = {'\x7f', 'E', 'L', 'F', 2, 1, 1, 0};
    // Padding to 18 bytes puts the next two at the offset where an ELF header names its machine;
    // 64 bytes is the full length of a 64-bit header. The list form of std::string keeps the zero
    // bytes, which a plain literal would end at.
    elf.resize(18, '\0');
    elf += std::string{'\xb7', '\0'};
    elf.resize(64, '\0');
    // Truncating the existing file keeps its permission bits, so it stays executable and the start
    // fails on the format, not on a missing permission.
    std::ofstream(runtime_ / "llama-server", std::ios::binary | std::ios::trunc) << elf;
    const auto answer = chat("gguf:model-a.gguf");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to start Wim Dax Local from '" +
                                  (runtime_ / "llama-server").string() + "': Exec format error");
    EXPECT_EQ(server_.running_pid(), std::nullopt);
}

// The server gets as many threads as the processors the program may use, not every core, and
// no more than four.
TEST_F(LocalLlmServerTest, ThreadsFollowTheProcessorsTheProgramMayUse) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            allowed.push_back(cpu);
        }
    }
    // With eight processors allowed, the rounds use 1, 2 and 6 and expect 1, 2 and 4 threads. On a
    // smaller machine the counts shrink to what is there, down to 1 in all three rounds.
    for (const std::size_t count : {std::size_t{1}, std::min<std::size_t>(2, allowed.size()),
                                    std::min<std::size_t>(6, allowed.size())}) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count; ++i) {
            CPU_SET(allowed[i], &some);
        }
        // This thread spawns the server, which inherits its set.
        ASSERT_EQ(::sched_setaffinity(0, sizeof(some), &some), 0);
        // Forces a new start in each round; a reused server would keep the thread count of the
        // round before.
        server_.stop();
        const auto answer = chat("gguf:model-a.gguf");
        // Restored before the answer is checked, because a failed ASSERT leaves the test at once
        // and would keep this thread confined for later tests.
        ASSERT_EQ(::sched_setaffinity(0, sizeof(original), &original), 0);
        ASSERT_TRUE(answer) << answer.error();
        const auto argv = starts().back()["argv"];
        EXPECT_EQ(argv[argv.size() - 2], "--threads");
        EXPECT_EQ(argv.back(), std::to_string(std::min<std::size_t>(count, 4)));
    }
}

TEST_F(LocalLlmServerTest, ServerNeverHealthyIsKilledAfterTheLoadLimit) {
    script(R"({"healthy_after_ms": null})");
    // The call blocks until the load limit is reached, so it runs on its own thread while this one
    // changes the clock.
    auto answer = std::async(std::launch::async, [&] { return chat("gguf:model-a.gguf"); });
    // Once the child runs, each probe interval stands for 20 seconds.
    for (int wait = 0; wait < 1000 && starts().empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop above gives the child up to about ten seconds of real time to record its start.
    // Only then is the clock sped up, so that the limit cannot pass before there is a child to
    // kill.
    ASSERT_EQ(starts().size(), 1u);
    // Nine sleeps of 20 seconds make up the 180 second limit. ManualClock really waits at most 25
    // milliseconds in each, so the whole limit passes in a fraction of a second.
    clock_->set_sleep_stride(std::chrono::seconds(20));
    const auto failed = answer.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Wim Dax Local did not finish loading 'gguf:model-a.gguf' within 180 seconds.");
    EXPECT_FALSE(process_exists(starts()[0]["pid"].get<pid_t>()));
    EXPECT_EQ(server_.running_pid(), std::nullopt);
}

// The listener would answer both the health probe and the chat, so a check that only asks whether
// the port responds would take it for the child. The call must fail because the child itself
// ended.
TEST_F(LocalLlmServerTest, ForeignListenerOnThePortIsNeverTrusted) {
    test::FakeHttpServer foreign;
    foreign.on("GET", "/health", test::ScriptedResponse{.body = "{}"});
    foreign.on("POST", "/v1/chat/completions", test::ScriptedResponse{.body = "{}"});
    ports_ = [&]() -> std::expected<std::uint16_t, std::string> {
        return static_cast<std::uint16_t>(foreign.port());
    };
    const auto answer = chat("gguf:model-a.gguf");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Wim Dax Local stopped while loading the model ("))
        << answer.error();
    // No request at all may arrive, as even one would show that the port was used before it was
    // known to belong to the child.
    EXPECT_TRUE(foreign.requests().empty());
}

// In minutes from the first call: its stop is due at 30, and the second call at 29 moves the end
// to 59. The steps reach 31 and 58 with the server still running, then 59, where it stops.
// advance() runs due tasks on this thread, so each check sees their result.
TEST_F(LocalLlmServerTest, IdleStopAfterThirtyMinutesPostponedByUse) {
    test::LogCapture logs;
    ASSERT_TRUE(chat("gguf:model-a.gguf"));
    clock_->advance(std::chrono::minutes(29));
    ASSERT_TRUE(chat("gguf:model-a.gguf"));
    clock_->advance(std::chrono::minutes(2));  // the first call's stop is due and stale
    EXPECT_NE(server_.running_pid(), std::nullopt);
    clock_->advance(std::chrono::minutes(27));
    EXPECT_NE(server_.running_pid(), std::nullopt);
    clock_->advance(std::chrono::minutes(1));  // 30 minutes after the second call
    EXPECT_EQ(server_.running_pid(), std::nullopt);
    EXPECT_FALSE(process_exists(starts()[0]["pid"].get<pid_t>()));
    // Exactly one message: the stale stop at minute 30 must not report anything either.
    EXPECT_EQ(logs.count(log::Level::Info, "Stopped idle Wim Dax Local LLM runtime"), 1u);
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(LocalLlmServerTest, LostDriveStopsOnlyAServerWhoseModelWasOnIt) {
    const fs::path volumes = home_.root() / "volumes";
    // Makes this folder the place where drives are mounted, so "Drive" below it counts as an
    // external one.
    home_.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
    fs::create_directories(volumes / "Drive");
    fs::copy_file(model_a_, volumes / "Drive" / "far.gguf");
    // The registry ties the plain id "far" to a file outside the models folder, which is how
    // chat("far") finds it.
    local_gguf_path_registry().insert("far", volumes / "Drive" / "far.gguf");

    ASSERT_TRUE(chat("gguf:model-a.gguf"));
    // The running model lies in the home, so the call reports false and leaves the server alone.
    // The later chat with "far" replaces that server with one whose file is on the drive, and the
    // same call then stops it.
    EXPECT_FALSE(server_.stop_if_model_on_external_drive());
    EXPECT_NE(server_.running_pid(), std::nullopt);

    test::LogCapture logs;
    ASSERT_TRUE(chat("far"));
    EXPECT_TRUE(server_.stop_if_model_on_external_drive());
    EXPECT_EQ(server_.running_pid(), std::nullopt);
    EXPECT_TRUE(
        logs.contains("Stopped Wim Dax Local because its external model drive disconnected"));
}

// The drive watcher's refresh reaches the server through the interface it is handed.
TEST_F(LocalLlmServerTest, PullingTheDriveStopsTheServerOnlyWhenItsModelLayThere) {
    const fs::path volumes = home_.root() / "volumes";
    home_.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
    const fs::path drive_models = volumes / "T7" / "WimDax" / "app-support" / "models" / "llm";
    auto events = std::make_shared<test::EventRecorder>();
    settings::SettingsService settings({
        .store_path =
            [this] { return std::expected<fs::path, std::string>(home_.root() / "settings.json"); },
        .secrets = std::make_shared<secrets::MemorySecretStore>(),
        .events = events.get(),
    });
    auto stored = settings::read_copy(settings);
    // Both settings are on so that the refresh looks for the drive by itself and finds the folder
    // created below.
    settings::field::external_model_storage_enabled(*stored) = true;
    settings::field::external_model_storage_auto_detect(*stored) = true;
    (void)settings::write_copy(settings, stored);
    // server_ belongs to the fixture, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a member object.
    const models::ModelServices services{
        .settings = &settings,
        .events = events.get(),
        .local_llm = std::shared_ptr<models::LocalLlmServer>(&server_, [](auto*) {})};

    for (const auto& [model, on_drive] : {std::pair{"gguf:model-a.gguf", false}, {"far", true}}) {
        // Each round starts with no known storage roots and puts back the drive folder that the
        // round before removed.
        core::store_model_storage_roots({});
        fs::create_directories(drive_models);
        fs::copy_file(model_a_, drive_models / "far.gguf", fs::copy_options::overwrite_existing);
        local_gguf_path_registry().insert("far", drive_models / "far.gguf");
        // This first refresh must see the drive connected, so that the one after the removal finds
        // a change from connected to lost.
        ASSERT_TRUE(models::refresh_external_storage_state(services).connected);
        ASSERT_TRUE(chat(model)) << model;
        const pid_t pid = *server_.running_pid();

        test::LogCapture logs;
        // Removing the folder stands in for pulling the drive. In the first round the server runs
        // a model from the home and must survive; in the second its model was on the drive and it
        // must end.
        fs::remove_all(volumes / "T7");
        EXPECT_FALSE(models::refresh_external_storage_state(services).connected);

        EXPECT_EQ(server_.running_pid().has_value(), !on_drive) << model;
        EXPECT_EQ(process_exists(pid), !on_drive) << model;
        EXPECT_EQ(logs.contains("Stopped Wim Dax Local because its external model drive "
                                "disconnected"),
                  on_drive)
            << model;
    }
    // The roots are kept outside the fixture, so they are cleared here to keep them from reaching
    // later tests.
    core::store_model_storage_roots({});
}

TEST_F(LocalLlmServerTest, FailuresBeforeAnyStart) {
    // This function stays in place for the whole test. The later calls still report a missing
    // model and a missing runtime, which shows that both are checked before a port is reserved.
    ports_ = []() -> std::expected<std::uint16_t, std::string> {
        return std::unexpected("Failed to reserve a local LLM port: no ports");
    };
    EXPECT_EQ(chat("gguf:model-a.gguf").error(), "Failed to reserve a local LLM port: no ports");
    EXPECT_EQ(chat("gguf:missing.gguf").error(),
              "Local GGUF model 'gguf:missing.gguf' is unavailable. Reconnect its external "
              "drive or choose another refine model.");
    fs::remove(runtime_ / "llama-server");
    EXPECT_EQ(chat("gguf:model-a.gguf").error(),
              "Set up the Wim Dax Local runtime before using this model.");
    // None of the failures may have run the program, not even the first, where both the model and
    // the program were present.
    EXPECT_TRUE(starts().empty());
}

// Uses a server of its own in an inner scope, since the fixture's server_ lives until the test is
// over. Nothing calls stop(): the destructor alone must end the child and reap it before it
// returns.
TEST_F(LocalLlmServerTest, OwnerLeavesNoChildBehind) {
    pid_t pid = 0;
    {
        LocalLlmServer owner({.clock = clock_});
        const LlmAppContext context{.local_llm = &owner};
        const settings::PostProcessProvider local{.id = "wim_dax_local"};
        ASSERT_TRUE(llm_chat("", "hi", local, "gguf:model-a.gguf", &context));
        // Read while the owner is alive, because the pid is needed after the scope has destroyed
        // it.
        pid = *owner.running_pid();
    }
    EXPECT_FALSE(process_exists(pid));
}

}  // namespace
}  // namespace wim_dax::llm::local_llm
