/*
 * Tests the shell back end of shortcuts, which hands combinations to a global-shortcut service,
 * here the headless one. The first tests need no application: they check which texts validation
 * accepts and how a combination is parsed and written back. The others register bindings through
 * an application handle, fire combinations on the service and compare what reaches the recording
 * coordinator. Failures come back as texts and also go to the log, so some tests look at both.
 */
#include "shortcut/shell_backend.h"

#include <gtest/gtest.h>

#include "platform/keyboard/shortcut_text.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/settings_defaults.h"
#include "shortcut_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::ShortcutState;
using test::Call;

constexpr std::string_view kFnText =
    "The fn key is not supported by the desktop's global shortcuts; use the tolva-keys keyboard "
    "back end for shortcuts with fn";
constexpr std::string_view kMainKeyText =
    "Shortcuts of the desktop's global-shortcut service need a main key (letter, number, F-key, "
    "etc.) in addition to modifiers";

settings::ShortcutBinding binding(std::string id, std::string text) {
    return {std::move(id), "", "", text, text};
}

TEST(ShellShortcut, ValidationRules) {
    platform::keyboard::HeadlessShortcutService service;
    // The errors show the order of the checks. 'fn+' gets the fn message although its second part
    // is empty, so fn is looked for before the text is parsed; 'option+' gets the parser's message
    // although it names no main key, so parsing comes before that check.
    const struct {
        std::string_view text;
        std::string_view error;  // empty: valid
    } cases[] = {
        {"", "Shortcut cannot be empty"},
        {"   ", "Shortcut cannot be empty"},
        {"fn+a", kFnText},
        {"Fn+A", kFnText},
        {"function+f1", kFnText},
        {"fn+", kFnText},
        {"option+shift", kMainKeyText},
        {"Command + Option", kMainKeyText},
        {"ctrl", kMainKeyText},
        {"option+", "Failed to parse shortcut 'option+': the combination has an empty part"},
        {"option++space",
         "Failed to parse shortcut 'option++space': the combination has an empty part"},
        {"ctrl+xyz", "Failed to parse shortcut 'ctrl+xyz': 'xyz' is not the name of a key"},
        {"a+b", "Failed to parse shortcut 'a+b': the combination names two keys, 'a' and 'b'"},
        {" option+space ", ""},
        {"Alt+Space", ""},
        {"super+shift+Page_Up", ""},
        {"ctrl+esc", ""},
        {"win+F12", ""},
    };
    for (const auto& [text, error] : cases) {
        const auto valid = validate_shell_shortcut(service, text);
        // error() may only be read when there is no value, so a valid text is compared as an empty
        // string.
        EXPECT_EQ(valid ? "" : valid.error(), error) << "'" << text << "'";
    }
    // The defaults have to pass too: a new default binding with fn or without a main key would
    // fail here.
    for (const auto& [id, stored] : settings::default_shortcut_bindings()) {
        EXPECT_TRUE(validate_shell_shortcut(service, stored.default_binding)) << id;
    }
}

TEST(ShellShortcut, CombinationsReadModifierWordsAndKeySymbolNames) {
    using namespace platform::keyboard;
    const auto alt_space = parse_shortcut_text("option+space");
    ASSERT_TRUE(alt_space);
    EXPECT_EQ(parse_shortcut_text("ALT + Space"), alt_space);
    EXPECT_EQ(alt_space->modifiers, kMod1Mask);
    EXPECT_EQ(shortcut_text(*alt_space), "Alt+Space");
    EXPECT_EQ(shortcut_text(*parse_shortcut_text("command+K")), "Super+K");
    EXPECT_EQ(parse_shortcut_text("meta+k"), parse_shortcut_text("win+K"));
    // The written order is fixed and doesn't follow the input: option, command, shift, ctrl comes
    // back as Ctrl, Alt, Shift, Super.
    EXPECT_EQ(shortcut_text(*parse_shortcut_text("option+command+shift+ctrl+escape")),
              "Ctrl+Alt+Shift+Super+Escape");
    // X has two names for the page-up key symbol, Prior and Page_Up, and the text is written with
    // the first.
    EXPECT_EQ(shortcut_text(*parse_shortcut_text("ctrl+pageup")), "Ctrl+Prior");
}

class ShellShortcutTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no registration carries over. The
    // recording coordinator has to be in place before a combination is fired, or the call log
    // would stay empty.
    ShellShortcutTest() {
        fixture_.change_settings([](settings::AppSettings& s) {
            settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
        });
        fixture_.register_application_state();
    }

    test::ShortcutApp fixture_;
};

TEST_F(ShellShortcutTest, OneCombinationForOneBinding) {
    ASSERT_TRUE(
        register_shell_shortcut(fixture_.app(), binding("toggle_command_menu", "command+k")));
    const auto second =
        register_shell_shortcut(fixture_.app(), binding("speak_selection", "command+k"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Shortcut 'command+k' is already in use");
    // Combinations are compared by their keys, not by their text: 'Super+K' collides with
    // 'command+k', while the error quotes the text of the refused binding.
    const auto same_keys =
        register_shell_shortcut(fixture_.app(), binding("stop_speaking", "Super+K"));
    EXPECT_EQ(same_keys.error(), "Shortcut 'Super+K' is already in use");
}

TEST_F(ShellShortcutTest, PressAndReleaseReachTheDispatchWithTheServicesText) {
    ASSERT_TRUE(register_shell_shortcut(fixture_.app(), binding("transcribe", "option+space")));
    fixture_.shell().fire("alt+space", ShortcutState::Pressed);
    fixture_.shell().fire("alt+space", ShortcutState::Released);
    // Both calls carry 'Alt+Space', the service's own spelling, and not the stored 'option+space'.
    // They differ just in is_pressed; the last field is push_to_talk.
    EXPECT_EQ(fixture_.calls().calls(),
              (std::vector<Call>{{"input", "transcribe", "Alt+Space", true, true},
                                 {"input", "transcribe", "Alt+Space", false, true}}));
    ASSERT_TRUE(unregister_shell_shortcut(fixture_.app(), binding("transcribe", "option+space")));
    EXPECT_FALSE(fixture_.shell().fire("alt+space", ShortcutState::Pressed));
}

TEST_F(ShellShortcutTest, FailuresAreReturnedAndLogged) {
    wim_dax::test::LogCapture logs;
    const auto refused = register_shell_shortcut(fixture_.app(), binding("transcribe", "fn+space"));
    EXPECT_EQ(refused.error(), kFnText);
    EXPECT_EQ(logs.count(log::Level::Warn, "fn+space"), 1u);
    // Removal parses the text as well. Its failure is logged as an error, whereas the refused
    // registration above is a warning.
    const auto removed =
        unregister_shell_shortcut(fixture_.app(), binding("transcribe", "ctrl+xyz"));
    EXPECT_EQ(removed.error(),
              "Failed to parse shortcut 'ctrl+xyz' for unregistration: 'xyz' is not the name of a "
              "key");
    EXPECT_EQ(logs.count(log::Level::Error, "for unregistration"), 1u);
}

TEST(ShellShortcut, WithoutAnX11DesktopTheServiceRefuses) {
    test::ShortcutApp fixture(
        {.shell_refusal = "Global shortcuts need an X11 desktop: no X display is set"});
    const auto registered =
        register_shell_shortcut(fixture.app(), binding("transcribe", "option+space"));
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(),
              "Couldn't register shortcut 'option+space': Global shortcuts need an X11 desktop: no "
              "X display is set");
    // A recording's cancel key is not even tried there, so it logs no error each time.
    wim_dax::test::LogCapture logs;
    register_shell_cancel_shortcut(fixture.app());
    unregister_shell_cancel_shortcut(fixture.app());
    EXPECT_EQ(logs.count(log::Level::Error, ""), 0u);
    EXPECT_TRUE(fixture.shell().registered().empty());
}

TEST_F(ShellShortcutTest, CancelJobsRegisterAndRemoveTheStoredCancelBinding) {
    // Moves the cancel key away from plain escape, so the checks below show that the stored
    // current_binding is used.
    fixture_.change_settings([](settings::AppSettings& s) {
        settings::field::bindings(s)["cancel"].current_binding = "ctrl+escape";
    });
    register_shell_cancel_shortcut(fixture_.app());
    EXPECT_TRUE(fixture_.shell_holds("ctrl+escape"));
    EXPECT_FALSE(fixture_.shell_holds("escape"));
    unregister_shell_cancel_shortcut(fixture_.app());
    EXPECT_TRUE(fixture_.shell().registered().empty());

    wim_dax::test::LogCapture logs;
    // Another id takes the combination first, so the cancel job has to fail; the test finds that
    // failure in the log.
    ASSERT_TRUE(register_shell_shortcut(fixture_.app(), binding("x", "ctrl+escape")));
    register_shell_cancel_shortcut(fixture_.app());
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Failed to register cancel shortcut: Shortcut 'ctrl+escape' is already in "
                         "use"),
              1u);
}

}  // namespace
}  // namespace wim_dax::shortcut
