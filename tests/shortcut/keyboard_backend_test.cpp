#include "shortcut/keyboard_backend.h"

#include <gtest/gtest.h>

#include "platform/keyboard/key_input.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/post_process_enabled.h"
#include "shortcut/binding_commands.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::KeyGrab;
using platform::keyboard::kMod1Mask;
using platform::keyboard::kShiftMask;
using settings::KeyboardImplementation;

// The keys the eight default bindings hold back on X.
constexpr std::uint32_t kCtrlAlt = platform::keyboard::kControlMask | kMod1Mask;
const std::set<KeyGrab> kDefaultGrabs = {
    {65, kCtrlAlt},               // ctrl+alt+space
    {65, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+space
    {25, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+w
    {28, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+t
    {39, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+s
    {46, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+l
    {53, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+x
    {45, kCtrlAlt | kShiftMask},  // ctrl+alt+shift+k
};

settings::SettingsCopy with(KeyboardImplementation implementation,
                            const std::function<void(settings::AppSettings&)>& change = {}) {
    auto settings = test::refining_settings();
    settings::field::keyboard_implementation(*settings) = implementation;
    if (change) {
        change(*settings);
    }
    return settings;
}

std::vector<std::string> shell_texts(test::ShortcutApp& fixture) {
    std::vector<std::string> texts;
    for (const auto& combination : fixture.shell().registered()) {
        texts.push_back(fixture.shell().text(combination));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

const std::vector<std::string> kShellDefaults = {
    "Ctrl+Alt+Shift+K", "Ctrl+Alt+Shift+L", "Ctrl+Alt+Shift+S", "Ctrl+Alt+Shift+Space",
    "Ctrl+Alt+Shift+T", "Ctrl+Alt+Shift+W", "Ctrl+Alt+Shift+X", "Ctrl+Alt+Space"};

TEST(KeyboardBackend, StartUpWithTheInAppBackEndRegistersEightBindingsOnce) {
    test::ShortcutApp fixture;
    wim_dax::test::LogCapture logs;
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    ASSERT_TRUE(fixture.app().tolva_keys.present());
    EXPECT_EQ(fixture.desktop().grabs(), kDefaultGrabs);
    EXPECT_EQ(logs.count(log::Level::Info, "tolva-keys shortcuts initialized"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcuts initialized successfully"), 1u);
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    EXPECT_EQ(logs.count(log::Level::Debug, "Shortcuts already initialized"), 1u);
    EXPECT_EQ(fixture.desktop().open_sources(), 1u) << "no second back end";
    EXPECT_EQ(settings::field::keyboard_implementation(fixture.settings()),
              KeyboardImplementation::TolvaKeys);
}

// The refine binding stays, so that its press can say that refinement is off.
TEST(KeyboardBackend, WithoutPostProcessingAllButTheSelectionEditAreRegistered) {
    test::ShortcutApp fixture(
        {.settings = with(KeyboardImplementation::TolvaKeys, [](settings::AppSettings& s) {
             settings::field::post_process_enabled(s) = false;
         })});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    auto expected = kDefaultGrabs;
    expected.erase({25, kCtrlAlt | kShiftMask});  // ctrl+alt+shift+w
    EXPECT_EQ(fixture.desktop().grabs(), expected);
}

// The in-app back end still hears a combination another client holds, but cannot keep it
// from that client: the binding is a clash, announced and listed, until it moves elsewhere.
TEST(KeyboardBackend, AnInAppBindingAnotherClientHoldsIsAClashUntilItMoves) {
    test::ShortcutApp fixture({.taken_grabs = {{65, kCtrlAlt}}});
    fixture.register_application_state();
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    const std::vector<BindingClash> taken = {
        {"transcribe", "ctrl+alt+space", "another client holds the key"}};
    EXPECT_EQ(fixture.app().binding_clashes().list(), taken);
    EXPECT_EQ(fixture.events().payloads("binding-clashes-changed"),
              std::vector<nlohmann::json>{binding_clashes_json(taken)});
    EXPECT_FALSE(fixture.desktop().grabs().contains({65, kCtrlAlt}));

    fixture.desktop().press_key(37);
    fixture.desktop().press_key(64);
    EXPECT_TRUE(fixture.desktop().press_key(65)) << "the other client gets the press too";
    EXPECT_TRUE(fixture.calls().wait_for(1, 2s)) << "and the binding still fires";

    ASSERT_TRUE(change_binding(fixture.app(), "transcribe", "ctrl+alt+j")->success);
    EXPECT_TRUE(fixture.app().binding_clashes().list().empty());
    EXPECT_EQ(fixture.events().payloads("binding-clashes-changed").back(), nlohmann::json::array());
}

TEST(KeyboardBackend, ShellStartUpPutsRefusedBindingsBackToTheirDefaults) {
    test::ShortcutApp fixture({.settings = with(KeyboardImplementation::Shell, [](auto& s) {
                                   settings::field::bindings(s)["transcribe"].current_binding =
                                       "fn+space";
                               })});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    EXPECT_EQ(shell_texts(fixture), kShellDefaults);
    EXPECT_EQ(settings::field::bindings(fixture.settings()).at("transcribe").current_binding,
              "ctrl+alt+space");
    EXPECT_EQ(fixture.stored_settings_text().find("fn+space"), std::string::npos);
    EXPECT_FALSE(fixture.app().tolva_keys.present());
}

TEST(KeyboardBackend, TheInAppStartUpSendsBindingsAsStored) {
    test::ShortcutApp fixture({.settings = with(KeyboardImplementation::TolvaKeys, [](auto& s) {
                                   settings::field::bindings(s)["transcribe"].current_binding =
                                       "fn+space";
                               })});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    EXPECT_EQ(settings::field::bindings(fixture.settings()).at("transcribe").current_binding,
              "fn+space");
    EXPECT_EQ(fixture.desktop().grabs().size(), kDefaultGrabs.size() - 1)
        << "fn+space registered, but X never reports fn, so nothing to hold back";
}

TEST(KeyboardBackend, AFailedInAppStartFallsBackToTheShellAndSavesIt) {
    test::ShortcutApp fixture({.key_input_possible = false});
    wim_dax::test::LogCapture logs;
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Failed to initialize tolva-keys shortcuts: Failed to "
                         "create HotkeyManager: Global shortcuts need an X11 "
                         "desktop"),
              1u);
    EXPECT_EQ(get_keyboard_implementation(fixture.app()), "shell");
    EXPECT_NE(fixture.stored_settings_text().find("\"keyboard_implementation\": \"shell\""),
              std::string::npos);
    EXPECT_EQ(shell_texts(fixture).size(), 8u);
}

TEST(KeyboardBackend, WithNeitherBackEndEveryFailureIsLogged) {
    test::ShortcutApp fixture(
        {.key_input_possible = false, .shell_refusal = "Global shortcuts need an X11 desktop"});
    wim_dax::test::LogCapture logs;
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    EXPECT_EQ(get_keyboard_implementation(fixture.app()), "shell");
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to register shortcut '"), 8u);
    EXPECT_TRUE(fixture.app().shortcuts_initialized());
}

TEST(KeyboardBackend, SwitchingToTheSameBackEndDoesNothing) {
    test::ShortcutApp fixture;
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    fixture.events().clear();
    const auto result = change_keyboard_implementation_setting(fixture.app(), "tolva_keys");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->reset_bindings.empty());
    EXPECT_EQ(implementation_change_json(*result).dump(),
              R"({"success":true,"reset_bindings":[]})");
    EXPECT_TRUE(fixture.events().events().empty());
}

TEST(KeyboardBackend, SwitchingMovesEveryBindingAndAnnouncesWhatWasReset) {
    test::ShortcutApp fixture({.settings = with(KeyboardImplementation::TolvaKeys, [](auto& s) {
                                   settings::field::bindings(s)["speak_selection"].current_binding =
                                       "ctrl+fn+s";
                               })});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    fixture.events().clear();
    const auto result = change_keyboard_implementation_setting(fixture.app(), "wayland");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reset_bindings, std::vector<std::string>{"speak_selection"});
    EXPECT_TRUE(fixture.desktop().grabs().empty()) << "removed from the in-app back end";
    EXPECT_EQ(shell_texts(fixture).size(), 8u);
    EXPECT_EQ(get_keyboard_implementation(fixture.app()), "shell");
    const auto payloads = fixture.events().payloads("settings-changed");
    ASSERT_FALSE(payloads.empty());
    EXPECT_EQ(payloads.back(), (nlohmann::json{{"setting", "keyboard_implementation"},
                                               {"value", "wayland"},
                                               {"reset_bindings", {"speak_selection"}}}));

    // Back again: the running back end is reused and gets every binding again.
    const auto back = change_keyboard_implementation_setting(fixture.app(), "tolva_keys");
    ASSERT_TRUE(back);
    EXPECT_TRUE(fixture.shell().registered().empty());
    EXPECT_EQ(fixture.desktop().grabs(), kDefaultGrabs);
    EXPECT_EQ(fixture.desktop().open_sources(), 1u);
}

TEST(KeyboardBackend, TheFirstSwitchToTheInAppBackEndStartsItQuietly) {
    test::ShortcutApp fixture({.settings = with(KeyboardImplementation::Shell)});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    fixture.events().clear();
    const auto result = change_keyboard_implementation_setting(fixture.app(), "tolva_keys");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->reset_bindings.empty());
    EXPECT_TRUE(fixture.shell().registered().empty());
    EXPECT_EQ(fixture.desktop().grabs(), kDefaultGrabs);
    for (const auto& payload : fixture.events().payloads("settings-changed")) {
        EXPECT_TRUE(payload.is_null()) << "no announcement: " << payload;
    }
}

TEST(KeyboardBackend, ASwitchToAnInAppBackEndThatCannotStartRestoresTheShell) {
    test::ShortcutApp fixture(
        {.settings = with(KeyboardImplementation::Shell), .key_input_possible = false});
    ASSERT_TRUE(initialize_shortcuts(fixture.app()));
    const auto result = change_keyboard_implementation_setting(fixture.app(), "tolva_keys");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("The tolva-keys keyboard back end could not start (Failed to "
                                  "create HotkeyManager: "),
              std::string::npos);
    EXPECT_NE(result.error().find("the desktop's global shortcuts (shell) are used again"),
              std::string::npos);
    EXPECT_EQ(get_keyboard_implementation(fixture.app()), "shell");
    EXPECT_EQ(shell_texts(fixture).size(), 8u);
}

TEST(KeyboardBackend, ASecondStartOfTheInAppBackEndIsDropped) {
    test::ShortcutApp fixture;
    ASSERT_TRUE(start_tolva_keys_manager(fixture.app()));
    const auto first = fixture.app().tolva_keys.get();
    ASSERT_TRUE(start_tolva_keys_manager(fixture.app()));
    EXPECT_EQ(fixture.app().tolva_keys.get(), first);
    EXPECT_EQ(fixture.desktop().open_sources(), 1u);
}

TEST(KeyboardBackend, RegisteredSetFollowsPostProcessing) {
    auto settings = test::refining_settings();
    EXPECT_EQ(registered_binding_ids(*settings),
              (std::vector<std::string>{"rewrite_selection", "speak_last_output", "speak_selection",
                                        "stop_speaking", "toggle_command_menu", "transcribe",
                                        "transcribe_with_post_process", "translate_selection"}));
    // The refine binding stays, so that its press can say that refinement is off.
    settings::field::post_process_enabled(*settings) = false;
    EXPECT_EQ(registered_binding_ids(*settings),
              (std::vector<std::string>{"speak_last_output", "speak_selection", "stop_speaking",
                                        "toggle_command_menu", "transcribe",
                                        "transcribe_with_post_process", "translate_selection"}));
}

}  // namespace
}  // namespace wim_dax::shortcut
