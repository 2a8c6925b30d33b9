// A dictation through the running program: a signal starts the recording on a PulseAudio daemon
// of the test's own, a recorded voice plays into its microphone, a second signal stops it, and
// the words are recognised and stored in the history. Without a display nothing can be typed,
// so the entry keeps no pasted text.
#include <csignal>

#include <gtest/gtest.h>

#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The entries in and below `folder` (itself included) that anyone but their owner may use.
std::vector<std::string> group_or_other_access(const fs::path& folder) {
    std::vector<std::string> open;
    const auto check = [&](const fs::path& path) {
        const auto permissions = fs::symlink_status(path).permissions();
        if ((permissions & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
            open.push_back(fs::relative(path, folder.parent_path()).string());
        }
    };
    check(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        check(entry.path());
    }
    return open;
}

class DictationBinary : public testing::Test {
protected:
    void SetUp() override {
        if (!home_.pulse->ready())
            GTEST_SKIP() << home_.pulse->failure();
        test::write_settings_store(data_dir_, test::offline_dictation);
        app_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{WIM_DAX_BINARY, "--headless"});
    }

    // Once the recording has started: the voice, then the second signal, until it is saved.
    void speak_and_stop() {
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the tail of the voice through the capture path
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
            << app_->output();
    }

    test::DictationHome home_;
    const fs::path data_dir_ = home_.data_dir();
    std::unique_ptr<test::BackgroundProcess> app_;
};

TEST_F(DictationBinary, ASignalledDictationIsHeardAndStoredInTheHistory) {
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 20s)) << app_->output();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(speak_and_stop());
    EXPECT_TRUE(app_->wait_for_output(
        "Failed to paste transcription: There is no display to send keys to.", 5s))
        << app_->output();
    const auto rows = test::history_rows(data_dir_ / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
    EXPECT_EQ(rows[0].pasted_text, std::nullopt) << "nothing could be typed without a display";
    EXPECT_TRUE(fs::is_regular_file(data_dir_ / "recordings" / rows[0].file_name));

    app_->send_signal(SIGTERM);
    EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
    EXPECT_EQ(app_->output().find("Main window not found"), std::string::npos) << app_->output();
    // Transcripts, recordings and logs are for this user alone, in a folder made before the start.
    EXPECT_EQ(group_or_other_access(data_dir_), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(data_dir_ / "history.db"));
    EXPECT_FALSE(fs::is_empty(data_dir_ / "logs"));
}

// A user signal sent while the program is still starting (a desktop key pressed at once after
// login) starts the dictation once it is up, instead of ending the program.
TEST_F(DictationBinary, ASignalSentDuringTheStartStartsTheDictationOnceTheProgramIsUp) {
    ASSERT_TRUE(app_->wait_for_output("Initializing corrections database at", test::kLogWait))
        << app_->output();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait))
        << app_->output() << "\nexit status: " << app_->wait(0ms).value_or(0);
    ASSERT_NO_FATAL_FAILURE(speak_and_stop());
    EXPECT_EQ(test::history_rows(data_dir_ / "history.db").at(0).transcription_text,
              test::kGoForwardText);
    app_->send_signal(SIGTERM);
    EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
