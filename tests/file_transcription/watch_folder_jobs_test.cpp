// Jobs of queued watch-folder files: the stability wait, the two permits, the outputs beside
// the source, deleting the source, and the failures each job reports.
#include <gtest/gtest.h>

#include "file_transcription/watch_folder_fixture.h"
#include "file_transcription/watch_folder_job.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using settings::WatchFolderOutputFormat;

// Jobs queued directly, no supervisor.
struct Jobs {
    Jobs() { fs::create_directories(folder); }
    // A job held at the gate stays blocked inside `transcribe_file` until it opens, so the gate is
    // opened before the shutdown. This also covers a test that leaves early on a failed assertion.
    ~Jobs() {
        if (host->gate) {
            host->gate->open();
        }
        manager->shutdown();
    }

    // Writes straight into the folder with no staging step, since no supervisor is watching it and
    // a job begins only through `queue_file`.
    fs::path file(const std::string& name, std::string_view bytes = "media") {
        test::write_file(folder / name, bytes);
        return folder / name;
    }

    test::TempHome home;
    fs::path folder = home.root() / "watched";
    std::shared_ptr<FakeWatchHost> host = std::make_shared<FakeWatchHost>();
    std::shared_ptr<WatchFolderManager> manager = std::make_shared<WatchFolderManager>(host);
};

TEST(WatchFolderJobs, ASlowlyWrittenFileGivesOneJobThatWaitsUntilItIsStill) {
    Jobs j;
    const auto config = folder_config("f", j.folder);
    const fs::path source = j.folder / "slow.mp3";
    Clock::time_point last_write;
    std::size_t queued = 0;
    // Ten writes about a second apart, each closed before the file is offered again. The gaps are
    // shorter than the stillness a job waits for, so the first job stays pending throughout and
    // the other nine calls return false.
    for (int second = 0; second < 10; ++second) {
        std::ofstream(source, std::ios::app) << "more audio bytes";
        last_write = Clock::now();
        queued += j.manager->queue_file(config, source) ? 1 : 0;
        std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(j.host->wait_for("completed", 1, 20s));
    EXPECT_EQ(queued, 1u) << "events while it is pending queue nothing";
    ASSERT_EQ(j.host->transcribed().size(), 1u);
    EXPECT_GE(j.host->transcribed()[0].second - last_write, 1500ms);
    // The job reports its start near second 0 and the last write falls near second 9, a difference
    // of about -9 s. A start reported only after the file was still would give a positive one.
    EXPECT_LT(j.host->stages("started")[0].at - last_write, -8s) << "started at once";
    // The job lets go of the file just after it reports completion.
    bool queued_again = false;
    // Tries for up to 5 s, as 50 rounds of 100 ms, and stops at the first call that is accepted.
    for (int i = 0; i < 50 && !(queued_again = j.manager->queue_file(config, source)); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(queued_again) << "queued again once its job ended";
}

TEST(WatchFolderJobs, TwoPermitsAndTheThirdFileWaits) {
    Jobs j;
    // Set before anything is queued, so no job can pass through the transcription unheld.
    j.host->gate = std::make_shared<stt::testing::Gate>();
    const auto config = folder_config("f", j.folder);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        EXPECT_TRUE(j.manager->queue_file(config, j.file(name)));
    }
    ASSERT_TRUE(j.host->wait_for("started", 2));
    // A job reports its start before it waits for stillness, so a third job with a permit would
    // have shown up well within this time.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(j.host->stages("started").size(), 2u);
    j.host->gate->open();
    ASSERT_TRUE(j.host->wait_for("completed", 3, 20s));
    const auto started = j.host->stages("started");
    const auto completed = j.host->stages("completed");
    ASSERT_EQ(started.size(), 3u);
    // The host stamps events under one lock with a steady clock, so the times can be compared
    // across jobs.
    EXPECT_GE(started[2].at, completed[0].at) << "the third started after one ended";
}

TEST(WatchFolderJobs, FailuresAreReportedWithTheirTexts) {
    Jobs j;
    const auto config = folder_config("f", j.folder);
    test::LogCapture logs;

    const fs::path vanishing = j.file("vanishing.wav");
    ASSERT_TRUE(j.manager->queue_file(config, vanishing));
    ASSERT_TRUE(j.host->wait_for("started", 1));
    // The start has been reported but the job is still waiting for the file to be still, so its
    // next look at the file finds nothing. The system's own wording follows the path, hence the
    // comparison by prefix.
    fs::remove(vanishing);
    ASSERT_TRUE(j.host->wait_for("failed", 1));
    const auto failed = j.host->stages("failed")[0].message.value_or("");
    EXPECT_TRUE(failed.starts_with("failed to inspect '" + vanishing.string() + "': No such file"))
        << failed;

    j.host->answer = std::unexpected(std::string("Failed to transcribe file: engine broke"));
    const fs::path broken = j.file("broken.wav");
    ASSERT_TRUE(j.manager->queue_file(config, broken));
    // The counts run over the whole test: this second failure includes the vanished file, and
    // index 1 below is the broken one.
    ASSERT_TRUE(j.host->wait_for("failed", 2));
    EXPECT_EQ(j.host->stages("failed")[1].message, "Failed to transcribe file: engine broke");
    EXPECT_EQ(logs.count(log::Level::Warn, "watch-folders: '" + broken.string() +
                                               "' failed: Failed to transcribe file: engine broke"),
              1u);
    EXPECT_FALSE(fs::exists(j.folder / "broken.txt"));

    // The scripted answer is still the engine failure, so getting this text instead shows that the
    // state check comes ahead of the transcription's result.
    j.host->managed_state = std::unexpected(std::string("CorrectionStore not available"));
    ASSERT_TRUE(j.manager->queue_file(config, j.file("early.wav")));
    ASSERT_TRUE(j.host->wait_for("failed", 3));
    EXPECT_EQ(j.host->stages("failed")[2].message, "CorrectionStore not available");
}

TEST(WatchFolderJobs, AFileThatKeepsGrowingIsGivenUpAfterThirtySeconds) {
    Jobs j;
    const fs::path source = j.file("live.m4a");
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        // Appends every 400 ms, too often for the file ever to count as still.
        while (writing) {
            std::ofstream(source, std::ios::app) << "x";
            std::this_thread::sleep_for(400ms);
        }
    });
    ASSERT_TRUE(j.manager->queue_file(folder_config("f", j.folder), source));
    // Waits 10 s beyond the limit of 30. The outcome is kept and asserted after the join, because
    // leaving the test with the thread still joinable would end the whole process.
    const bool failed = j.host->wait_for("failed", 1, 40s);
    writing = false;
    writer.join();
    ASSERT_TRUE(failed);
    EXPECT_EQ(j.host->stages("failed")[0].message, "file did not become stable within 30 seconds");
}

TEST(WatchFolderJobs, SubtitlesReplaceAnEarlierFileBesideTheSource) {
    Jobs j;
    // Longer than the new subtitles, so writing over it without truncating would leave a tail and
    // fail the comparison.
    test::write_file(j.folder / "lecture.srt", "an older and much longer subtitle file");
    ASSERT_TRUE(j.manager->queue_file(folder_config("f", j.folder, WatchFolderOutputFormat::Srt),
                                      j.file("lecture.mov")));
    ASSERT_TRUE(j.host->wait_for("completed", 1));
    // The host's segment runs from 0 to 1200 ms, which gives 00:00:01,200 here and 00:00:01.200 in
    // the VTT file below.
    EXPECT_EQ(test::read_file(j.folder / "lecture.srt"),
              "1\n00:00:00,000 --> 00:00:01,200\ntranscribed words\n\n");
    EXPECT_EQ(j.host->stages("completed")[0].message, (j.folder / "lecture.srt").string());
    // Only the last extension is replaced: `recording.final.m4a` becomes `recording.final.vtt`,
    // not `recording.vtt`.
    ASSERT_TRUE(j.manager->queue_file(folder_config("f", j.folder, WatchFolderOutputFormat::Vtt),
                                      j.file("recording.final.m4a")));
    ASSERT_TRUE(j.host->wait_for("completed", 2));
    EXPECT_EQ(test::read_file(j.folder / "recording.final.vtt"),
              "WEBVTT\n\n00:00:00.000 --> 00:00:01.200\ntranscribed words\n\n");
}

TEST(WatchFolderJobs, DeleteAfterKeepsASourceWhoseTranscriptIsEmpty) {
    Jobs j;
    test::LogCapture logs;
    auto config = folder_config("f", j.folder);
    config.delete_after = true;
    const fs::path heard = j.file("heard.wav");
    ASSERT_TRUE(j.manager->queue_file(config, heard));
    ASSERT_TRUE(j.host->wait_for("completed", 1));
    // Checked right after the event with no further wait, so the source must be deleted before
    // completion is reported.
    EXPECT_FALSE(fs::exists(heard));

    // A transcript of nothing but white space counts as empty. The job still completes, but the
    // source stays and a warning says why.
    j.host->answer = history::TranscriptionFileResult{.text = " \n"};
    const fs::path silent = j.file("silent.wav");
    ASSERT_TRUE(j.manager->queue_file(config, silent));
    ASSERT_TRUE(j.host->wait_for("completed", 2));
    EXPECT_TRUE(fs::exists(silent)) << "the recording is not lost";
    EXPECT_EQ(logs.count(log::Level::Warn, "watch-folders: kept '" + silent.string() +
                                               "' because its transcript is empty"),
              1u);
}

TEST(WatchFolderJobs, ShutdownClosesThePermitsForWaitingJobs) {
    Jobs j;
    test::LogCapture logs;
    j.host->gate = std::make_shared<stt::testing::Gate>();
    const auto config = folder_config("f", j.folder);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_TRUE(j.manager->queue_file(config, j.file(name)));
    }
    ASSERT_TRUE(j.host->wait_for("started", 2));
    // The gate is still closed, so two jobs hold the permits and the third is waiting for one.
    // Shutting down must wake that third job with an error; it logs the warning once and never
    // reports a start.
    j.manager->shutdown();
    ASSERT_TRUE(eventually([&] {
        return logs.count(log::Level::Warn, "watch-folders: processing semaphore closed: ") == 1;
    }));
    EXPECT_EQ(j.host->stages("started").size(), 2u);
}

}  // namespace
}  // namespace wim_dax::file_transcription
