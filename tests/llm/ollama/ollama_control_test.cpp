// Finding Ollama, asking its server for models, starting it, deleting models and installing it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fake_ollama.h"
#include "llm/ollama/ollama_control.h"
#include "llm/ollama/ollama_install.h"
#include "parent_process.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "text_digest.h"

namespace wim_dax::llm::ollama {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A closed loopback port: a server's address once it has gone.
std::string closed_url() {
    // The address is read before `gone` is destroyed at the return, so the caller gets a real port
    // on which nothing listens any more.
    test::FakeHttpServer gone;
    return gone.base_url();
}

// Every outcome is folded into one status value, with no separate error. The fields are installed,
// running and models, in that order. A missing binary decides first: the server in that row would
// answer with a model, yet the result is all false and empty.
TEST(OllamaControl, StatusFoldsEveryOutcome) {
    struct Case {
        std::string name;
        bool with_binary;
        test::ScriptedResponse answer;
        OllamaStatus expected;
    };
    // Running depends on the answer's status and not on its body: HTML or JSON without `models`
    // still counts as running with an empty list, while a 500 doesn't. One entry without a name
    // empties the whole list, so the valid "a" before it is lost too. Extra keys such as `size`
    // and `details` are ignored.
    const Case cases[] = {
        {"no binary though a server answers",
         false,
         {.body = R"({"models":[{"name":"a"}]})"},
         {false, false, {}}},
        {"status 500", true, {.status = 500, .body = "{}"}, {true, false, {}}},
        {"not JSON", true, {.body = "<html>"}, {true, true, {}}},
        {"no models key", true, {.body = R"({"tags":[]})"}, {true, true, {}}},
        {"entry without name",
         true,
         {.body = R"({"models":[{"name":"a"},{"size":1}]})"},
         {true, true, {}}},
        {"two entries",
         true,
         {.body = R"({"models":[{"name":"a"},{"name":"b","size":5,"details":{}}]})"},
         {true, true, {"a", "b"}}},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        // Declared after `home`, which it is built from, so it is destroyed first.
        std::optional<test::FakeOllama> binary;
        if (c.with_binary) {
            binary.emplace(home);
        } else {
            // PATH is narrowed to one directory under the temporary root, so that an Ollama
            // installed on the test machine isn't found through it.
            test::FakeOllama::unfixed();
            home.set_env("PATH", (home.root() / "empty-bin").string());
        }
        test::FakeHttpServer server;
        server.on("GET", "/api/tags", c.answer);
        home.set_env("WIM_DAX_OLLAMA_URL", server.base_url());
        EXPECT_EQ(list_ollama_models(), c.expected) << c.name;
    }
}

// Covers two ways of getting no answer: a refused connection, and one that is accepted and then
// stays silent. Both must give "installed, not running" in less than 3.5 seconds.
TEST(OllamaControl, StatusGivesUpWithinItsLimit) {
    test::TempHome home;
    test::FakeOllama binary(home);
    for (const bool silent : {false, true}) {
        test::FakeHttpServer server;
        server.on("GET", "/api/tags", test::ScriptedResponse{.stall = true});
        // In the first round the address is a closed port, so the stalling server above is set up
        // but not asked.
        home.set_env("WIM_DAX_OLLAMA_URL", silent ? server.base_url() : closed_url());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(list_ollama_models(), (OllamaStatus{true, false, {}}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
        server.release_stalls();
    }
}

// Compares the text, since the order of the keys is part of the expectation. A plain
// nlohmann::json sorts its keys and would put `models` before `running`.
TEST(OllamaControl, StatusSerialisesItsKeysInOrder) {
    EXPECT_EQ(serialize_ollama_status({true, false, {"a"}}).dump(),
              R"({"installed":true,"running":false,"models":["a"]})");
}

TEST(OllamaControl, DeleteSendsTheModelAndReportsRefusals) {
    test::TempHome home;
    test::FakeHttpServer server;
    // The answers are used in order: the first delete gets the 200, the second the 404.
    server.on("DELETE", "/api/delete",
              std::vector<test::ScriptedResponse>{
                  {.status = 200},
                  {.status = 404, .content_type = "text/plain", .body = "model 'x' not found"}});
    home.set_env("WIM_DAX_OLLAMA_URL", server.base_url());
    EXPECT_TRUE(ollama_delete_model("qwen3"));
    // The message joins the status, its reason phrase and the server's body, so the user sees
    // which model was refused.
    EXPECT_EQ(ollama_delete_model("x"),
              std::unexpected(
                  std::string("Failed to delete model (404 Not Found): model 'x' not found")));
    const auto requests = server.requests("DELETE", "/api/delete");
    ASSERT_EQ(requests.size(), 2u);
    // Parsed before comparing, so spacing in the body doesn't matter.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), (nlohmann::json{{"model", "qwen3"}}));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");

    // The address changes between two calls in one process, so it has to be read from the
    // environment on each call and not kept from the first.
    home.set_env("WIM_DAX_OLLAMA_URL", closed_url());
    const auto stopped = ollama_delete_model("x");
    ASSERT_FALSE(stopped);
    // Just the prefix is fixed; what follows describes the connection failure.
    EXPECT_TRUE(stopped.error().starts_with("Failed to connect to Ollama: ")) << stopped.error();
}

TEST(OllamaControl, ServeIsStartedDetachedAndLeftRunning) {
    test::TempHome home;
    // The fake stays up for 30 seconds so that its parent can still be read. For a process that is
    // gone, `parent_process_of` gives 0, which differs from our own id and would tell nothing.
    test::FakeOllama binary(home, {.sleep_seconds = 30});
    ASSERT_TRUE(spawn_ollama_serve(0ms));
    std::vector<std::string> calls;
    // The server runs detached, so its call is recorded some time after the spawn returns. Waits
    // up to 100 times 20 ms, two seconds, and stops at the first record.
    for (int i = 0; i < 100 && calls.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        calls = binary.calls();
    }
    ASSERT_EQ(calls.size(), 1u);
    // A record is the process id, a space and the arguments. For "123 serve", `stoi` stops at the
    // space and gives 123, and the text after the first space is "serve".
    const pid_t server = std::stoi(calls[0]);
    EXPECT_EQ(calls[0].substr(calls[0].find(' ') + 1), "serve");
    // Not our child: it can never be left a zombie of ours.
    EXPECT_NE(test::parent_process_of(server), getpid());
    ::kill(server, SIGKILL);

    test::FakeOllama::unfixed();
    home.set_env("PATH", (home.root() / "empty-bin").string());
    EXPECT_EQ(spawn_ollama_serve(0ms), std::unexpected(std::string("Ollama is not installed")));
}

// Gives each test a script server, an event recorder and a temporary directory of its own. `temp_`
// is initialised from `home_`, so `home_` must stay declared before it.
class OllamaInstall : public ::testing::Test {
protected:
    // A script that leaves a mark, so that a run shows.
    std::string script(int exit_code) const {
        // The mark is made before the exit, so a script that fails leaves it as well.
        return fmt::format("#!/bin/sh\ntouch '{}'\nexit {}\n", mark().string(), exit_code);
    }
    fs::path mark() const { return home_.root() / "installer-ran"; }

    void SetUp() override {
        // The directory must exist before TMPDIR names it. Being private to the test, it can later
        // be checked for leftovers.
        fs::create_directories(temp_);
        home_.set_env("TMPDIR", temp_.string());
    }

    test::TempHome home_;
    fs::path temp_ = home_.root() / "tmp";
    test::FakeHttpServer server_;
    test::EventRecorder events_;
};

// Three runs against one script: a wrong digest, an empty digest and the right one. The refused
// runs come first, while the mark can't yet exist, so its absence shows that the script wasn't
// run.
TEST_F(OllamaInstall, RunsTheScriptOnlyWhenItsDigestMatches) {
    // A successful install goes on to start the service, which needs a binary to start.
    test::FakeOllama binary(home_, {.sleep_seconds = 5});
    const std::string body = script(0);
    server_.on("GET", "/install.sh",
               test::ScriptedResponse{.content_type = "text/plain", .body = body});
    const std::string url = server_.base_url() + "/install.sh";

    const auto mismatch = run_ollama_install(events_, {url, test::sha256_hex("other"), 0ms});
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(mismatch.error().starts_with("Failed to run install script: ")) << mismatch.error();
    EXPECT_NE(mismatch.error().find("does not match"), std::string::npos);
    EXPECT_FALSE(fs::exists(mark()));
    EXPECT_EQ(events_.count("ollama-install-complete"), 0u);

    // The mismatch run had to download the script to digest it, so requests are counted from here.
    const std::size_t before = server_.requests().size();
    const auto unconfigured = run_ollama_install(events_, {url, "", 0ms});
    ASSERT_FALSE(unconfigured);
    EXPECT_TRUE(unconfigured.error().starts_with("Failed to run install script: "));
    EXPECT_EQ(server_.requests().size(), before) << "nothing is fetched without a digest";

    // Drops what the refused runs recorded, because the event lists below are compared whole.
    events_.clear();
    ASSERT_TRUE(run_ollama_install(events_, {url, test::sha256_hex(body), 0ms}));
    EXPECT_TRUE(fs::exists(mark()));
    EXPECT_EQ(events_.payloads("ollama-install-progress"),
              (std::vector<nlohmann::json>{"Downloading Ollama installer...",
                                           "Starting Ollama service..."}));
    EXPECT_EQ(events_.payloads("ollama-install-complete"), std::vector<nlohmann::json>{true});
    for (int i = 0; i < 100 && binary.calls().empty(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    // Exactly one start: neither of the refused runs launched the service.
    ASSERT_EQ(binary.calls().size(), 1u);
    ::kill(std::stoi(binary.calls()[0]), SIGKILL);
    EXPECT_TRUE(fs::is_empty(temp_)) << "the script file is removed";
}

// The digest matches, so the script does run, and its exit code 1 is what fails the install. The
// missing "Starting Ollama service..." event shows that the run ended there.
TEST_F(OllamaInstall, AFailingScriptNamesTheManualRoute) {
    const std::string body = script(1);
    server_.on("GET", "/install.sh",
               test::ScriptedResponse{.content_type = "text/plain", .body = body});
    const auto failed = run_ollama_install(
        events_, {server_.base_url() + "/install.sh", test::sha256_hex(body), 0ms});
    EXPECT_EQ(failed, std::unexpected(std::string(
                          "Installation script failed. Please install Ollama manually from "
                          "https://ollama.com")));
    EXPECT_EQ(events_.payloads("ollama-install-progress"),
              std::vector<nlohmann::json>{"Downloading Ollama installer..."});
}

}  // namespace
}  // namespace wim_dax::llm::ollama
