// Speech model repositories fetched from the Hub into the synthesis store.
#include "models/tts_hf_download.h"

#include <gtest/gtest.h>

#include "commands/model_platform/model_command_surface.h"
#include "tts_fixture.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TtsHfDownload : public ::testing::Test {
protected:
    // The background download is over once its registration is gone.
    void wait_until_unregistered(const std::string& repo) {
        // Asks by trying to cancel: a true answer means the download is still registered. The
        // question is thus also a request to stop, so call this only after the outcome has been
        // seen. It gives up silently after 500 rounds of 10 ms, about five seconds.
        for (int i = 0; i < 500 && cancel_artifact_download_by_key("tts", repo); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    std::vector<nlohmann::json> failures() {
        std::vector<nlohmann::json> list;
        // Reads one of the two progress channels only, so a failure announced on both is counted
        // once.
        for (const auto& payload : fixture_.events().payloads("tts-hf-download-progress")) {
            if (payload["stage"] == "failed") {
                list.push_back(payload);
            }
        }
        return list;
    }

    testing::TtsFixture fixture_;
};

TEST_F(TtsHfDownload, IdsWithoutASlashStartNothing) {
    for (const std::string id : {"x", ""}) {
        const auto started = download_tts_hf_model(fixture_.services(), id);
        ASSERT_FALSE(started) << id;
        EXPECT_EQ(started.error(), "Invalid HF repo id '" + id + "'");
    }
    // An absence is being checked, so a download started by mistake gets time to send an event or
    // a request first.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fixture_.events().events().empty());
    EXPECT_TRUE(fixture_.hub.requests().empty());
}

TEST_F(TtsHfDownload, EventsComeInPairsAndTheRepositoryLandsUnderItsSafeName) {
    const std::string repo = "acct/voice@2";
    fixture_.serve_repo(repo, {{"config.json", "{}"}, {"model.bin", "weights"}});
    // Success here means only that the download was started; its outcome arrives as events.
    ASSERT_TRUE(download_tts_hf_model(fixture_.services(), repo));
    const auto done = [&] {
        for (const auto& payload : fixture_.events().payloads("tts-hf-download-progress")) {
            // A failure ends the wait too, so a broken download is reported by the checks below
            // without using up the whole time limit.
            if (payload["stage"] == "complete" || payload["stage"] == "failed") {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // The events are copied only after the background work is over, so the list no longer grows
    // during the checks.
    wait_until_unregistered(repo);

    const auto events = fixture_.events().events();
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.size() % 2, 0u);
    // Each step is announced twice in a row, first as a general artifact event and then as a
    // speech event. The pair carries the same progress under different keys: artifact_id and phase
    // in the first are repo_id and stage in the second.
    for (std::size_t i = 0; i < events.size(); i += 2) {
        const auto& artifact = events[i].payload;
        const auto& tts = events[i + 1].payload;
        ASSERT_EQ(events[i].name, "artifact-download-progress");
        ASSERT_EQ(events[i + 1].name, "tts-hf-download-progress");
        EXPECT_EQ(artifact["domain"], "tts");
        EXPECT_EQ(artifact["artifact_id"], repo);
        EXPECT_EQ(tts["repo_id"], repo);
        EXPECT_EQ(tts["stage"], artifact["phase"]);
        EXPECT_EQ(tts["file"], artifact["file"]);
        EXPECT_EQ(tts["downloaded_bytes"], artifact["downloaded_bytes"]);
        EXPECT_EQ(tts["total_bytes"], artifact["total_bytes"]);
    }
    EXPECT_EQ(events.back().payload["stage"], "complete");
    // Both the slash and the at sign become underscores, so "acct/voice@2" is stored as
    // "acct_voice_2".
    EXPECT_EQ(testing::read_text(fixture_.hf_store() / "acct_voice_2" / "model.bin"), "weights");
    EXPECT_FALSE(fs::exists(fixture_.hf_store() / ".staging-acct_voice_2"));
    // Exactly one entry in the store shows that nothing else was left beside the finished folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(fixture_.hf_store()), fs::directory_iterator()),
              1);
}

TEST_F(TtsHfDownload, CancellingAStalledFileThroughTheCommandsFailsTwice) {
    const std::string repo = "acct/voice";
    // The listing promises 100 bytes, but the server sends the 7 of "partial" and then stalls. The
    // file can never complete, so the cancellation always comes in the middle of it.
    fixture_.hub.on(
        "GET", "/api/models/acct/voice",
        test::ScriptedResponse{.body = R"({"siblings":[{"rfilename":"model.bin","size":100}]})"});
    fixture_.hub.on("GET", "/acct/voice/resolve/main/model.bin",
                    test::ScriptedResponse{.chunks = {"partial"}, .stall = true});
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(commands::model_platform::register_model_commands(dispatcher, fixture_.services()));

    const auto started = dispatcher.invoke("download_tts_hf_model", "main", {{"repoId", repo}});
    ASSERT_TRUE(started) << started.error();
    // The command answers null as soon as the download is started, without waiting for it.
    EXPECT_TRUE(started->is_null());
    // The first request is the listing and the second the file, so after two the download has
    // reached the stalled file.
    ASSERT_TRUE(fixture_.hub.wait_for_requests(2, 5s));
    std::this_thread::sleep_for(100ms);  // the body has begun
    const auto cancelled = dispatcher.invoke("cancel_artifact_download", "main",
                                             {{"domain", "tts"}, {"artifactId", repo}});
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_TRUE(cancelled->is_null());
    // Cancelling yields two failed events on the speech channel, so waiting for the first alone
    // could miss the second.
    for (int i = 0; i < 500 && failures().size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 2u);
    for (const auto& payload : failed) {
        EXPECT_EQ(payload["error"], "Download cancelled.");
        EXPECT_EQ(payload["repo_id"], repo);
        // A failure belongs to the download as a whole, so it names no file and no byte count.
        EXPECT_TRUE(payload["file"].is_null());
        EXPECT_TRUE(payload["downloaded_bytes"].is_null());
    }
    // The first case below expects the download to be unknown, which holds only once its
    // registration is gone.
    wait_until_unregistered(repo);

    const struct {
        nlohmann::json arguments;
        std::string error;
    } unknown[] = {
        {{{"domain", "tts"}, {"artifactId", repo}}, "No active tts download for 'acct/voice'."},
        {{{"domain", " "}, {"artifactId", repo}}, "Download domain and artifact id are required."},
    };
    // A finished download is answered like one that never ran, and a domain of blanks counts as
    // absent.
    for (const auto& c : unknown) {
        const auto answer = dispatcher.invoke("cancel_artifact_download", "main", c.arguments);
        ASSERT_FALSE(answer) << c.arguments;
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST(TtsDownloadApiResponse, WritesStatusThenPath) {
    // Comparing the dumped text fixes the key order as well; sorted keys would put path before
    // status. Without a path the key stays and holds null.
    EXPECT_EQ(tts_download_status_json({.status = "ok", .path = "/data/hf/acct_voice"}).dump(),
              R"({"status":"ok","path":"/data/hf/acct_voice"})");
    EXPECT_EQ(tts_download_status_json({.status = "ok"}).dump(), R"({"status":"ok","path":null})");
}

}  // namespace
}  // namespace wim_dax::models
