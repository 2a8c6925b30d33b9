// Installing OCR models from a fake Hugging Face hub on 127.0.0.1: the staging folder, the
// events the model pages follow, one download per model, cancelling, and the runtime step.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "commands/ocr_models/ocr_model_commands.h"
#include "models/download_progress.h"
#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_model_download.h"
#include "support/fake_http_server.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using test::OcrModelsFixture;
using wim_dax::test::FakeHttpServer;
using wim_dax::test::ScriptedResponse;

// These must equal the repository ids of the tessdata-best and got-ocr2 entries, or the download
// would ask the fake hub for a path it does not serve.
constexpr const char* kTessRepo = "Tavrolin/ocr-tessdata-best";
constexpr const char* kGotRepo = "stepfun-ai/GOT-OCR2_0";

class OcrModelDownload : public OcrModelsFixture {
protected:
    OcrModelDownload() {
        // The trailing slash is deliberate input: the catalogue test sets a base without one, and
        // both forms must lead to working URLs.
        home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url() + "/");
        // No runtime can be fetched by default, so a test that needs one calls install_runtime
        // first.
        home.unset_env("WIM_DAX_OCR_RUNTIME_SHA256");
        auto services = std::make_shared<OcrCommandServices>();
        services->host = std::shared_ptr<OcrModelsHost>(&host, [](OcrModelsHost*) {});
        EXPECT_TRUE(commands::ocr_models::register_ocr_model_commands(dispatcher, services));
    }

    void repository(const std::string& repo,
                    const std::vector<std::pair<std::string, ScriptedResponse>>& files) {
        test::serve_repository(hub, repo, files);
    }
    // Gives the stage of each OCR progress event in the order they were emitted, so the last item
    // shows how a download ended.
    std::vector<std::string> stages() const {
        std::vector<std::string> list;
        for (const auto& payload : events->payloads("ocr-download-progress")) {
            list.push_back(payload["stage"]);
        }
        return list;
    }
    platform::CommandResult call(std::string_view name, const json& arguments) {
        return dispatcher.invoke(name, "main", arguments);
    }

    FakeHttpServer hub;
    platform::CommandDispatcher dispatcher;
};

TEST_F(OcrModelDownload, ALanguagePackGoesThroughStagingAndEndsInOneComplete) {
    repository(kTessRepo, {{"tessdata/eng.traineddata", {.body = "eng"}},
                           {"tessdata/deu.traineddata", {.body = "deutsch"}}});
    // A leftover from an earlier install. It must be gone afterwards, which shows that the new
    // folder replaces the old one and is not merged into it.
    fs::create_directories(ocr_dir() / "tessdata-best" / "old");
    select_stored("tessdata-best");
    // Drops whatever the setup emitted, so the counts below cover this download only.
    events->clear();

    const auto installed = call("download_ocr_model", {{"catalogId", "tessdata-best"}});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ((*installed)["installed"], true);
    EXPECT_EQ((*installed)["selected"], true);
    EXPECT_TRUE(fs::exists(ocr_dir() / "tessdata-best" / "tessdata" / "deu.traineddata"));
    EXPECT_FALSE(fs::exists(ocr_dir() / "tessdata-best" / "old"));
    EXPECT_FALSE(fs::exists(ocr_dir() / ".staging-tessdata-best"));
    // The model is already selected, so the active record must point at the new files as soon as
    // the download ends. It names the inner folder that holds the packs.
    EXPECT_EQ(active_ocr_model_record().resolved,
              (ActiveOcrModel{ocr_dir() / "tessdata-best" / "tessdata", "tessdata-best",
                              OcrBackendKind::TessdataPack}));

    const auto seen = stages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "complete");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "complete"), 1);
    // A language pack needs no Python runtime, so no runtime stage may show up.
    for (const auto& stage : seen) {
        EXPECT_FALSE(stage.starts_with("runtime-")) << stage;
    }
    const auto complete = events->payloads("ocr-download-progress").back();
    // Two files were served, and the index counts from one, so it ends equal to the count. The
    // bytes are 3 for "eng" plus 7 for "deutsch", 10 in all.
    EXPECT_EQ(complete["file_count"], 2);
    EXPECT_EQ(complete["file_index"], 2);
    EXPECT_EQ(complete["downloaded"], 10);
    EXPECT_EQ(complete["catalog_id"], "tessdata-best");
    // Each report of the repository download goes out for the artifact first.
    const auto names = events->names();
    // Checks that the event before each OCR event is the artifact one. The last event is exempt,
    // since the closing "complete" need not have a partner: with five events, positions 1 to 3 are
    // checked, counting from zero.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i + 1] == "ocr-download-progress" && i + 2 < names.size()) {
            EXPECT_EQ(names[i], "artifact-download-progress") << i;
        }
    }
    EXPECT_TRUE(list_active_ocr_downloads().empty());
}

TEST_F(OcrModelDownload, ANeuralModelOverACompleteRuntimeStopsTheProcessWithoutARuntimeStage) {
    repository(kGotRepo, {{"config.json", {.body = "{}"}}});
    install_runtime();
    home.set_env("STAND_IN_LOG", request_log.string());
    // The process was started for another model, yet the download must stop it, because all neural
    // models share the one runtime.
    const pid_t runtime = running_runtime("pp-ocrv5");
    ASSERT_GT(runtime, 0);
    const auto installed = run_ocr_model_download(host, "got-ocr2", std::nullopt);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(installed->installed);
    EXPECT_TRUE(screen_context::test::process_gone(runtime));
    for (const auto& stage : stages()) {
        EXPECT_FALSE(stage.starts_with("runtime-")) << stage;
    }
}

TEST_F(OcrModelDownload, ANeuralModelWithoutAVerifiedRuntimeIsRefusedBeforeAnyModelRequest) {
    repository(kGotRepo, {{"config.json", {.body = "{}"}}});
    const auto failed = run_ocr_model_download(host, "got-ocr2", std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No verified OCR runtime is configured for this system.");
    // The runtime is checked before the hub is contacted, so a refusal costs no model traffic and
    // leaves no folder behind.
    EXPECT_TRUE(hub.requests().empty()) << "nothing of the model is fetched";
    EXPECT_FALSE(fs::exists(ocr_dir() / "got-ocr2"));
    // Even this early refusal is sent as a "failed" event with the same text as the returned
    // error, so a page that only follows events learns of it.
    const auto last = events->payloads("ocr-download-progress").back();
    EXPECT_EQ(last["stage"], "failed");
    EXPECT_EQ(last["error"], failed.error());
    EXPECT_TRUE(list_active_ocr_downloads().empty());
}

TEST_F(OcrModelDownload, OneDownloadPerModelListedWhileItRunsAndCancelledByItsKey) {
    install_runtime();
    // A hundred chunks of 1024 bytes at 50 ms each take about five seconds, long enough to list
    // the download, try a second one and cancel it while it still runs.
    repository(kGotRepo, {{"model.bin",
                           {.content_type = "application/octet-stream",
                            .chunks = std::vector<std::string>(100, std::string(1024, 'w')),
                            .chunk_delay = 50ms}}});
    // The command answers only when the download is over, so it needs a thread of its own while
    // the test goes on.
    auto first = std::async(std::launch::async, [this] {
        return call("download_ocr_model", {{"catalogId", "got-ocr2"}});
    });
    // Waiting for three events makes sure the download has been accepted and is under way before
    // it is listed.
    ASSERT_TRUE(events->wait_for("ocr-download-progress", 3, 5s));
    EXPECT_EQ(call("get_active_ocr_downloads", json::object()), json::array({"got-ocr2"}));

    const std::size_t before = events->names().size();
    const auto second = call("download_ocr_model", {{"catalogId", "got-ocr2"}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "'got-ocr2' is already downloading.");
    EXPECT_EQ(events->names().size(), before) << "the refusal emits nothing";

    ASSERT_TRUE(models::cancel_artifact_download_by_key("ocr", "got-ocr2"));
    // Waits for the command to finish, so the stages read next are complete.
    const auto cancelled = first.get();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), models::kDownloadCancelled);
    const auto seen = stages();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "failed"), 1);
    EXPECT_EQ(seen.back(), "failed");
    EXPECT_EQ(call("get_active_ocr_downloads", json::object()), json::array());
    // Returns false now that nothing runs under this key, which shows that the cancelled download
    // gave it up.
    EXPECT_FALSE(models::cancel_artifact_download_by_key("ocr", "got-ocr2"));
}

// A host whose models folder breaks the download by an exception once it was accepted.
class BreakingHost final : public OcrModelsHost {
public:
    // Keeps only a reference, so the wrapped host must outlive this one. Apart from the models
    // folder, calls are passed on to it.
    explicit BreakingHost(OcrModelsHost& inner) : inner_(inner) {}
    std::expected<fs::path, std::string> ocr_models_dir() override {
        throw std::runtime_error("the disk went away");
    }
    std::optional<std::pair<fs::path, bool>> resolve_model_path(const fs::path& path) override {
        return inner_.resolve_model_path(path);
    }
    std::optional<fs::path> legacy_models_root() override { return inner_.legacy_models_root(); }
    ocr_runtime::OcrRuntimePlaces runtime_places() override { return inner_.runtime_places(); }
    settings::SettingsService& settings() override { return inner_.settings(); }
    platform::EventSink& events() override { return inner_.events(); }

private:
    OcrModelsHost& inner_;
};

TEST_F(OcrModelDownload, ADownloadLeftHalfWayReleasesItsModel) {
    BreakingHost breaking(host);
    // The exception passes through to the caller, and the model must still leave the active list
    // on the way out, or it could not be downloaded again.
    EXPECT_THROW((void)run_ocr_model_download(breaking, "glm-ocr", std::nullopt),
                 std::runtime_error);
    EXPECT_TRUE(list_active_ocr_downloads().empty());

    const auto unknown = run_ocr_model_download(host, "GLM-OCR", std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown OCR catalog id: 'GLM-OCR'.");
    // Covers both attempts: neither the exception nor the unknown id emitted an event.
    EXPECT_TRUE(events->names().empty());
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
