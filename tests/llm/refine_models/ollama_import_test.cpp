// Importing a Hugging Face GGUF file into Ollama with `ollama create`.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "fake_hub.h"
#include "fake_ollama.h"
#include "llm/refine_models/ollama_import.h"
#include "llm/refine_models/refine_names.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string kWeights(4096, 'w');

// One fake server plays both the Hugging Face Hub and the Ollama API, so a single request log
// covers the whole import. Tests that get as far as the command also create a FakeOllama, which
// records each call of the program.
class OllamaImport : public ::testing::Test {
protected:
    void SetUp() override {
        home_.set_env("WIM_DAX_HF_BASE_URL", server_.base_url());
        home_.set_env("WIM_DAX_OLLAMA_URL", server_.base_url());
        fs::create_directories(temp_);
        // Sends temporary files to an empty folder of the test's own, so that a test can tell
        // whether the import staged anything there.
        home_.set_env("TMPDIR", temp_.string());
        // An empty model list is enough for Ollama to count as running.
        server_.on("GET", "/api/tags", test::ScriptedResponse{.body = R"({"models":[]})"});
        test::serve_hub_file(server_, "/owner/repo/resolve/main/m.gguf", kWeights);
    }

    std::expected<void, std::string> import(const models::CancelFlag& cancel = nullptr,
                                            std::optional<std::string> file = "m.gguf") {
        return import_hf_gguf_to_ollama("my-model", "owner/repo", file, events_, cancel, 20ms);
    }

    // Reduces the progress events to their stage names, in the order they were sent.
    std::vector<std::string> stages() const {
        std::vector<std::string> result;
        for (const auto& payload : events_.payloads("refine-download-progress")) {
            result.push_back(payload["stage"]);
        }
        return result;
    }

    test::TempHome home_;
    // Built from home_, so it has to be declared after it: members are initialised in the order of
    // declaration.
    fs::path temp_ = home_.root() / "tmp";
    test::FakeHttpServer server_;
    test::EventRecorder events_;
};

TEST_F(OllamaImport, CreatesTheModelFromAPrivateImportFolder) {
    test::FakeOllama ollama(home_);
    ASSERT_TRUE(import());
    const fs::path folder =
        home_.cache_dir() / "com.tavrolin.wimdax" / "wim-dax-refine-imports" / "my-model";
    EXPECT_EQ(refine_import_dir("my-model"), folder);
    EXPECT_EQ(test::read_file(folder / "m.gguf"), kWeights);
    // The Modelfile is a single FROM line with the full path, so it does not depend on the
    // directory in which the command runs.
    EXPECT_EQ(test::read_file(folder / "Modelfile"), "FROM " + (folder / "m.gguf").string() + "\n");
    // The folder that holds all imports is open to its owner only. The mask leaves out the file
    // type and compares just the permission bits.
    EXPECT_EQ(fs::status(folder.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(temp_)) << "nothing is staged in the shared temporary folder";
    const auto calls = ollama.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The process id in front of the recorded arguments changes with every run, so it is cut off
    // before comparing.
    EXPECT_EQ(calls[0].substr(calls[0].find(' ') + 1),
              "create my-model -f " + (folder / "Modelfile").string());
    EXPECT_EQ(events_.payloads("refine-download-progress").back(),
              (Json{{"model_id", "my-model"}, {"stage", "complete"}}));
}

TEST_F(OllamaImport, RefusesEarlyWithoutTouchingTheDisk) {
    test::FakeOllama ollama(home_);
    const fs::path root = home_.cache_dir() / "com.tavrolin.wimdax";
    // The names cover a step to the parent, an absolute path, a path that climbs out after
    // entering a folder, and a control character.
    for (const std::string unsafe : {"../x.gguf", "/abs/x.gguf", "a/../../x.gguf", "x\n.gguf"}) {
        EXPECT_EQ(import(nullptr, unsafe),
                  std::unexpected(
                      std::string("The selected Hugging Face file is not a safe GGUF filename.")))
            << unsafe;
    }
    EXPECT_EQ(import_hf_gguf_to_ollama("://", "owner/repo", "m.gguf", events_, nullptr),
              std::unexpected(std::string("Refine model id '://' cannot name an import folder.")));
    // Each refusal above comes before any folder is created.
    EXPECT_FALSE(fs::exists(root));

    test::FakeHttpServer stopped;
    // A server that answers with status 500 is treated like one that is not running, and the
    // import stops before the weights are requested.
    stopped.on("GET", "/api/tags", test::ScriptedResponse{.status = 500});
    home_.set_env("WIM_DAX_OLLAMA_URL", stopped.base_url());
    EXPECT_EQ(import(), std::unexpected(std::string(
                            "Install and start Ollama before importing Hugging Face models.")));
    EXPECT_TRUE(server_.requests("GET", "/owner/repo/resolve/main/m.gguf").empty());
    EXPECT_TRUE(ollama.calls().empty());
    EXPECT_FALSE(fs::exists(root));
}

// A name of only spaces counts as no name, so the file is picked from the repository's listing,
// which offers just m.gguf.
TEST_F(OllamaImport, ABlankFileNameLetsTheRepositoryChoose) {
    test::FakeOllama ollama(home_);
    server_.on("GET", "/api/models/owner/repo",
               test::ScriptedResponse{.body = R"({"siblings":[{"rfilename":"m.gguf"}]})"});
    ASSERT_TRUE(import(nullptr, "   "));
    EXPECT_TRUE(fs::exists(refine_import_dir("my-model") / "m.gguf"));
}

// The message is taken from standard error, trimmed, and from standard output only when standard
// error has nothing. With both empty the prefix stands alone.
TEST_F(OllamaImport, AFailedCreateNamesStandardErrorElseStandardOutput) {
    const struct {
        test::FakeOllamaScript script;
        std::string error;
    } cases[] = {
        {{.standard_output = "out",
          .standard_error = "  unsupported architecture \n",
          .exit_code = 1},
         "Ollama import failed: unsupported architecture"},
        {{.standard_output = " only stdout ", .exit_code = 2}, "Ollama import failed: only stdout"},
        {{.exit_code = 1}, "Ollama import failed: "},
    };
    for (const auto& c : cases) {
        test::FakeOllama ollama(home_, c.script);
        // Drops the events of the previous case, so the last stage must come from this import.
        events_.clear();
        EXPECT_EQ(import(), std::unexpected(c.error));
        EXPECT_EQ(stages().back(), "failed");
    }
}

// The fake command sleeps for 30 seconds, so returning within 10 shows that the import did not
// wait for it to finish.
TEST_F(OllamaImport, ACancelKillsAndReapsTheRunningCreate) {
    test::FakeOllama ollama(home_, {.sleep_seconds = 30});
    auto cancel = models::make_cancel_flag();
    std::thread canceller([&] {
        // Cancels only once the command has been recorded as running, or after about five seconds,
        // so that the cancel does not merely stop the download before it.
        for (int i = 0; i < 500 && ollama.calls().empty(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        cancel->store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(import(cancel), std::unexpected(std::string("Download cancelled.")));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(ollama.calls().size(), 1u);
    const pid_t child = std::stoi(ollama.calls()[0]);
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // had waited for would still be found, so failure here proves that it was reaped as well.
    EXPECT_NE(::kill(child, 0), 0) << "the child is gone, reaped";
    const auto seen = stages();
    // A cancelled import must not be reported as either finished or failed.
    EXPECT_EQ(std::ranges::count(seen, "complete") + std::ranges::count(seen, "failed"), 0);
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
