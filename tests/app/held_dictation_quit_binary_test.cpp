// A dictation of the running program whose entry the history refuses because the data folder's
// disk is full (a small tmpfs of the test's own), held in memory while the program is ended by
// SIGTERM: once the program has started again the dictation is in the history, exactly once,
// whether the disk had room again by the quit or was still full, when the program wrote it to
// a folder with room and said where.
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "dictation_fixture.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/small_tmpfs.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kRefused = "Failed to save transcription to history: ";
constexpr std::string_view kRetryRefused = "A dictation held for the history could not be saved";
constexpr std::string_view kKeptLine =
    "A dictation that could not be saved to history is kept in \"";

class HeldDictationSurvivesQuitBinary : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system for the data folder needs root";
        if (!home_.pulse->ready())
            GTEST_SKIP() << home_.pulse->failure();
        // The user's data home is on a disk of its own; the state and runtime folders are not.
        auto disk = test::SmallTmpfs::mount(home_.home.data_dir(), 8);
        if (!disk)
            GTEST_SKIP() << "tmpfs cannot be mounted here: " << disk.error();
        disk_.emplace(std::move(*disk));
    }

    void TearDown() override {
        if (app_ && !app_->wait(0ms)) {
            app_->send_signal(SIGTERM);
            EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
        }
        app_.reset();
        disk_.reset();
    }

    fs::path data_dir() const { return home_.data_dir(); }
    fs::path held_in(const fs::path& xdg_folder) const {
        return xdg_folder / "com.tavrolin.wimdax" / "held-dictations";
    }

    void start() {
        app_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{WIM_DAX_BINARY, "--headless"});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    }

    // Fills the disk, then a dictation by signal while the recorded voice plays, until the
    // history has refused its entry.
    void dictate_on_the_full_disk() {
        test::write_settings_store(data_dir(), test::offline_dictation);
        ASSERT_NO_FATAL_FAILURE(start());
        disk_->fill();
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait))
            << app_->output();
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the tail through the capture path
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output(kRefused, 60s)) << app_->output();
        EXPECT_TRUE(test::history_rows(data_dir() / "history.db").empty());
    }

    // SIGTERM, until the program has ended; its output.
    std::string quit() {
        app_->send_signal(SIGTERM);
        EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
        auto output = app_->output();
        app_.reset();
        return output;
    }

    void expect_the_dictation_stored_once() {
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
        EXPECT_TRUE(fs::is_regular_file(data_dir() / "recordings" / rows[0].file_name));
    }

    // Quits on the still full disk: the dictation is kept in `folder`, which the log names, and
    // the next start, with room again, stores it.
    void expect_kept_at_the_quit_in(const fs::path& folder) {
        const auto output = quit();
        const auto kept = test::folder_entries(folder);
        ASSERT_EQ(kept.size(), 1u) << output;
        EXPECT_NE(output.find(std::string(kKeptLine) + kept[0].string() +
                              "\"; the next start "
                              "saves it"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("could not be saved to history before quitting"), std::string::npos)
            << output;
        EXPECT_TRUE(test::history_rows(data_dir() / "history.db").empty());

        disk_->free();
        ASSERT_NO_FATAL_FAILURE(start());
        // Stored beside the start, not before it ends.
        EXPECT_TRUE(app_->wait_for_output(
            "Stored the held dictation \"" + kept[0].string() + "\" as history entry 1", 60s))
            << app_->output();
        expect_the_dictation_stored_once();
        EXPECT_TRUE(test::folder_entries(folder).empty());
        quit();
        ASSERT_NO_FATAL_FAILURE(start());
        expect_the_dictation_stored_once();
    }

    test::DictationHome home_;
    std::optional<test::SmallTmpfs> disk_;
    std::unique_ptr<test::BackgroundProcess> app_;
};

TEST_F(HeldDictationSurvivesQuitBinary, SpaceBackTwoSecondsBeforeTheQuitSavesItAtTheQuit) {
    ASSERT_NO_FATAL_FAILURE(dictate_on_the_full_disk());
    // The retry's third try fails about 7 s after the refusal; the next comes 8 s later.
    ASSERT_TRUE(app_->wait_for_output(kRetryRefused, 60s, 3)) << app_->output();
    disk_->free();
    std::this_thread::sleep_for(2s);
    const auto output = quit();
    const auto signalled = output.find("Received SIGTERM; quitting");
    const auto saved = output.find("Saved transcription to history (id=1)");
    ASSERT_NE(saved, std::string::npos) << output;
    EXPECT_GT(saved, signalled) << "saved by the last try at the quit\n" << output;
    EXPECT_TRUE(test::folder_entries(held_in(home_.home.state_dir())).empty());
    expect_the_dictation_stored_once();

    ASSERT_NO_FATAL_FAILURE(start());
    expect_the_dictation_stored_once();
}

TEST_F(HeldDictationSurvivesQuitBinary, ADiskStillFullAtTheQuitKeepsItInTheStateFolder) {
    ASSERT_NO_FATAL_FAILURE(dictate_on_the_full_disk());
    ASSERT_NO_FATAL_FAILURE(expect_kept_at_the_quit_in(held_in(home_.home.state_dir())));
}

// The state folder is on the full disk too, as in a home of one partition: the session's
// runtime folder, in memory, takes it.
TEST_F(HeldDictationSurvivesQuitBinary, AStateFolderOnTheFullDiskLeavesItToTheRuntimeFolder) {
    const auto state = home_.home.data_dir() / "state";
    home_.home.set_env("XDG_STATE_HOME", state.string());
    ASSERT_NO_FATAL_FAILURE(dictate_on_the_full_disk());
    ASSERT_NO_FATAL_FAILURE(expect_kept_at_the_quit_in(held_in(home_.home.runtime_dir())));
    EXPECT_TRUE(test::folder_entries(held_in(state)).empty());
}

}  // namespace
}  // namespace wim_dax::app
