// The running wim_dax binary on a private PulseAudio daemon: a dictation's recording is on disk
// while it is made, so a kill leaves it for the next start, which stores it as an unfinished
// entry that the history page transcribes again; a quit during the recording finishes it; and a
// full disk reaches the main window while the entry waits in memory until there is room.
#include <unistd.h>

#include <csignal>
#include <thread>

#include "app/dictation_fixture.h"
#include "app/test_bridge/running_app_session.h"
#include "support/small_tmpfs.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr auto kGoForwardSeconds = 2.5;  // goforward.raw holds about 2.6 s

class DictationDurability : public test_bridge::PulseAppSession {
protected:
    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path unfinished_dir() const { return data_dir() / "recordings" / "unfinished"; }

    // Starts a recording by signal and plays the voice into the microphone.
    void record_go_forward() {
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->printed("Recording started in", 10s, 1)) << app_->output();
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the tail of the voice through the capture path
    }

    json entries(int id) {
        const json listed = invoke(id, "get_history_entries");
        EXPECT_EQ(listed["status"], "ok") << listed.dump();
        return listed["data"];
    }

    // What the history page's "Transcribe again" does with an entry's recording.
    std::string transcribe_again(const json& entry) {
        const json path = invoke(50, "get_audio_file_path", {{"fileName", entry["file_name"]}});
        EXPECT_EQ(path["status"], "ok") << path.dump();
        const json heard = invoke(51, "transcribe_file", {{"path", path["data"]}});
        EXPECT_EQ(heard["status"], "ok") << heard.dump() << app_->output();
        const std::string text = heard["data"].value("text", "");
        const json stored =
            invoke(52, "update_history_entry_transcription", {{"id", entry["id"]}, {"text", text}});
        EXPECT_EQ(stored["status"], "ok") << stored.dump();
        return text;
    }
};

TEST_F(DictationDurability, AKilledDictationIsAnUnfinishedEntryWithItsAudioAfterTheRestart) {
    test::write_settings_store(data_dir(), test::offline_dictation);
    start();
    record_go_forward();
    ASSERT_FALSE(fs::is_empty(unfinished_dir())) << "the recording is on disk while it is made";
    app_->send_signal(SIGKILL);
    ASSERT_EQ(app_->wait(10s), -1);

    start();
    ASSERT_TRUE(app_->printed("Stored 1 unfinished dictation(s) in the history", 1s, 1))
        << app_->output();
    const json listed = entries(1);
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    const json entry = listed[0];
    EXPECT_EQ(entry["transcription_status"], "unfinished");
    EXPECT_EQ(entry["transcription_text"], "");
    EXPECT_GE(entry["duration_ms"].get<int>(), 1500) << "the spoken part is kept";
    EXPECT_LE(entry["duration_ms"].get<int>(), static_cast<int>(kGoForwardSeconds * 1000) + 1500);
    EXPECT_TRUE(fs::is_empty(unfinished_dir()));
    EXPECT_EQ((fs::status(data_dir() / "recordings" / entry["file_name"].get<std::string>())
                   .permissions() &
               (fs::perms::group_all | fs::perms::others_all)),
              fs::perms::none);

    EXPECT_EQ(transcribe_again(entry), test::kGoForwardText);
    const json again = entries(2);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["transcription_status"], "complete");
    EXPECT_EQ(again[0]["transcription_text"], test::kGoForwardText);
}

TEST_F(DictationDurability, AQuitDuringTheRecordingStopsItAndStoresTheDictation) {
    test::write_settings_store(data_dir(), test::offline_dictation);
    start();
    record_go_forward();
    const auto asked = std::chrono::steady_clock::now();
    app_->send_signal(SIGTERM);
    ASSERT_EQ(app_->wait(60s), 0) << app_->output();
    // At most 5 s for the dictation; a hang guard against a quit that waited on the recording.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 30s);
    EXPECT_TRUE(app_->printed("Stopping the recording of binding", 0s, 1)) << app_->output();
    const std::string first_run = app_->output();

    // Stored before the end, or kept for the next start: never lost.
    start();
    const json listed = entries(1);
    ASSERT_EQ(listed.size(), 1u) << listed.dump() << app_->output();
    if (listed[0]["transcription_status"] == "unfinished") {
        EXPECT_EQ(transcribe_again(listed[0]), test::kGoForwardText);
    } else {
        EXPECT_EQ(listed[0]["transcription_text"], test::kGoForwardText);
        EXPECT_NE(first_run.find("Saved transcription to history (id=1)"), std::string::npos)
            << first_run;
    }
    EXPECT_TRUE(fs::is_empty(unfinished_dir()));
}

// A tmpfs of its own as the data folder, unmounted at the end; only root may mount it.
class FullDisk : public DictationDurability {
protected:
    void SetUp() override {
        PulseAppSession::SetUp();
        if (IsSkipped())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system for the data folder needs root";
        auto mounted = test::SmallTmpfs::mount(data_dir(), 8);
        if (!mounted)
            GTEST_SKIP() << "tmpfs cannot be mounted here: " << mounted.error();
        disk_.emplace(std::move(*mounted));
    }
    // The program goes before its disk.
    void TearDown() override {
        app_.reset();
        disk_.reset();
    }

    std::optional<test::SmallTmpfs> disk_;
};

TEST_F(FullDisk, TheWindowIsToldTheEntryWaitsInMemoryAndItIsStoredOnceSpaceReturns) {
    test::write_settings_store(data_dir(), test::offline_dictation);
    start();
    disk_->fill();
    record_go_forward();
    app_->send_signal(SIGUSR2);

    const auto failed = next_event("history-save-failed", 30s);
    ASSERT_TRUE(failed) << app_->output();
    EXPECT_NE(failed->get<std::string>().find("No space left on device"), std::string::npos)
        << failed->dump();
    // The text went on to the paste all the same (no display here to type it into).
    EXPECT_TRUE(
        app_->printed("Failed to paste transcription: There is no display to send keys to.", 5s, 1))
        << app_->output();
    EXPECT_EQ(test::history_rows(data_dir() / "history.db").size(), 0u);

    disk_->free();
    ASSERT_TRUE(app_->printed("Saved transcription to history (id=1)", 20s, 1)) << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
    EXPECT_TRUE(fs::is_regular_file(data_dir() / "recordings" / rows[0].file_name));
    EXPECT_TRUE(next_event("history-updated", 5s));
}

}  // namespace
}  // namespace wim_dax::app
