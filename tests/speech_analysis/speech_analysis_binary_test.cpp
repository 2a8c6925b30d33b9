// The denoise runtime's and the speech-analysis commands in the real wim_dax binary, called as
// the pages call them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "fake_hub.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using DenoiseRuntimeBinary = app::test_bridge::RunningAppSession;
using SpeechAnalysisCommandsBinary = app::test_bridge::RunningAppSession;
using HuggingFaceTokenBinary = app::test_bridge::RunningAppSession;
using SpeechAnalysisDownloadBinary = app::test_bridge::RunningAppSession;

TEST_F(DenoiseRuntimeBinary, StatusSetupCancelAndRevealAnswerFromTheRunningApp) {
    // The override and its file are set up before start(), because a process receives its
    // environment when it is launched. An empty file is enough for the status to say installed and
    // for prepare to succeed.
    const fs::path python = home_.root() / "denoise-python";
    test::write_file(python, "");
    home_.set_env("WIM_DAX_DENOISE_PYTHON", python.string());
    start();

    const json status = invoke(1, "denoise_runtime_status");
    ASSERT_EQ(status["status"], "ok") << status.dump();
    EXPECT_EQ(status["data"], json({{"installed", true}}));
    const json prepared = invoke(2, "prepare_denoise_runtime");
    EXPECT_EQ(prepared["status"], "ok") << prepared.dump();
    EXPECT_EQ(prepared["data"], nullptr);
    // Cancelling with no setup running is a success here, unlike cancelling a model download that
    // is not running, which is an error.
    const json cancelled = invoke(3, "cancel_denoise_runtime_setup");
    EXPECT_EQ(cancelled["status"], "ok") << cancelled.dump();

    // This file is never created, so the command answers with an error before anything is
    // revealed.
    const fs::path missing = home_.root() / "talk-enhanced.wav";
    EXPECT_EQ(invoke(4, "reveal_enhanced_audio", {{"path", missing.string()}})["error"],
              "File not found: " + missing.string());
    // The exit code is part of the test: the app has to shut down normally after these calls, and
    // its output is shown if it does not.
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(SpeechAnalysisCommandsBinary, CatalogueSelectionAndEntryAnswerFromTheRunningApp) {
    start();

    const json catalog = invoke(1, "get_speech_analysis_catalog");
    ASSERT_EQ(catalog["status"], "ok") << catalog.dump();
    ASSERT_TRUE(catalog["data"]["models"].is_array()) << catalog.dump();
    // The expected size comes from the catalogue function linked into the test, so adding a model
    // needs no new number here.
    EXPECT_EQ(catalog["data"]["models"].size(), speech_analysis_catalog_rows().size());
    // Nothing has been chosen in this new home, so these are the defaults: the built-in entries,
    // none of which needs a download.
    EXPECT_EQ(catalog["data"]["selection"], json({{"asr_model_id", "current_dictation_engine"},
                                                  {"diarization_model_id", "no_speaker_labels"},
                                                  {"emotion_model_id", "no_emotion"}}));

    // Arguments use camelCase names while the answer uses snake_case, so diarizationModelId comes
    // back as diarization_model_id.
    const json chosen = invoke(2, "set_speech_analysis_selection",
                               {{"asrModelId", "current_dictation_engine"},
                                {"diarizationModelId", "pyannote-3-1"},
                                {"emotionModelId", "no_emotion"}});
    ASSERT_EQ(chosen["status"], "ok") << chosen.dump();
    // Asks again with a separate command, which shows that the choice was kept and not merely
    // echoed by the call that set it.
    const json read_back = invoke(3, "get_speech_analysis_selection");
    EXPECT_EQ(read_back["data"], chosen["data"]) << read_back.dump();
    EXPECT_EQ(read_back["data"]["diarization_model_id"], "pyannote-3-1");

    // The other two ids are valid, so the error has to name the kind of model that was wrong as
    // well as the id.
    const json refused = invoke(4, "set_speech_analysis_selection",
                                {{"asrModelId", "current_dictation_engine"},
                                 {"diarizationModelId", "nobody"},
                                 {"emotionModelId", "no_emotion"}});
    EXPECT_EQ(refused["error"], "Unknown speech analysis diarization model 'nobody'.");

    const json entry = invoke(5, "get_speech_analysis_model", {{"modelId", "pyannote-3-1"}});
    EXPECT_EQ(entry["data"]["id"], "pyannote-3-1") << entry.dump();
    // Looking up an unknown id succeeds with null data instead of failing, and the capital P is
    // enough to make the id unknown.
    const json unknown = invoke(6, "get_speech_analysis_model", {{"modelId", "Pyannote-3-1"}});
    EXPECT_EQ(unknown["status"], "ok") << unknown.dump();
    EXPECT_EQ(unknown["data"], nullptr);
    const json active = invoke(7, "get_active_speech_analysis_downloads");
    EXPECT_EQ(active["data"], json::array()) << active.dump();

    // The label is taken from the catalogue entry, so the expected texts below follow a renamed
    // model. The conversion throws if the entry was not found and the label is not a string.
    const std::string label = entry["data"]["label"];
    const json cancelled =
        invoke(8, "cancel_speech_analysis_download", {{"modelId", "pyannote-3-1"}});
    EXPECT_EQ(cancelled["error"], label + " is not currently downloading.") << cancelled.dump();
    // Two different refusals to delete: this model can be downloaded but has no files in the new
    // home, while the built-in entry in the next call has nothing to delete at any time.
    const json absent = invoke(9, "delete_speech_analysis_model", {{"modelId", "pyannote-3-1"}});
    EXPECT_EQ(absent["error"], "No local files were found for " + label + ".") << absent.dump();
    const json built_in = invoke(10, "delete_speech_analysis_model", {{"modelId", "no_emotion"}});
    EXPECT_EQ(built_in["error"], "No Emotion Labels is not stored as a deletable download.")
        << built_in.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(HuggingFaceTokenBinary, StatusValidationAndAccessPageAnswerFromTheRunningApp) {
    test::FakeHttpServer hub;
    // The fake hub turns down whatever token it is sent, so the set command below has to fail at
    // validation.
    hub.on("GET", "/api/whoami-v2", test::ScriptedResponse{.status = 401});
    home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    home_.set_env("HF_TOKEN", "from-the-environment");
    start();

    const json status = invoke(1, "get_hugging_face_token_status");
    // The status names the environment without checking the token: the single whoami request
    // counted further down belongs to the set command.
    EXPECT_EQ(status["data"], json({{"configured", true}, {"source", "environment"}}))
        << status.dump();
    const json rejected = invoke(2, "set_hugging_face_token", {{"token", " tok "}});
    // The fake server's address is known only at run time, so the host in the expected text is cut
    // from base_url().
    EXPECT_EQ(rejected["error"], "Hugging Face rejected this token. Use a valid read token from " +
                                     hub.base_url().substr(std::string("http://").size()) +
                                     "/settings/tokens.")
        << rejected.dump();
    ASSERT_EQ(hub.requests("GET", "/api/whoami-v2").size(), 1u);
    // The token was passed as " tok " and is trimmed before it is sent, not just before it is
    // stored.
    EXPECT_EQ(hub.requests("GET", "/api/whoami-v2")[0].header("Authorization"), "Bearer tok");
    // A model without a page is refused, so this test opens no browser on the machine it runs on.
    const json no_page =
        invoke(3, "open_speech_analysis_model_access_page", {{"modelId", "no_speaker_labels"}});
    EXPECT_EQ(no_page["error"], "No Speaker Labels has no access page URL.") << no_page.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(SpeechAnalysisDownloadBinary, AGatedModelIsFetchedFromTheHubAndDeletedAgain) {
    test::FakeHub hub;
    // The repository name on the hub differs from the model id the commands take,
    // pyannote-community-1; the app has to map one to the other.
    const std::string repo = "pyannote/speaker-diarization-community-1";
    // Both files keep the default linked = true, so their sizes, 12 and 3000 bytes, come from the
    // x-linked-size header of a redirect and not from a content length.
    hub.repo(repo, {{.path = "config.yaml", .content = "pipeline: x\n"},
                    {.path = "embedding/pytorch_model.bin", .content = std::string(3000, 'e')}});
    home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    home_.set_env("HF_TOKEN", "tok");
    // The override stands in for the analysis environment, so the runtime step ends at once.
    const fs::path python = home_.root() / "analysis-python";
    test::write_file(python, "");
    home_.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", python.string());
    start();

    // The answer comes when the download has ended, so the files and the collected progress events
    // can be checked straight after it.
    const json downloaded =
        invoke(1, "download_speech_analysis_model", {{"modelId", "pyannote-community-1"}});
    ASSERT_EQ(downloaded["status"], "ok") << downloaded.dump() << app_->output();
    EXPECT_EQ(downloaded["data"]["id"], "pyannote-community-1");
    EXPECT_EQ(downloaded["data"]["installed"], true);
    const fs::path dir = downloaded["data"]["local_path"].get<std::string>();
    EXPECT_EQ(test::read_file(dir / "embedding" / "pytorch_model.bin"), std::string(3000, 'e'));
    // The repository is listed once, and the token from HF_TOKEN goes with that request.
    const auto listed = hub.server.requests("GET", "/api/models/" + repo);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].header("Authorization"), "Bearer tok");
    std::vector<std::string> phases;
    // events_ can hold other events too, so they are picked by name; value() gives an empty string
    // for one without an event key, where indexing would not yield a string.
    for (const auto& event : events_) {
        if (event.value("event", "") == "speech-analysis-download-progress") {
            phases.push_back(event["payload"]["phase"]);
        }
    }
    ASSERT_FALSE(phases.empty()) << "the page hears the progress";
    // Just the first and last phases are fixed. How many events lie between them is left open.
    EXPECT_EQ(phases.front(), "preparing");
    EXPECT_EQ(phases.back(), "complete");

    // A finished download leaves the active list, which is again an empty array and not null.
    const json active = invoke(2, "get_active_speech_analysis_downloads");
    EXPECT_EQ(active["data"], json::array()) << active.dump();
    const json refused = invoke(3, "download_speech_analysis_model", {{"modelId", "no_emotion"}});
    EXPECT_EQ(refused["error"], "No Emotion Labels is not a downloadable Hugging Face model.");
    const json deleted =
        invoke(4, "delete_speech_analysis_model", {{"modelId", "pyannote-community-1"}});
    // Deleting answers with the model's entry in its new state, and the model's directory itself
    // has to go, not just the files in it.
    EXPECT_EQ(deleted["data"]["installed"], false) << deleted.dump();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::speech_analysis
