#include "shortcut/tolva_keys_recording.h"

#include <thread>

#include <gtest/gtest.h>

#include "settings/field/keyboard_implementation.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/x11_keycodes.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using tolva_keys::Key;
using tolva_keys::KeyboardEvent;
using M = tolva_keys::Modifiers;

using namespace wim_dax::test::keycodes;

TEST(ShortcutRecording, PayloadsNameTheKeysAndAHotkeyText) {
    const struct {
        KeyboardEvent event;
        std::string_view json;
    } cases[] = {
        {{M(M::CMD_LEFT), M(M::CMD_LEFT), std::nullopt, true},
         R"({"modifiers":[],"key":null,"is_key_down":true,"hotkey_string":"command_left"})"},
        {{std::nullopt, M(M::SHIFT), Key::A, true},
         R"({"modifiers":["shift"],"key":"A","is_key_down":true,"hotkey_string":"shift+A"})"},
        {{M(M::CTRL_RIGHT), M(M::CTRL), std::nullopt, true},
         R"({"modifiers":["ctrl"],"key":null,"is_key_down":true,"hotkey_string":"ctrl"})"},
        {{M(M::FN), M(M::FN), std::nullopt, true},
         R"({"modifiers":["fn"],"key":null,"is_key_down":true,"hotkey_string":"fn"})"},
        {{std::nullopt, M(M::CMD_LEFT | M::SHIFT_LEFT), Key::Space, true},
         R"({"modifiers":[],"key":"Space","is_key_down":true,"hotkey_string":"shift_left+command_left+Space"})"},
        {{std::nullopt, M(M::OPT_RIGHT | M::CTRL | M::CMD), Key::F5, false},
         R"({"modifiers":["ctrl","command"],"key":"F5","is_key_down":false,"hotkey_string":"ctrl+option_right+command+F5"})"},
        {{M(M::SHIFT_LEFT), M(0), std::nullopt, false},
         R"({"modifiers":[],"key":null,"is_key_down":false,"hotkey_string":""})"},
        {{std::nullopt, M(0), Key::Escape, true},
         R"({"modifiers":[],"key":"Escape","is_key_down":true,"hotkey_string":"Escape"})"},
    };
    for (const auto& [event, json] : cases) {
        const auto payload = tolva_keys_event_payload(event);
        EXPECT_EQ(payload.dump(), json);
        EXPECT_TRUE(tolva_keys::Hotkey::parse(payload["hotkey_string"].get<std::string>()) ||
                    payload["hotkey_string"] == "")
            << "a candidate the back end can register: " << payload["hotkey_string"];
    }
}

class ShortcutRecordingTest : public ::testing::Test {
protected:
    ShortcutRecordingTest() {
        fixture_.register_application_state();
        fixture_.app().tolva_keys.set(*TolvaKeysState::start(fixture_.app()));
    }

    std::vector<std::string> hotkey_strings(std::size_t count) {
        EXPECT_TRUE(fixture_.window_events().wait_for(count, 2s));
        std::vector<std::string> texts;
        for (const auto& event : fixture_.window_events().events()) {
            EXPECT_EQ(event.window, "main");
            EXPECT_EQ(event.name, "tolva-keys-event");
            texts.push_back(event.payload["hotkey_string"].get<std::string>());
        }
        return texts;
    }

    test::ShortcutApp fixture_;
};

TEST_F(ShortcutRecordingTest, EveryKeyEventGoesToTheWindowThatStartedIt) {
    ASSERT_TRUE(start_tolva_keys_recording(fixture_.app(), "main", "transcribe"));
    auto& desktop = fixture_.desktop();
    desktop.press_key(kSuperLeft);
    desktop.release_key(kSuperLeft);
    desktop.press_key(kShiftLeft);
    desktop.press_key(kShiftRight);
    desktop.press_key(kA);
    desktop.release_key(kA);
    desktop.release_key(kShiftRight);
    desktop.release_key(kShiftLeft);
    desktop.press_key(kCtrlLeft);
    desktop.press_key(kCtrlRight);
    EXPECT_EQ(hotkey_strings(10),
              (std::vector<std::string>{"command_left", "", "shift_left", "shift", "shift+A",
                                        "shift+A", "shift_left", "", "ctrl_left", "ctrl"}));
    const auto last_release = fixture_.window_events().events()[7].payload;
    EXPECT_EQ(last_release.dump(),
              R"({"modifiers":[],"key":null,"is_key_down":false,"hotkey_string":""})");
    EXPECT_TRUE(desktop.press_key(kA)) << "the recording listener swallows nothing";
}

TEST_F(ShortcutRecordingTest, RegisteredShortcutsKeepWorkingWhileRecording) {
    ASSERT_TRUE(fixture_.app().tolva_keys.get()->register_shortcut(
        {"speak_selection", "", "", "ctrl+a", "ctrl+a"}));
    ASSERT_TRUE(start_tolva_keys_recording(fixture_.app(), "main", "transcribe"));
    fixture_.desktop().press_key(kCtrlLeft);
    EXPECT_FALSE(fixture_.desktop().press_key(kA));
    EXPECT_TRUE(fixture_.calls().wait_for(1, 2s));
    EXPECT_EQ(hotkey_strings(2), (std::vector<std::string>{"ctrl_left", "ctrl_left+A"}));
}

TEST_F(ShortcutRecordingTest, StartAndStopRefuseWhatTheyCannotDo) {
    ASSERT_TRUE(stop_tolva_keys_recording(fixture_.app())) << "stopping while off is fine";
    ASSERT_TRUE(start_tolva_keys_recording(fixture_.app(), "main", "transcribe"));
    EXPECT_EQ(start_tolva_keys_recording(fixture_.app(), "main", "cancel").error(),
              "Already recording");
    fixture_.desktop().press_key(kA);
    EXPECT_EQ(hotkey_strings(1), std::vector<std::string>{"A"}) << "the first recording goes on";
    ASSERT_TRUE(stop_tolva_keys_recording(fixture_.app()));
    EXPECT_FALSE(fixture_.app().tolva_keys.get()->recording_active);
    EXPECT_EQ(fixture_.desktop().open_sources(), 1u) << "the recording listener is gone";

    fixture_.change_settings([](settings::AppSettings& s) {
        settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
    });
    EXPECT_EQ(start_tolva_keys_recording(fixture_.app(), "main", "transcribe").error(),
              "tolva-keys is not the active keyboard implementation");
    EXPECT_EQ(stop_tolva_keys_recording(fixture_.app()).error(),
              "tolva-keys is not the active keyboard implementation");
}

TEST_F(ShortcutRecordingTest, HidingTheWindowEndsTheRecording) {
    ASSERT_TRUE(start_tolva_keys_recording(fixture_.app(), "main", "transcribe"));
    end_tolva_keys_recording_for_window(fixture_.app(), "overlay");
    EXPECT_TRUE(fixture_.app().tolva_keys.get()->recording_active) << "another window";
    end_tolva_keys_recording_for_window(fixture_.app(), "main");
    EXPECT_FALSE(fixture_.app().tolva_keys.get()->recording_active);
    fixture_.desktop().press_key(kA);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fixture_.window_events().events().empty());
    EXPECT_EQ(fixture_.desktop().open_sources(), 1u);
    ASSERT_TRUE(start_tolva_keys_recording(fixture_.app(), "settings", "transcribe"))
        << "a new recording can start";
}

// Opens one source (the manager's) and refuses every later one.
class OneSourceBackend final : public platform::keyboard::KeyInputBackend {
public:
    bool global_input_possible() override { return true; }
    std::expected<std::unique_ptr<platform::keyboard::KeyInputSource>, std::string> open()
        override {
        if (opened_++ > 0) {
            return std::unexpected(std::string("Could not open the X display ':9'"));
        }
        return desktop_->open();
    }

private:
    std::shared_ptr<platform::keyboard::SyntheticKeyBackend> desktop_ =
        std::make_shared<platform::keyboard::SyntheticKeyBackend>();
    int opened_ = 0;
};

TEST(ShortcutRecording, NeedsAStartedBackEndAndAListener) {
    test::ShortcutApp fixture({.key_input = std::make_shared<OneSourceBackend>()});
    EXPECT_EQ(start_tolva_keys_recording(fixture.app(), "main", "transcribe").error(),
              "TolvaKeysState not initialized");
    EXPECT_EQ(stop_tolva_keys_recording(fixture.app()).error(), "TolvaKeysState not initialized");

    fixture.app().tolva_keys.set(*TolvaKeysState::start(fixture.app()));
    EXPECT_EQ(start_tolva_keys_recording(fixture.app(), "main", "transcribe").error(),
              "Failed to create keyboard listener: Failed to create event tap: Could not open the "
              "X display ':9'");
    EXPECT_FALSE(fixture.app().tolva_keys.get()->recording_active) << "a later start may try again";
}

}  // namespace
}  // namespace wim_dax::shortcut
