// The start-up commands on a private X server: the XTest synthesizer the running app uses, and
// the app's own shortcut manager on both keyboard back ends, typed on with XTest.
#include <gtest/gtest.h>

#include "app/shortcut_join.h"
#include "app/shortcut_setup.h"
#include "commands/initialization/initialization_commands.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "platform/x11/x11_shortcut_service.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/post_process_enabled.h"
#include "support/log_capture.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::commands::initialization {
namespace {

using namespace std::chrono_literals;
namespace keys = test::keycodes;

// A negative check always waits this long in full, while the positive waits below end as soon as
// the input arrives and can allow seconds.
constexpr auto kQuiet = 400ms;  // long enough for a press that would arrive

class InitCommandsX11 : public test::XvfbTest {};

TEST_F(InitCommandsX11, InputSynthesisStartsOnceADisplayIsThere) {
    // Kept in a local because the fixture's DISPLAY is unset two lines on, and the same server has
    // to be named again for the second attempt.
    const std::string display = server_->display();
    test::TempHome home;
    home.unset_env("DISPLAY");
    auto state = std::make_shared<input_synthesis::InputSynthesisState>(
        input_synthesis::xtest_input_synthesis_factory());
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_initialization_commands(dispatcher, state));
    test::LogCapture logs;

    // This attempt has no display to connect to. It must report the failure and leave the shared
    // state empty, because the next attempt uses the same state and the same dispatcher and has to
    // succeed.
    const auto refused = dispatcher.invoke("initialize_input_synthesis", "main", {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to initialize input system: "))
        << refused.error();

    home.set_env("DISPLAY", display);
    const auto started = dispatcher.invoke("initialize_input_synthesis", "main", {});
    ASSERT_TRUE(started) << started.error();
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    // The window is opened before the click because XTest key events go to whichever window has
    // the focus at that moment.
    test::FocusedWindow window(**client);
    {
        // The block lets go of what lock_existing returned before the command is invoked again on
        // the same state.
        auto synthesis = state->lock_existing();
        ASSERT_TRUE(synthesis);
        ASSERT_TRUE((*synthesis)->click(input_synthesis::RawKey{keys::kA}));
    }
    EXPECT_EQ(window.presses(2s), std::vector<unsigned>{keys::kA}) << "the synthesizer types";

    ASSERT_TRUE(dispatcher.invoke("initialize_input_synthesis", "main", {}));
    // The capture covers all three invocations: the refused one logs neither line, the second logs
    // the success and the third finds the synthesizer in place. A count of two successes would
    // mean that it had been built again.
    EXPECT_EQ(logs.count(log::Level::Debug, "Input synthesizer already initialized"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Input synthesizer initialized successfully"), 1u);
}

// Any string other than "shell" selects TolvaKeys. The extra binding has a free chord and an id of
// its own, so a press of ctrl+alt+k shows whether stored ids beyond the defaults get registered.
settings::AppSettings stored_for(const std::string& back_end) {
    auto s = settings::default_settings();
    settings::field::keyboard_implementation(s) = back_end == "shell"
                                                      ? settings::KeyboardImplementation::Shell
                                                      : settings::KeyboardImplementation::TolvaKeys;
    settings::field::post_process_enabled(s) = false;
    settings::field::bindings(s)["my_extra"] = {.id = "my_extra",
                                                .name = "Extra",
                                                .default_binding = "ctrl+alt+k",
                                                .current_binding = "ctrl+alt+k"};
    return s;
}

class InitCommandsX11Shortcuts : public test::XvfbTest,
                                 public testing::WithParamInterface<std::string> {};

TEST_P(InitCommandsX11Shortcuts, TheAppsShortcutManagerRegistersWhatTheStartUpAllows) {
    app::ShortcutJoin join(stored_for(GetParam()), platform::x11::open_global_shortcut_service());
    test::LogCapture logs;
    // The start-up call does the real registration. The command after it then takes the "already
    // initialized" path, which still succeeds with null, so each of the two log lines is expected
    // once.
    app::start_global_shortcuts(join.app(), true);
    const auto again = join.invoke("initialize_shortcuts", nlohmann::json::object());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, nullptr);
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcuts initialized successfully"), 1u);
    EXPECT_EQ(logs.count(log::Level::Debug, "Shortcuts already initialized"), 1u);
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    auto& keyboard = **client;

    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kSpace});
    // The awaited number is a running total and each chord adds two inputs: the first chord makes
    // 2, the refine chord 4, and a fifth would have to come from the extra binding. That is also
    // why indexes 0 and 2 are the first inputs of the two chords.
    ASSERT_TRUE(join.coordinator().wait_for_inputs(2, 5s)) << "ctrl+alt+space dictates";
    // With refinement off its shortcut still reaches the coordinator, which says it is off.
    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kShiftLeft, keys::kSpace});
    ASSERT_TRUE(join.coordinator().wait_for_inputs(4, 5s)) << "the refine shortcut is bound";
    keyboard.chord({keys::kCtrlLeft, keys::kAltLeft, keys::kK});
    EXPECT_FALSE(join.coordinator().wait_for_inputs(5, kQuiet))
        << "the extra id is no default binding";
    // Leaving the extra id out is expected behaviour, so it must not be reported as a warning
    // either.
    EXPECT_EQ(logs.count(log::Level::Warn, "my_extra"), 0u);
    EXPECT_EQ(join.coordinator().inputs()[0].binding_id, "transcribe");
    EXPECT_EQ(join.coordinator().inputs()[2].binding_id, "transcribe_with_post_process");
}

INSTANTIATE_TEST_SUITE_P(KeyboardBackEnd, InitCommandsX11Shortcuts,
                         testing::Values("tolva_keys", "shell"));

TEST_F(InitCommandsX11, TheShellPutsARefusedBindingBackAndItWorks) {
    auto stored = stored_for("shell");
    // Only the current binding is changed, so the default ctrl+alt+space is still there to fall
    // back on.
    settings::field::bindings(stored)["transcribe"].current_binding = "fn+space";
    app::ShortcutJoin join(stored, platform::x11::open_global_shortcut_service());
    app::start_global_shortcuts(join.app(), true);
    EXPECT_EQ(settings::field::bindings(join.settings()).at("transcribe").current_binding,
              "ctrl+alt+space");
    // The saved text is searched as well as the settings in memory; otherwise the refused binding
    // could come back at the next start.
    EXPECT_EQ(join.stored_text().find("fn+space"), std::string::npos);
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    (*client)->chord({keys::kCtrlLeft, keys::kAltLeft, keys::kSpace});
    EXPECT_TRUE(join.coordinator().wait_for_inputs(2, 5s)) << "the default is registered";
}

}  // namespace
}  // namespace wim_dax::commands::initialization
