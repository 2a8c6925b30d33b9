// Starts of the running program that the person did not ask for with a dictation: a plain start
// leaves the microphone closed until a dictation opens it, and a start by the login entry shows
// no window, so the application in front keeps the focus and the first hold's text.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "login_entry.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// The capture streams of the process `pid` on the test's sound server.
std::size_t capture_streams_of(const test::PulseDaemon& pulse, pid_t pid) {
    const auto listed = pulse.pactl({"list", "source-outputs"});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    const std::string owner = "application.process.id = \"" + std::to_string(pid) + "\"";
    std::size_t streams = 0;
    for (auto at = listed.output.find(owner); at != std::string::npos;
         at = listed.output.find(owner, at + 1))
        ++streams;
    return streams;
}

using StartOpensNoMicrophone = test::DictationDesktopTest;

TEST_F(StartOpensNoMicrophone, UntilADictationOpensIt) {
    launch_app({});
    ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", test::kLogWait)) << app_->output();
    EXPECT_EQ(capture_streams_of(*pulse_, app_->pid()), 0u) << app_->output();

    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    EXPECT_EQ(capture_streams_of(*pulse_, app_->pid()), 1u) << app_->output();
    // The first dictation after the start, its stream opened just now, keeps every word.
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().transcription_text, test::kGoForwardText) << app_->output();
}

TEST_F(StartOpensNoMicrophone, ExceptWhenItIsAlwaysOn) {
    launch_app([](nlohmann::json& s) { s["always_on_microphone"] = true; });
    ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", test::kLogWait)) << app_->output();
    EXPECT_TRUE(test::eventually([&] { return capture_streams_of(*pulse_, app_->pid()) == 1; }))
        << app_->output();
}

class LoginStart : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        with_tray_host_ = false;
        DictationDesktopTest::SetUp();
    }
};

// Openbox without a tray, as GNOME comes: the window stays hidden, the notice says how to open
// it, and a hold a second after the start lands in the entry in front. The start also writes
// the login entry anew over the one an older version left, which started the program plainly.
TEST_F(LoginStart, TakesNoFocusOnOpenboxWithoutATray) {
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        test::offline_dictation(s);
        s["clipboard_handling"] = "copy_to_clipboard";
        s["autostart_enabled"] = true;
    });
    const auto command = test::login_entry_command(home_.config_dir(), binary_);
    ASSERT_FALSE(command.empty());
    const auto entry_file = home_.config_dir() / "autostart" / "com.tavrolin.wimdax.desktop";
    const std::string written = test::read_file(entry_file);
    test::write_file(entry_file, "[Desktop Entry]\nType=Application\nName=Wim Dax\nExec=\"" +
                                     binary_ + "\"\nX-GNOME-Autostart-enabled=true\n");
    app_ = std::make_unique<test::BackgroundProcess>(command);
    std::this_thread::sleep_for(1s);  // the person, a second after the start
    // A hold before the program has its shortcuts reaches the entry instead.
    ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", test::kLogWait)) << app_->output();
    // Said once the window is decided on, after the login entry was brought in line.
    EXPECT_TRUE(app_->wait_for_output("Wim Dax is running in the background: ", test::kLogWait))
        << app_->output();
    EXPECT_EQ(test::read_file(entry_file), written);

    press_chord();
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    let_go(test::LetGo::SpaceFirst, 120ms);
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(entry.changed(30s)) << entry.output() << app_->output();
    const unsigned long main_window = keyboard_->find_client_window("Wim Dax");
    EXPECT_TRUE(main_window == 0 || !keyboard_->viewable(main_window)) << "a window came up";
    EXPECT_EQ(entry.close(), test::kGoForwardText) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
