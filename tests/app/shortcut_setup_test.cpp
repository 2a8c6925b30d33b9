// The shortcuts as set-up joins them: real settings in a temporary home, the dispatcher, the
// desktop's key grabs and the in-app back end on a private X server typed on with XTest, and a
// coordinator that keeps what it is sent.
#include "app/shortcut_setup.h"

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "app/dictation_setup.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/x11/x11_shortcut_service.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/post_process_enabled.h"
#include "settings/settings_service.h"
#include "shortcut/handler.h"
#include "shortcut_join.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace keys = test::keycodes;
using test::CoordinatorInput;

// Bounds the waits that are expected to fail. A shorter one could end before a late press and pass
// wrongly; a longer one slows every run.
constexpr auto kQuiet = 400ms;  // long enough for a press that would arrive

// Only "shell" selects Shell. Every other name, "tolva_keys" included, falls through to TolvaKeys,
// so a misspelt parameter would run that back end.
settings::AppSettings with_back_end(const std::string& name) {
    auto s = settings::default_settings();
    settings::field::keyboard_implementation(s) = name == "shell"
                                                      ? settings::KeyboardImplementation::Shell
                                                      : settings::KeyboardImplementation::TolvaKeys;
    return s;
}

// The parameter is the back end's name as with_back_end() reads it, so each test runs once per
// back end on the X server of XvfbTest.
class ShortcutSetupDesktop : public test::XvfbTest,
                             public testing::WithParamInterface<std::string> {};

// The coordinator's list is never emptied, so the expected counts add up. A chord that is bound
// adds two inputs, its press and its release: 2 after the first chord, still 2 after the old
// combination, 4 after the new one, still 4 while suspended and 6 after the resume.
TEST_P(ShortcutSetupDesktop, AChangedBindingTakesEffectAtOnceAndIsStored) {
    ShortcutJoin join(with_back_end(GetParam()), platform::x11::open_global_shortcut_service());
    // Opened before the start, or the line counted below would be missed.
    wim_dax::test::LogCapture logs;
    start_global_shortcuts(join.app(), true);
    ASSERT_EQ(logs.count(log::Level::Info, "Shortcuts initialized successfully"), 1u);
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    auto& keyboard = **client;

    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kSpace});
    ASSERT_TRUE(join.coordinator().wait_for_inputs(2, 5s)) << "ctrl+alt+space starts a dictation";
    EXPECT_TRUE(join.coordinator().inputs()[0].pressed);
    EXPECT_EQ(join.coordinator().inputs()[0].binding_id, "transcribe");

    const auto changed =
        join.invoke("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+alt+b"}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(changed->at("success"), true) << changed->dump();

    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kSpace});
    // One input more than the two already there is enough to fail, so a lone press or a lone
    // release is noticed too.
    EXPECT_FALSE(join.coordinator().wait_for_inputs(3, kQuiet)) << "the old combination is gone";
    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kB});
    ASSERT_TRUE(join.coordinator().wait_for_inputs(4, 5s)) << "the new one dictates";
    // Indexes 0 and 1 belong to the first chord, so 2 is the first input of the new combination.
    EXPECT_EQ(join.coordinator().inputs()[2].binding_id, "transcribe");
    EXPECT_EQ(settings::field::bindings(join.settings()).at("transcribe").current_binding,
              "ctrl+alt+b");
    // The quotes are part of the search, so the combination must stand in the file as a whole JSON
    // string.
    EXPECT_NE(join.stored_text().find("\"ctrl+alt+b\""), std::string::npos);

    // While the settings page records a new combination the binding is suspended.
    ASSERT_TRUE(join.invoke("suspend_binding", {{"id", "transcribe"}}));
    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kB});
    EXPECT_FALSE(join.coordinator().wait_for_inputs(5, kQuiet));
    ASSERT_TRUE(join.invoke("resume_binding", {{"id", "transcribe"}}));
    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kB});
    EXPECT_TRUE(join.coordinator().wait_for_inputs(6, 5s));

    // The reset starts from the changed binding ctrl+alt+b, so the default in its answer shows
    // that the change was undone.
    const auto reset = join.invoke("reset_binding", {{"id", "transcribe"}});
    ASSERT_TRUE(reset) << reset.error();
    EXPECT_EQ(reset->at("binding").at("current_binding"), "ctrl+alt+space");
}

INSTANTIATE_TEST_SUITE_P(KeyboardBackEnd, ShortcutSetupDesktop,
                         testing::Values("tolva_keys", "shell"));

// Both display variables are taken away before the start, and the shortcut service is the headless
// one. The settings begin as the defaults, and the start itself must leave Shell in them.
TEST(ShortcutSetup, WithoutADisplayTheShellIsStoredAndTheReasonLoggedOnce) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    ShortcutJoin join(settings::default_settings(),
                      std::make_shared<platform::keyboard::HeadlessShortcutService>());
    wim_dax::test::LogCapture logs;
    start_global_shortcuts(join.app(), false);

    EXPECT_EQ(settings::field::keyboard_implementation(join.settings()),
              settings::KeyboardImplementation::Shell);
    EXPECT_EQ(logs.count(log::Level::Warn, "Global shortcuts need an X11 desktop: no X display"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Error, ""), 0u) << "no binding was tried";
    // The commands are there for the pages all the same, and answer with the reason.
    const auto implementation =
        join.invoke("get_keyboard_implementation", nlohmann::json::object());
    ASSERT_TRUE(implementation);
    EXPECT_EQ(*implementation, "shell");
    // A setting changed by command must show in the same settings service, which proves the
    // command is registered and works on the joined settings.
    EXPECT_TRUE(join.invoke("change_post_process_enabled_setting", {{"enabled", false}}));
    EXPECT_FALSE(settings::field::post_process_enabled(join.settings()));
}

// Every binding id goes to one place: the dictation ids to the coordinator, the others to the
// dictation actions' map, whose `test` entry names this program.
TEST(ShortcutSetup, EachBindingReachesOneActionOfTheDictationMap) {
    ShortcutJoin join(with_back_end("shell"),
                      std::make_shared<platform::keyboard::HeadlessShortcutService>());
    // The dictation layers and their actions; the recording coordinator stays registered.
    ASSERT_TRUE(create_transcription_coordinator(join.app()));
    start_global_shortcuts(join.app(), false);
    // The handle comes from the application's state, so it exists only after
    // start_global_shortcuts has run.
    const auto handle = global_shortcuts(*join.app());
    ASSERT_NE(handle, nullptr);
    // Opened after the start, so the counts below cover only the four events that follow.
    wim_dax::test::LogCapture logs;

    // Events are handed straight to the handler, so no key has to be typed and the headless
    // service is enough. The press and the release of `test` must each log one line of their own.
    shortcut::handle_shortcut_event(*handle, "test", "ctrl+t", true);
    shortcut::handle_shortcut_event(*handle, "test", "ctrl+t", false);
    shortcut::handle_shortcut_event(*handle, "foo", "ctrl+f", true);
    shortcut::handle_shortcut_event(*handle, "transcribe", "ctrl+alt+space", true);
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcut ID 'test': Started - ctrl+t (App: wim-dax)"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcut ID 'test': Stopped - ctrl+t (App: wim-dax)"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "No action defined in ACTION_MAP for shortcut ID 'foo'"),
              1u);
    // The whole list is compared, not just searched: a single entry shows that `transcribe`
    // arrived once and that neither `test` nor `foo` reached the coordinator.
    EXPECT_EQ(join.coordinator().inputs(),
              (std::vector<CoordinatorInput>{{"transcribe", "ctrl+alt+space", true, true}}));
}

}  // namespace
}  // namespace wim_dax::app
