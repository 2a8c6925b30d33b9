// Wim Dax Local in the real wim_dax binary on a fresh home, as a second user of the machine meets
// it: llama-server is found beside the program, a GGUF placed into the data folder while the
// program runs is announced and listed, and a download the hub refuses leaves no folder behind.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/local_refine_fixture.h"
#include "app/test_bridge/running_app_session.h"
#include "support/fake_http_server.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts the program on a fresh home with its hub address pointing at an in-process HTTP server,
// then compares what the catalogue and install commands answer with what lies in the llm folder.
// SetUp sets the hub address before start(), since the program takes its environment then. Each
// test begins with the program already running and takes its own picture of the state before it
// changes anything.
class LocalRefineModels : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        server_ = test::built_llama_server();
        if (!server_) {
            // GTEST_SKIP returns from SetUp, so the program is not started, and GoogleTest then
            // leaves out the test body too.
            GTEST_SKIP() << server_.error();
        }
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        start();
    }

    fs::path llm_dir() const { return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "llm"; }

    json catalogue(int id) {
        const json answer = invoke(id, "get_refine_model_catalog");
        EXPECT_EQ(answer["status"], "ok") << answer.dump();
        return answer["data"];
    }

    // With no such provider the failure is recorded and an empty object returned.
    static json local_provider(const json& catalogue) {
        for (const auto& provider : catalogue["providers"]) {
            if (provider["id"] == "wim_dax_local") {
                return provider;
            }
        }
        ADD_FAILURE() << "no Wim Dax Local provider in " << catalogue.dump();
        return json::object();
    }

    // Records no failure itself, because the tests use it to show absence as well as presence.
    static bool lists(const json& catalogue, const std::string& model) {
        for (const auto& row : catalogue["models"]) {
            if (row["runtime_model_id"] == model) {
                return true;
            }
        }
        return false;
    }

    // The error_code overload gives an empty set for a folder that does not exist, where the plain
    // one would throw. Only direct children are named.
    static std::set<std::string> folders_of(const fs::path& folder) {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Holds the path of the server, or the reason why there is none, which becomes the skip
    // message.
    std::expected<fs::path, std::string> server_;
    test::FakeHttpServer hub_;
};

TEST_F(LocalRefineModels, AFreshHomeFindsTheServerBesideTheProgram) {
    // With no runtime folder in the data directory, the installed flag below cannot come from a
    // copy there.
    ASSERT_FALSE(fs::exists(llm_dir() / "runtime"));
    const json provider = local_provider(catalogue(1));
    EXPECT_EQ(provider["installed"], true) << provider.dump();
    // Nothing is copied into the user's data folder to find it.
    EXPECT_FALSE(fs::exists(llm_dir() / "runtime"));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(LocalRefineModels, AGgufPlacedWhileRunningIsListed) {
    const json before = catalogue(1);
    // Absent first, so that the later listing can only come from the file placed below. The id is
    // "gguf:" plus the path relative to the llm folder.
    EXPECT_FALSE(lists(before, "gguf:notes/tidy-words.gguf"));
    fs::create_directories(llm_dir() / "notes");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the wait begins. Its content is plain text, which is enough for a listing.
    std::ofstream(llm_dir() / "notes" / "tidy-words.gguf") << "GGUF weights";
    // The pages are told, and read the catalogue again.
    EXPECT_TRUE(next_event("refine-models-changed", std::chrono::seconds(30))) << app_->output();

    const json after = catalogue(2);
    EXPECT_TRUE(lists(after, "gguf:notes/tidy-words.gguf")) << after.dump();
    EXPECT_EQ(local_provider(after)["available"], true);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(LocalRefineModels, ARefusedDownloadLeavesNoFolder) {
    const std::string file = "/unsloth/Qwen3.5-0.8B-GGUF/resolve/main/Qwen3.5-0.8B-Q4_K_M.gguf";
    // Both methods are refused, so the outcome does not depend on whether the downloader asks with
    // HEAD before GET.
    for (const char* method : {"HEAD", "GET"}) {
        hub_.on(method, file,
                test::ScriptedResponse{.status = 403,
                                       .content_type = "text/plain",
                                       .body = "Access to this model is restricted."});
    }
    const auto before = folders_of(llm_dir());
    const json answer = invoke(1, "install_refine_model",
                               {{"providerId", "wim_dax_local"},
                                {"modelId", "qwen3.5-0.8b-q4km"},
                                {"sourceRepoId", "unsloth/Qwen3.5-0.8B-GGUF"},
                                {"sourceFileName", "Qwen3.5-0.8B-Q4_K_M.gguf"}});
    ASSERT_EQ(answer["status"], "error") << answer.dump();
    // Shows that the download really reached the hub; an error from an earlier check would leave
    // this list empty and prove nothing about clean-up.
    EXPECT_FALSE(hub_.requests("GET", file).empty()) << answer.dump();
    EXPECT_EQ(folders_of(llm_dir()), before);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
