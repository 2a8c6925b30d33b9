// The OCR model commands through the dispatcher, with the JSON the model pages send, each on
// its own named thread.
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "commands/ocr_models/ocr_model_commands.h"
#include "ocr_models_fixture.h"
#include "platform/threads/thread.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "support/thread_stack.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::OcrModelsFixture;
using test::write_file;

// What a command's thread reports of itself from inside.
struct SeenThread {
    std::string name;
    std::size_t stack_size = 0;
};

// Registers the real commands on a dispatcher of its own, with a thread starter that wraps the
// real one: each command thread first notes its name and stack size, then runs the command body.
class OcrCommands : public OcrModelsFixture {
protected:
    OcrCommands() {
        auto services = std::make_shared<OcrCommandServices>();
        // The empty deleter lets the services point at the fixture's host without owning it, so
        // the host must outlive every command that uses it.
        services->host = std::shared_ptr<OcrModelsHost>(&host, [](OcrModelsHost*) {});
        services->start_thread = [this](threads::ThreadOptions options,
                                        std::function<void()> body) {
            // The options go on unchanged to the real spawn function, so the recorded name and
            // stack size are those the command asked for.
            return threads::spawn_detached(std::move(options), [this, body = std::move(body)] {
                {
                    // The note is made before the body runs, so it is already in the list when a
                    // command's answer arrives. The inner scope frees the lock first, so a long
                    // body does not block readers of the list.
                    const std::lock_guard lock(mutex);
                    seen.push_back(
                        {threads::current_thread_name(), wim_dax::test::own_stack_size()});
                }
                // The exchange resets the flag as it reads it, so exactly one thread throws and
                // the next command runs normally.
                if (throw_next.exchange(false)) {
                    throw std::runtime_error("the body broke");
                }
                body();
            });
        };
        const auto added = commands::ocr_models::register_ocr_model_commands(dispatcher, services);
        EXPECT_TRUE(added) << added.error();
    }

    platform::CommandResult call(std::string_view name, const json& arguments = json::object()) {
        return dispatcher.invoke(name, "main", arguments);
    }
    // Returns a copy made under the lock, because the detached threads append to the list.
    std::vector<SeenThread> threads_seen() {
        const std::lock_guard lock(mutex);
        return seen;
    }

    platform::CommandDispatcher dispatcher;
    std::mutex mutex;
    std::vector<SeenThread> seen;
    // Atomic because the test thread sets it and a command thread reads and resets it.
    std::atomic<bool> throw_next = false;
};

using OcrCommandThread = OcrCommands;

// The alias names the same fixture and only puts these tests in a suite of their own.
TEST_F(OcrCommandThread, EachCommandRunsOnItsNamedThreadWithA64MiBStack) {
    const struct {
        const char* command;
        json arguments;
        const char* thread;
    } cases[] = {
        {"get_ocr_model_catalog", json::object(), "get-ocr-model-catalog"},
        {"prepare_ocr_runtime", {{"catalogId", "tessdata-best"}}, "prepare-ocr-runtime"},
        {"import_ocr_model_from_disk",
         {{"catalogId", "tessdata-best"}, {"sourceDir", " "}},
         "import-ocr-model-from-disk"},
        {"delete_ocr_model", {{"catalogId", "glm-ocr"}}, "delete-ocr-model"},
        {"set_ocr_model_selection", {{"neuralModelId", nullptr}}, "set-ocr-model-selection"},
        {"download_ocr_model", {{"catalogId", "nope"}}, "download-ocr-model"},
    };
    // The answers are ignored: an unknown id or a blank folder may fail, but it still has to reach
    // the command's thread, and the thread is all that is checked.
    for (const auto& c : cases) {
        (void)call(c.command, c.arguments);
        const auto seen_now = threads_seen();
        ASSERT_FALSE(seen_now.empty()) << c.command;
        // The commands run one after another, so the last entry belongs to this call.
        EXPECT_EQ(seen_now.back().name, c.thread);
        // At least 67,108,864 bytes and below 68,157,440: the spare MiB allows for rounding by the
        // system but not for a noticeably larger stack.
        EXPECT_GE(seen_now.back().stack_size, 64u * 1024 * 1024) << c.command;
        EXPECT_LT(seen_now.back().stack_size, 65u * 1024 * 1024) << c.command;
    }
    // One entry per case, so no command starts a second thread through the services.
    EXPECT_EQ(threads_seen().size(), std::size(cases));
}

TEST_F(OcrCommandThread, ABodyThatThrowsAnswersOnceAndOtherCommandsGoOn) {
    // The throw comes before the body, so the body never answers. The caller must still get an
    // error and not wait for ever.
    throw_next = true;
    const auto broken = call("get_ocr_model_catalog");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "OCR command thread stopped before returning data.");
    // The flag has been reset, so this shows that the failure left the dispatcher usable.
    const auto catalog = call("get_ocr_model_catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ((*catalog)["models"].size(), ocr_catalog().size());
}

TEST_F(OcrCommandThread, AThreadThatCannotStartAnswersWithTheSystemsText) {
    auto services = std::make_shared<OcrCommandServices>();
    services->host = std::shared_ptr<OcrModelsHost>(&host, [](OcrModelsHost*) {});
    // This starter refuses without ever running the body, so the answer can only come from its
    // returned error, which the command puts after its own prefix.
    services->start_thread = [](threads::ThreadOptions, std::function<void()>) {
        return std::expected<void, std::string>(std::unexpected("no more threads"));
    };
    // A separate dispatcher, because the fixture's own already has these commands registered with
    // the working starter.
    platform::CommandDispatcher own;
    ASSERT_TRUE(commands::ocr_models::register_ocr_model_commands(own, services));
    const auto answer = own.invoke("delete_ocr_model", "main", {{"catalogId", "glm-ocr"}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to start OCR command thread: no more threads");
}

TEST_F(OcrCommands, TheSelectionIsClearedByNullOrAbsenceAndRefusesOtherValues) {
    select_stored("glm-ocr");
    for (const json& arguments : {json{{"neuralModelId", nullptr}}, json::object()}) {
        // Stored again on each pass, because the pass before cleared it; without this the second
        // form would have nothing left to clear.
        select_stored("glm-ocr");
        const auto cleared = call("set_ocr_model_selection", arguments);
        ASSERT_TRUE(cleared) << cleared.error();
        EXPECT_EQ(*cleared, nullptr);
        EXPECT_EQ(stored(), std::nullopt);
    }
    select_stored("glm-ocr");
    // An empty string is not a way to clear the selection: it is looked up as an id, fails, and
    // leaves the stored choice alone.
    const auto empty = call("set_ocr_model_selection", {{"neuralModelId", ""}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Unknown OCR catalog id: ''.");
    EXPECT_EQ(stored(), "glm-ocr");

    // Arguments of the wrong type and missing ones are refused before a thread is started, so the
    // count must not move.
    const std::size_t threads_before = threads_seen().size();
    for (const json& wrong : {json(7), json::object({{"id", "glm-ocr"}})}) {
        const auto refused = call("set_ocr_model_selection", {{"neuralModelId", wrong}});
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with(
            "invalid args `neuralModelId` for command `set_ocr_model_selection`"))
            << refused.error();
    }
    const auto missing = call("delete_ocr_model");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("catalogId"), std::string::npos) << missing.error();
    EXPECT_EQ(threads_seen().size(), threads_before);
    EXPECT_EQ(stored(), "glm-ocr");
}

TEST_F(OcrCommands, DeletingAnswersTheDescriptorAfterTheRemoval) {
    // Deleting a model that was never installed succeeds and answers with its descriptor.
    const auto never = call("delete_ocr_model", {{"catalogId", "glm-ocr"}});
    ASSERT_TRUE(never) << never.error();
    EXPECT_EQ((*never)["id"], "glm-ocr");
    EXPECT_EQ((*never)["installed"], false);

    write_file(ocr_dir() / "tessdata-best" / "eng.traineddata");
    select_stored("tessdata-best");
    const auto removed = call("delete_ocr_model", {{"catalogId", "tessdata-best"}});
    ASSERT_TRUE(removed) << removed.error();
    // Removing the files of the selected model also drops the selection, both in the answer and in
    // the settings.
    EXPECT_EQ((*removed)["selected"], false);
    EXPECT_FALSE(fs::exists(ocr_dir() / "tessdata-best"));
    EXPECT_EQ(stored(), std::nullopt);

    const auto cased = call("delete_ocr_model", {{"catalogId", "GLM-OCR"}});
    ASSERT_FALSE(cased);
    EXPECT_EQ(cased.error(), "Unknown OCR catalog id: 'GLM-OCR'.");
}

TEST_F(OcrCommands, PreparingTheLanguagePackInstallsNothingAndLeavesTheRuntimeRunning) {
    home.set_env("STAND_IN_LOG", request_log.string());
    // A live process is needed here: the language pack does not use the runtime, so preparing it
    // must leave this process alone and create no runtime folder.
    const pid_t runtime = running_runtime("pp-ocrv5");
    ASSERT_GT(runtime, 0);
    const auto prepared = call("prepare_ocr_runtime", {{"catalogId", "tessdata-best"}});
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ((*prepared)["id"], "tessdata-best");
    EXPECT_FALSE(screen_context::test::process_gone(runtime));
    EXPECT_FALSE(fs::exists(data_dir() / "models" / "ocr-runtime"));
}

TEST_F(OcrCommands, PreparingANeuralEntryOverACompleteRuntimeStopsTheProcess) {
    install_runtime();
    home.set_env("STAND_IN_LOG", request_log.string());
    const pid_t runtime = running_runtime("pp-ocrv5");
    ASSERT_GT(runtime, 0);
    const auto prepared = call("prepare_ocr_runtime", {{"catalogId", "got-ocr2"}});
    ASSERT_TRUE(prepared) << prepared.error();
    // Preparing deals with the runtime only, so the model itself stays uninstalled. The runtime is
    // already complete, which is why no progress event is expected either.
    EXPECT_EQ((*prepared)["installed"], false);
    EXPECT_TRUE(screen_context::test::process_gone(runtime));
    EXPECT_TRUE(events->names().empty());

    // Ids are not trimmed, unlike the source folder of an import.
    const auto leading_space = call("prepare_ocr_runtime", {{"catalogId", " got-ocr2"}});
    ASSERT_FALSE(leading_space);
    EXPECT_EQ(leading_space.error(), "Unknown OCR catalog id: ' got-ocr2'.");
}

TEST_F(OcrCommands, PreparingWithoutAVerifiedRuntimeFetchesNothing) {
    // Without this checksum there is nothing to verify a download against, so the command must
    // stop before it even creates the downloads folder.
    home.unset_env("WIM_DAX_OCR_RUNTIME_SHA256");
    const auto prepared = call("prepare_ocr_runtime", {{"catalogId", "got-ocr2"}});
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), "No verified OCR runtime is configured for this system.");
    EXPECT_FALSE(fs::exists(data_dir() / "models" / "ocr-runtime" / "downloads"));
    EXPECT_TRUE(events->names().empty());
}

TEST_F(OcrCommands, ImportTrimsTheFolderAndReportsAnUnknownIdFirst) {
    const fs::path picked = home.root() / "picked";
    write_file(picked / "tessdata" / "eng.traineddata");
    // Both arguments are bad here, and the error names the id, so the id is checked before the
    // folder.
    const auto unknown =
        call("import_ocr_model_from_disk", {{"catalogId", "nope"}, {"sourceDir", ""}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown OCR catalog id: 'nope'.");
    // A folder made up only of whitespace is treated like an empty one once it is trimmed.
    for (const char* blank : {"", "  \n\t"}) {
        const auto refused = call("import_ocr_model_from_disk",
                                  {{"catalogId", "tessdata-best"}, {"sourceDir", blank}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Pick a folder that holds the model files.");
    }
    // The path is wrapped in spaces and a newline that must be removed before use. The subfolder
    // tessdata is kept under the install folder.
    const auto imported =
        call("import_ocr_model_from_disk",
             {{"catalogId", "tessdata-best"}, {"sourceDir", "  " + picked.string() + "\n"}});
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ((*imported)["installed"], true);
    EXPECT_TRUE(fs::exists(ocr_dir() / "tessdata-best" / "tessdata" / "eng.traineddata"));
}

TEST_F(OcrCommands, TheCatalogueOfAFreshInstallListsTwelveUninstalledEntriesInOrder) {
    // Goes through the command and its JSON, so the order and the installed flags are checked as a
    // page receives them.
    const auto catalog = call("get_ocr_model_catalog");
    ASSERT_TRUE(catalog) << catalog.error();
    EXPECT_EQ((*catalog)["install_root"], ocr_dir().string());
    std::vector<std::string> ids;
    for (const auto& model : (*catalog)["models"]) {
        ids.push_back(model["id"]);
        EXPECT_EQ(model["installed"], false);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"got-ocr2", "pp-ocrv6", "pp-ocrv5", "lighton-ocr-2-1b",
                                             "chandra-ocr-2", "olmocr-2-7b", "glm-ocr",
                                             "qwen2.5-vl-3b", "dots-ocr-mlx", "dots-mocr-mlx",
                                             "nanonets-ocr2-3b-mlx", "tessdata-best"}));
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
