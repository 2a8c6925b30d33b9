// The twelve model commands through the bridge's dispatcher and their command threads.
#include <gtest/gtest.h>

#include <mutex>

#include "fake_ollama.h"
#include "llm/ollama/ollama_registry.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/command_thread.h"
#include "llm/refine_models/refine_commands.h"
#include "platform/bridge/command_dispatcher.h"
#include "refine_fixture.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::llm::refine_models {
namespace {

using Json = nlohmann::json;

// Commands go through the dispatcher as they do in the application, but the thread starter is
// wrapped. The wrapper notes name and stack size and hands over to starter_, which a test can
// replace to make starting fail or to drop the body.
class RefineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        h_.app.start_thread = [this](threads::ThreadOptions options, std::function<void()> body) {
            {
                // The lock covers only the two lists and is released before the thread starts, so
                // the new thread is free to reach code that takes the same mutex.
                std::lock_guard lock(mutex_);
                threads_.push_back(options.name);
                stacks_.push_back(options.stack_size);
            }
            // The options are moved here, so the name has to be copied into the list beforehand.
            // starter_ is looked up on each call, which lets a test replace it after SetUp().
            return starter_(std::move(options), std::move(body));
        };
        // Registration comes after start_thread is set, so the commands are given the recording
        // starter. A failure here ends the test before its body runs.
        ASSERT_TRUE(register_refine_commands(dispatcher_, h_.app));
    }

    // The result comes back from the call itself, so a test can check the recorded threads right
    // after it without waiting.
    platform::CommandResult call(std::string_view name, const Json& arguments = Json::object()) {
        return dispatcher_.invoke(name, "main", arguments);
    }
    // Returns a copy made under the lock, so a comparison never reads the list while the starter
    // adds to it.
    std::vector<std::string> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

    test::RefineHarness h_;
    platform::CommandDispatcher dispatcher_;
    ThreadStarter starter_ = threads::spawn_detached;
    std::mutex mutex_;
    std::vector<std::string> threads_;
    std::vector<std::size_t> stacks_;
};

TEST_F(RefineCommands, AllTwelveAreRegisteredAndRunOnNamedThreads) {
    for (const char* name :
         {"check_ollama_status", "install_ollama", "pull_ollama_model", "delete_ollama_model",
          "get_recommended_ollama_models", "start_ollama_serve", "get_refine_model_catalog",
          "set_refine_model_selection", "install_refine_model", "delete_refine_model",
          "get_active_refine_installs", "cancel_refine_model_install"}) {
        EXPECT_TRUE(dispatcher_.contains(name)) << name;
    }
    test::FakeOllama::unfixed();
    h_.home.set_env("PATH", (h_.home.root() / "empty-bin").string());
    EXPECT_EQ(call("check_ollama_status")->dump(),
              R"({"installed":false,"running":false,"models":[]})");
    EXPECT_EQ(call("get_recommended_ollama_models")->size(),
              ollama::builtin_recommended_ollama_models().size());
    // The refusal comes from the command body and not from the argument check, so a thread is
    // started for it and shows up in the list below.
    EXPECT_EQ(call("delete_refine_model", {{"providerId", "lmstudio"}, {"modelId", "m"}}),
              std::unexpected(
                  std::string("Only Ollama-managed refine models can be removed from here.")));
    // Null is accepted for the two source arguments. The provider is what gets refused.
    EXPECT_EQ(call("install_refine_model", {{"providerId", "lmstudio"},
                                            {"modelId", "m"},
                                            {"sourceRepoId", nullptr},
                                            {"sourceFileName", nullptr}}),
              std::unexpected(std::string("Downloading is only supported for Wim Dax Local and "
                                          "Ollama refine models, not 'lmstudio'.")));
    // The names follow the order of the calls, with dashes in place of underscores. The catalogue
    // command is called after this check so that its thread does not lengthen the list.
    EXPECT_EQ(threads(),
              (std::vector<std::string>{"check-ollama-status", "get-recommended-ollama-models",
                                        "delete-refine-model", "install-refine-model"}));
    // 64 << 20 is 67108864 bytes, or 64 MiB, for each command thread.
    EXPECT_TRUE(std::ranges::all_of(stacks_, [](std::size_t size) { return size == 64u << 20; }));
    const auto catalog = call("get_refine_model_catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ((*catalog)["providers"][0]["id"], "wim_dax_local");
}

TEST_F(RefineCommands, MissingArgumentsStartNoThread) {
    for (const char* name : {"pull_ollama_model", "delete_ollama_model"}) {
        const auto missing = call(name);
        // The error has to name both the missing argument and the command, because the caller sees
        // nothing but this text.
        ASSERT_FALSE(missing) << name;
        EXPECT_NE(missing.error().find("modelName"), std::string::npos) << missing.error();
        EXPECT_NE(missing.error().find(name), std::string::npos) << missing.error();
    }
    EXPECT_FALSE(call("set_refine_model_selection", {{"providerId", "ollama"}}));
    // A value of the wrong type is turned down like a missing one: the model id must be a string,
    // not the number 3.
    EXPECT_FALSE(call("install_refine_model", {{"providerId", "ollama"}, {"modelId", 3}}));
    EXPECT_FALSE(call("cancel_refine_model_install"));
    // Arguments are checked on the calling thread, before a command thread is asked for.
    EXPECT_TRUE(threads().empty());
}

TEST_F(RefineCommands, AThreadThatCannotStartAnswersTheFamilyText) {
    // SetUp() has already registered the commands; the recording wrapper picks up this replacement
    // on its next call.
    starter_ = [](threads::ThreadOptions,
                  std::function<void()>) -> std::expected<void, std::string> {
        return std::unexpected(std::string("Resource temporarily unavailable"));
    };
    EXPECT_EQ(call("start_ollama_serve"),
              std::unexpected(std::string(
                  "Failed to start Ollama command thread: Resource temporarily unavailable")));
    // The unknown provider "x" is not reported, because the body that would look at it never runs.
    // The text names the refine family, while the command before it names Ollama.
    EXPECT_EQ(call("set_refine_model_selection", {{"providerId", "x"}, {"modelId", "m"}}),
              std::unexpected(std::string(
                  "Failed to start refine command thread: Resource temporarily unavailable")));
    test::LogCapture logs;
    // The two reading commands do not pass the failure on. They answer with a usable default, here
    // an Ollama that is not installed, and leave the reason in the log.
    EXPECT_EQ(call("check_ollama_status")->dump(),
              R"({"installed":false,"running":false,"models":[]})");
    EXPECT_TRUE(
        logs.contains("Failed to check Ollama status on command thread: Failed to start Ollama "
                      "command thread: Resource temporarily unavailable"));
    EXPECT_EQ(call("get_recommended_ollama_models")->size(),
              ollama::builtin_recommended_ollama_models().size())
        << "the built-in list";
    EXPECT_TRUE(logs.contains("Failed to load recommended Ollama models on command thread: "));
}

TEST_F(RefineCommands, ABodyThatEndsAbnormallyAnswersStopped) {
    // An exception that leaves a thread's function ends the process, so the helper has to catch
    // it. The caller gets the family's fixed text and not "boom".
    const auto thrown = run_on_command_thread<void>(
        threads::spawn_detached, "t", kRefineFamily,
        []() -> std::expected<void, std::string> { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown,
              std::unexpected(std::string("Refine command thread stopped before returning data.")));
    // A thread that ends without running its body.
    starter_ = [](threads::ThreadOptions options, std::function<void()>) {
        // The body is dropped without being called, so no result is ever delivered. The waiting
        // caller has to notice this and answer instead of waiting for good.
        return threads::spawn_detached(std::move(options), [] {});
    };
    EXPECT_EQ(call("install_ollama"),
              std::unexpected(std::string("Ollama command thread stopped before returning data.")));
    EXPECT_EQ(call("delete_refine_model", {{"providerId", "ollama"}, {"modelId", "m"}}),
              std::unexpected(std::string("Refine command thread stopped before returning data.")));
}

TEST_F(RefineCommands, CancelAndListInstallsInProgress) {
    // Cancelling a model that is not being installed succeeds with null and sends no event, so the
    // caller need not check first.
    EXPECT_EQ(call("cancel_refine_model_install", {{"modelId", "idle"}}), Json(nullptr));
    EXPECT_EQ(h_.events.count("refine-download-progress"), 0u);

    // Inserting directly stands for two running installs. What comes back leads to the cancel flag
    // that an install would watch.
    const auto first = active_refine_installs().insert("a");
    const auto second = active_refine_installs().insert("b");
    ASSERT_TRUE(first && second);
    auto listed = call("get_active_refine_installs")->get<std::vector<std::string>>();
    // Sorted first, so that the test does not depend on the order in which the registry lists its
    // entries.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(call("cancel_refine_model_install", {{"modelId", "a"}}), Json(nullptr));
    // The cancel sets the flag of "a" and leaves "b" running. The entry itself stays listed until
    // the install removes it.
    EXPECT_TRUE((*first)->load());
    EXPECT_FALSE((*second)->load());
    EXPECT_EQ(h_.events.payloads("refine-download-progress"),
              (std::vector<Json>{{{"model_id", "a"}, {"stage", "cancelling"}}}));
    call("cancel_refine_model_install", {{"modelId", "a"}});
    EXPECT_EQ(h_.events.count("refine-download-progress"), 2u) << "each cancel is announced";
    // The registry is shared beyond this fixture, so entries left behind would show up as active
    // installs in later tests.
    active_refine_installs().remove("a");
    active_refine_installs().remove("b");
    EXPECT_EQ(call("get_active_refine_installs"), Json::array());
    EXPECT_TRUE(threads().empty()) << "the light commands start no thread";
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
