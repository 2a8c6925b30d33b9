#pragma once

// A desktop of the test's own for dictations of the running program: a private X server with
// openbox, a session bus (whose activation also starts the accessibility bus) with a tray host
// on it, and a PulseAudio daemon whose microphone hears what plays into its sink. The program
// starts hidden to the tray, so that the test's window keeps the focus, and recognises with
// pocketsphinx. The including target defines WIM_DAX_STATUS_NOTIFIER_WATCHER.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/microphone_playback.h"
#include "support/pulse_daemon.h"
#include "support/status_notifier_watcher.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::test {

// The program a test starts: another build that TIMED_WIM_DAX_BINARY names
// (scripts/bench-builtin.sh gives the optimised one, whose times and memory are the user's), or
// this build's.
inline std::string program_under_test() {
    const char* timed = std::getenv("TIMED_WIM_DAX_BINARY");
    return timed ? timed : WIM_DAX_BINARY;
}

// How a person lets go of Ctrl+Alt+Space: one side of the chord, then the other a moment later.
enum class LetGo { SpaceFirst, ModifiersFirst };

class DictationDesktopTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,wim_dax::overlay=debug");
        // No proxy from the developer's environment may sit between the app and a fake server.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            home_.unset_env(name);
        auto bus = start_session_bus(home_);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        // Without a tray a hidden start would show the main window.
        if (with_tray_host_) {
            auto tray_host = StatusNotifierWatcher::start();
            ASSERT_TRUE(tray_host) << tray_host.error();
            tray_host_ = std::move(*tray_host);
        }
        home_.unset_env("AT_SPI_BUS_ADDRESS");
        pulse_ = std::make_unique<PulseDaemon>(home_);
        if (!pulse_->ready())
            GTEST_SKIP() << pulse_->failure();
        auto openbox = start_openbox(home_, openbox_keys_);
        ASSERT_TRUE(openbox) << openbox.error();
        window_manager_ = std::move(*openbox);
    }

    void TearDown() override {
        keyboard_.reset();  // before its X server goes
        if (app_ && !app_->wait(std::chrono::milliseconds(0))) {
            app_->send_signal(SIGTERM);
            // A hang guard: the sanitised program checks its heap for leaks as it ends.
            EXPECT_EQ(app_->wait(std::chrono::seconds(120)), 0) << app_->output();
        }
        app_.reset();
        window_manager_.reset();
        pulse_.reset();
        tray_host_.reset();
        bus_.reset();
        XvfbTest::TearDown();
    }

    std::filesystem::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // Writes the settings of a hidden pocketsphinx start, changed by `change`, and starts the
    // program.
    void launch_app(const std::function<void(nlohmann::json&)>& change) {
        write_settings_store(data_dir(), [&](nlohmann::json& s) {
            hidden_pocketsphinx_dictation(s);
            // The clipboard is put back 150 ms after the paste keys; an entry that a loaded
            // machine lets read the paste later would get the old text. Keeping the pasted
            // text there makes the entry's read independent of its timing.
            s["clipboard_handling"] = "copy_to_clipboard";
            if (change)
                change(s);
        });
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{binary_});
    }

    // A dictation started and stopped by signal while the recorded voice plays, until it is
    // saved.
    void dictate() {
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output("Recording started in", std::chrono::seconds(60)))
            << app_->output();
        const auto played = play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the tail, captured
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)",
                                          std::chrono::seconds(60)))
            << app_->output();
    }

    // Holds Ctrl+Alt+Space by XTest while `wav` plays into the microphone, and lets go once
    // the capture path has taken the tail, as `order` and `gap` say: the moment the first key
    // was let go.
    std::chrono::steady_clock::time_point hold_shortcut_while_playing(
        const std::filesystem::path& wav, LetGo order = LetGo::SpaceFirst,
        std::chrono::milliseconds gap = std::chrono::milliseconds(0)) {
        const std::size_t started = ++held_dictations_;
        press_chord();
        EXPECT_TRUE(
            app_->wait_for_output("Recording started in", std::chrono::seconds(60), started))
            << app_->output();
        play(wav);
        return let_go(order, gap);
    }

    // Plays `wav` into the microphone, then waits for the capture path to take its tail.
    static void play(const std::filesystem::path& wav) {
        const auto played = run_process(microphone_playback(wav));
        EXPECT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the tail, captured
    }

    void press_chord() {
        ASSERT_NO_FATAL_FAILURE(open_keyboard());
        for (const unsigned key : {keycodes::kCtrlLeft, keycodes::kAltLeft, keycodes::kSpace})
            keyboard_->press(key);
    }

    // Presses `keys` one after the other and lets them go, the last first, as a hand does.
    void press_chord(const std::vector<unsigned>& keys) {
        ASSERT_NO_FATAL_FAILURE(open_keyboard());
        for (const unsigned key : keys) {
            keyboard_->press(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the hand
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            keyboard_->release(*key);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    void open_keyboard() {
        if (keyboard_)
            return;
        auto keyboard = XClient::open();
        ASSERT_TRUE(keyboard) << keyboard.error();
        keyboard_ = std::move(*keyboard);
    }

    std::chrono::steady_clock::time_point let_go(LetGo order, std::chrono::milliseconds gap) {
        const auto released = std::chrono::steady_clock::now();
        if (!keyboard_)
            return released;
        const auto release_modifiers = [&] {
            keyboard_->release(keycodes::kAltLeft);
            keyboard_->release(keycodes::kCtrlLeft);
        };
        if (order == LetGo::ModifiersFirst)
            release_modifiers();
        else
            keyboard_->release(keycodes::kSpace);
        if (gap.count() > 0)
            std::this_thread::sleep_for(gap);  // the person's hand, not a wait for the program
        if (order == LetGo::ModifiersFirst)
            keyboard_->release(keycodes::kSpace);
        else
            release_modifiers();
        return released;
    }

    // The timing goals hold in the optimised build.
    const bool optimised_ = std::getenv("TIMED_WIM_DAX_BINARY") != nullptr;
    // The program started.
    std::string binary_ = program_under_test();
    // A fixture that wants the desktop's own bindings sets it before SetUp.
    OpenboxKeys openbox_keys_ = OpenboxKeys::None;
    // A fixture of a desktop without a tray (GNOME's default) clears it before SetUp.
    bool with_tray_host_ = true;
    TempHome home_;
    std::unique_ptr<BackgroundProcess> bus_;
    std::unique_ptr<StatusNotifierWatcher> tray_host_;
    std::unique_ptr<PulseDaemon> pulse_;
    std::unique_ptr<BackgroundProcess> window_manager_;
    std::unique_ptr<BackgroundProcess> app_;
    std::unique_ptr<XClient> keyboard_;
    std::size_t held_dictations_ = 0;
};

}  // namespace wim_dax::test
