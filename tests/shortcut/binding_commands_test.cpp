#include "shortcut/binding_commands.h"

#include <gtest/gtest.h>

#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::ShortcutState;
using settings::KeyboardImplementation;
using test::Call;

class BindingCommands : public ::testing::Test {
protected:
    BindingCommands() {
        fixture_.change_settings([](settings::AppSettings& s) {
            settings::field::keyboard_implementation(s) = KeyboardImplementation::Shell;
        });
        fixture_.register_application_state();
        for (const std::string id : {"transcribe", "toggle_command_menu"}) {
            EXPECT_TRUE(resume_binding(fixture_.app(), id));
        }
    }

    std::string stored_binding(const std::string& id) {
        return settings::field::bindings(fixture_.settings()).at(id).current_binding;
    }

    // Whether pressing `text` on the shell service reaches the dispatch for `id`.
    bool fires(std::string_view text, const std::string& id) {
        fixture_.calls().clear();
        fixture_.shell().fire(text, ShortcutState::Pressed);
        const auto calls = fixture_.calls().calls();
        return calls.size() == 1 && calls[0].binding_id == id;
    }

    test::ShortcutApp fixture_;
};

TEST_F(BindingCommands, AChangeMovesTheRegistrationAndStoresTheBinding) {
    const auto changed = change_binding(fixture_.app(), "transcribe", "ctrl+shift+d");
    ASSERT_TRUE(changed);
    ASSERT_TRUE(changed->success);
    EXPECT_EQ(changed->binding->current_binding, "ctrl+shift+d");
    EXPECT_EQ(changed->binding->default_binding, "ctrl+alt+space");
    EXPECT_EQ(stored_binding("transcribe"), "ctrl+shift+d");
    EXPECT_TRUE(fires("ctrl+shift+d", "transcribe"));
    EXPECT_FALSE(fixture_.shell_holds("ctrl+alt+space"));
    EXPECT_EQ(fixture_.events().payloads("settings-changed"), std::vector<nlohmann::json>{nullptr});
    EXPECT_EQ(
        binding_response_json(*changed).dump(),
        R"({"success":true,"binding":{"id":"transcribe","name":"Transcribe","description":"Converts your speech into text.","default_binding":"ctrl+alt+space","current_binding":"ctrl+shift+d"},"error":null})");
}

TEST_F(BindingCommands, RefusedTextsLeaveTheOldCombinationWorking) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"   ", "Binding cannot be empty"},
        {"fn+space",
         "The fn key is not supported by the desktop's global shortcuts; use the tolva-keys "
         "keyboard back end for shortcuts with fn"},
        {"ctrl+xyz", "Failed to parse shortcut 'ctrl+xyz': 'xyz' is not the name of a key"},
    };
    for (const auto& [text, error] : cases) {
        const auto changed = change_binding(fixture_.app(), "transcribe", text);
        ASSERT_FALSE(changed) << text;
        EXPECT_EQ(changed.error(), error);
        EXPECT_TRUE(fires("ctrl+alt+space", "transcribe")) << "after '" << text << "'";
        EXPECT_EQ(stored_binding("transcribe"), "ctrl+alt+space");
    }
    EXPECT_EQ(fixture_.events().count("settings-changed"), 0u);
}

TEST_F(BindingCommands, AFailedRegistrationPutsTheOldCombinationBack) {
    wim_dax::test::LogCapture logs;
    const auto changed = change_binding(fixture_.app(), "toggle_command_menu", "ctrl+alt+space");
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->success);
    EXPECT_EQ(changed->binding, std::nullopt);
    EXPECT_EQ(changed->error,
              "Failed to register shortcut: Shortcut 'ctrl+alt+space' is already in use");
    EXPECT_EQ(logs.count(log::Level::Error,
                         "change_binding error: Failed to register shortcut: Shortcut "
                         "'ctrl+alt+space' is already in use"),
              1u);
    EXPECT_TRUE(fires("ctrl+alt+shift+k", "toggle_command_menu"));
    EXPECT_TRUE(fires("ctrl+alt+space", "transcribe"));
    EXPECT_EQ(stored_binding("toggle_command_menu"), "ctrl+alt+shift+k");
    EXPECT_EQ(
        binding_response_json(*changed).dump(),
        R"({"success":false,"binding":null,"error":"Failed to register shortcut: Shortcut 'ctrl+alt+space' is already in use"})");
}

TEST_F(BindingCommands, TheCancelBindingIsOnlyStoredUntilTheNextRecording) {
    const auto changed = change_binding(fixture_.app(), "cancel", "option+escape");
    ASSERT_TRUE(changed && changed->success);
    EXPECT_EQ(stored_binding("cancel"), "option+escape");
    EXPECT_FALSE(fixture_.shell_holds("option+escape"));

    fixture_.change_settings(
        [](settings::AppSettings& s) { settings::field::bindings(s).erase("cancel"); });
    const auto from_defaults = change_binding(fixture_.app(), "cancel", "ctrl+escape");
    ASSERT_TRUE(from_defaults && from_defaults->success);
    EXPECT_TRUE(fixture_.shell_holds("ctrl+escape")) << "a cancel binding taken from the defaults";
    EXPECT_EQ(stored_binding("cancel"), "ctrl+escape");
}

TEST_F(BindingCommands, UnknownIds) {
    const auto changed = change_binding(fixture_.app(), "nope", "ctrl+n");
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->success);
    EXPECT_EQ(changed->error, "Binding with id 'nope' not found in defaults");
    EXPECT_EQ(reset_binding(fixture_.app(), "nope").error(),
              "Shortcut binding 'nope' was not found");
    EXPECT_TRUE(suspend_binding(fixture_.app(), "nope"));
    EXPECT_TRUE(resume_binding(fixture_.app(), "nope"));

    fixture_.change_settings(
        [](settings::AppSettings& s) { settings::field::bindings(s).erase("speak_selection"); });
    const auto from_defaults = change_binding(fixture_.app(), "speak_selection", "ctrl+alt+s");
    ASSERT_TRUE(from_defaults && from_defaults->success);
    EXPECT_EQ(from_defaults->binding->name, "Speak Selection");
}

TEST_F(BindingCommands, ResetRegistersAndWritesEvenWhenNothingChanged) {
    ASSERT_TRUE(change_binding(fixture_.app(), "transcribe", "ctrl+alt+d"));
    fixture_.events().clear();
    const auto reset = reset_binding(fixture_.app(), "transcribe");
    ASSERT_TRUE(reset && reset->success);
    EXPECT_EQ(stored_binding("transcribe"), "ctrl+alt+space");
    const auto again = reset_binding(fixture_.app(), "transcribe");
    ASSERT_TRUE(again && again->success);
    EXPECT_TRUE(fires("ctrl+alt+space", "transcribe"));
    EXPECT_EQ(fixture_.events().count("settings-changed"), 2u);
}

TEST_F(BindingCommands, SuspendAndResumeLeaveTheSettingsAlone) {
    ASSERT_TRUE(suspend_binding(fixture_.app(), "transcribe"));
    EXPECT_FALSE(fixture_.shell_holds("ctrl+alt+space"));
    ASSERT_TRUE(resume_binding(fixture_.app(), "transcribe"));
    EXPECT_TRUE(fires("ctrl+alt+space", "transcribe"));
    EXPECT_EQ(fixture_.events().count("settings-changed"), 0u);

    // The page's order: suspend, then a change that fails, then the remembered text again.
    ASSERT_TRUE(suspend_binding(fixture_.app(), "transcribe"));
    ASSERT_FALSE(change_binding(fixture_.app(), "transcribe", "ctrl+alt+shift+k")->success);
    ASSERT_TRUE(change_binding(fixture_.app(), "transcribe", "ctrl+alt+space")->success);
    EXPECT_TRUE(fires("ctrl+alt+space", "transcribe"));
}

TEST(BindingCommandsTolvaKeys, ChangesAreCheckedAgainstTheInAppGrammar) {
    test::ShortcutApp fixture;
    fixture.register_application_state();
    EXPECT_EQ(get_keyboard_implementation(fixture.app()), "tolva_keys");
    EXPECT_EQ(resume_binding(fixture.app(), "transcribe").error(),
              "TolvaKeysState not initialized");
    fixture.app().tolva_keys.set(*TolvaKeysState::start(fixture.app()));
    ASSERT_TRUE(resume_binding(fixture.app(), "transcribe"));
    ASSERT_TRUE(resume_binding(fixture.app(), "toggle_command_menu"));

    EXPECT_EQ(change_binding(fixture.app(), "transcribe", "ctrl+xyz").error(),
              "Invalid shortcut for TolvaKeys: Unknown key: xyz");
    const auto taken = change_binding(fixture.app(), "transcribe", "ctrl+alt+shift+k");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->error,
              "Failed to register shortcut: Failed to register hotkey: Hotkey already registered: "
              "Ctrl+Opt+Shift+K (id: HotkeyId(1))");
    const auto changed = change_binding(fixture.app(), "transcribe", "rctrl+space");
    ASSERT_TRUE(changed && changed->success) << (changed ? *changed->error : changed.error());

    auto& desktop = fixture.desktop();
    EXPECT_TRUE(desktop.press_key(37)) << "control passes";
    EXPECT_TRUE(desktop.press_key(64)) << "alt passes";
    EXPECT_TRUE(desktop.press_key(65)) << "ctrl+alt+space is free again";
    desktop.release_key(65);
    desktop.release_key(64);
    desktop.release_key(37);
    desktop.press_key(105);
    EXPECT_FALSE(desktop.press_key(65));
    ASSERT_TRUE(fixture.calls().wait_for(1, 2s));
    EXPECT_EQ(fixture.calls().calls()[0], (Call{"input", "transcribe", "rctrl+space", true, true}));
}

}  // namespace
}  // namespace wim_dax::shortcut
