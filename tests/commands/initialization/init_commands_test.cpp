// The start-up commands of the main page without a display: the input synthesizer through a
// factory that fails until the test lets it succeed, and the shortcut back end of the app's
// own shortcut manager on the desktop service's headless form, which keeps what is registered.
#include "commands/initialization/initialization_commands.h"

#include <atomic>

#include <gtest/gtest.h>

#include "app/shortcut_join.h"
#include "app/shortcut_setup.h"
#include "platform/input_synthesis/recording_input_synthesis.h"
#include "platform/keyboard/headless_shortcut_service.h"
#include "settings/field/bindings.h"
#include "settings/field/post_process_enabled.h"
#include "support/log_capture.h"

namespace wim_dax::commands::initialization {
namespace {

using input_synthesis::InputSynthesis;
using input_synthesis::InputSynthesisState;

// Checks the two start-up commands of the main page, which create the input synthesizer and
// register the global shortcuts, and that calling either one again is harmless. The synthesizer
// test drives a dispatcher of its own with a factory that can be switched from failing to working.
// The shortcut tests start the app with stored settings and no display, invoke the command, and
// compare what the headless service holds with the default set. Log lines tell a first call from a
// repeated one, and settings events show whether anything was reset.
TEST(InitCommands, InputSynthesisIsCreatedOnceAndRetriedAfterAFailure) {
    // Both flags are declared before the state because its factory refers to them and must not
    // outlive them.
    std::atomic<bool> permitted{false};
    std::atomic<int> created{0};
    auto state = std::make_shared<InputSynthesisState>(
        [&]() -> std::expected<std::unique_ptr<InputSynthesis>, std::string> {
            if (!permitted) {
                return std::unexpected(std::string("The X display refused the connection."));
            }
            // Counted after the permission check, so this is the number of synthesizers made and
            // not the number of attempts.
            ++created;
            return std::make_unique<input_synthesis::RecordingInputSynthesis>();
        });
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_initialization_commands(dispatcher, state));
    test::LogCapture logs;

    const auto refused = dispatcher.invoke("initialize_input_synthesis", "main", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Failed to initialize input system: The X display refused the connection.");
    EXPECT_EQ(logs.count(log::Level::Warn, "(accessibility permissions may not be granted)"), 1u);
    EXPECT_FALSE(state->lock_existing()) << "nothing is kept after a failure";

    // The same state is used again: a failure must not be remembered, or the page could never
    // recover once access is granted.
    permitted = true;
    const auto started = dispatcher.invoke("initialize_input_synthesis", "main", {});
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, nullptr);
    EXPECT_EQ(logs.count(log::Level::Info, "Input synthesizer initialized successfully"), 1u);

    // The third call succeeds from what is already there, and the debug line shows that it took
    // the short way.
    ASSERT_TRUE(dispatcher.invoke("initialize_input_synthesis", "main", {}));
    EXPECT_EQ(logs.count(log::Level::Debug, "Input synthesizer already initialized"), 1u);
    EXPECT_EQ(created, 1) << "the second call found the synthesizer";
}

// The page's call after a headless start: the shell back end registers on the service.
class InitCommandsShortcuts : public ::testing::Test {
protected:
    // The order matters: the display variables go before the app starts, so that it starts without
    // a desktop, and the listener is added after the settings are loaded, so that only later
    // changes are counted.
    void start(settings::AppSettings stored) {
        home_.unset_env("DISPLAY");
        home_.unset_env("WAYLAND_DISPLAY");
        // The service is shared with the app, which lets the test read the registered shortcuts
        // directly.
        join_.emplace(std::move(stored), service_);
        app::start_global_shortcuts(join_->app(), false);
        // The record as a first load leaves it, so that a later load writes nothing.
        join_->settings().load_or_create_app_settings();
        join_->app()->listen("settings-changed", [this](const nlohmann::json&) { ++writes_; });
    }

    // Gives the combinations as text in a set, so the comparison does not depend on the order of
    // registration.
    std::set<std::string> registered() const {
        std::set<std::string> texts;
        for (const auto& combination : service_->registered()) {
            texts.insert(service_->text(combination));
        }
        return texts;
    }

    wim_dax::test::TempHome home_;
    std::shared_ptr<platform::keyboard::HeadlessShortcutService> service_ =
        std::make_shared<platform::keyboard::HeadlessShortcutService>();
    std::optional<app::ShortcutJoin> join_;
    std::atomic<int> writes_{0};
};

// The default record with refinement on, under which every default binding is registered.
settings::AppSettings refining_defaults() {
    auto settings = settings::default_settings();
    settings::field::post_process_enabled(settings) = true;
    return settings;
}

// These are the service's spellings: the stored "ctrl+alt+space" appears here as "Ctrl+Alt+Space".
const std::set<std::string> kShellDefaults = {
    "Ctrl+Alt+Shift+K", "Ctrl+Alt+Shift+L", "Ctrl+Alt+Shift+S", "Ctrl+Alt+Shift+Space",
    "Ctrl+Alt+Shift+T", "Ctrl+Alt+Shift+W", "Ctrl+Alt+Shift+X", "Ctrl+Alt+Space"};

TEST_F(InitCommandsShortcuts, TheShellRegistersTheDefaultSetOnceAndNeverFails) {
    auto stored = refining_defaults();
    // The extra binding has an ordinary combination, so only its unknown id can keep it out. If
    // registration went through the stored bindings instead of the default ids, "Ctrl+Alt+E" would
    // appear in the set.
    settings::field::bindings(stored)["my_extra"] = {.id = "my_extra",
                                                     .name = "Extra",
                                                     .default_binding = "ctrl+alt+e",
                                                     .current_binding = "ctrl+alt+e"};
    start(stored);
    test::LogCapture logs;

    const auto first = join_->invoke("initialize_shortcuts", nlohmann::json::object());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(registered(), kShellDefaults) << "no cancel, no id the defaults lack";
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcuts initialized successfully"), 1u);
    EXPECT_EQ(writes_, 0) << "nothing had to be reset";

    // A repeated call succeeds and leaves the registered set as it was, so the page may send it on
    // every load.
    ASSERT_TRUE(join_->invoke("initialize_shortcuts", nlohmann::json::object()));
    EXPECT_EQ(logs.count(log::Level::Debug, "Shortcuts already initialized"), 1u);
    EXPECT_EQ(registered(), kShellDefaults);
}

// The refine binding stays, so that its press can say that refinement is off.
TEST_F(InitCommandsShortcuts, WithoutRefinementTheSelectionEditStaysUnregistered) {
    auto stored = settings::default_settings();
    // Set explicitly, so the test does not lean on the default value of this switch.
    settings::field::post_process_enabled(stored) = false;
    start(stored);
    ASSERT_TRUE(join_->invoke("initialize_shortcuts", nlohmann::json::object()));
    // Seven of the eight defaults remain; only the shortcut that edits a selection depends on
    // refinement.
    auto expected = kShellDefaults;
    expected.erase("Ctrl+Alt+Shift+W");  // rewrite_selection
    EXPECT_EQ(registered(), expected);
}

TEST_F(InitCommandsShortcuts, ABindingTheShellRefusesIsPutBackAndSavedOnce) {
    auto stored = refining_defaults();
    // Two bindings the shell cannot take: one uses the Fn key, the other consists of modifiers
    // alone. Each falls back to its own default, so the full default set is registered and the
    // command still succeeds.
    settings::field::bindings(stored)["transcribe"].current_binding = "fn+space";
    settings::field::bindings(stored)["speak_selection"].current_binding = "ctrl+shift";
    start(stored);
    test::LogCapture logs;
    ASSERT_TRUE(join_->invoke("initialize_shortcuts", nlohmann::json::object()));
    EXPECT_EQ(registered(), kShellDefaults);
    EXPECT_EQ(writes_, 1) << "both resets in one write";
    const auto now = settings::field::bindings(join_->settings());
    EXPECT_EQ(now.at("transcribe").current_binding, "ctrl+alt+space");
    EXPECT_EQ(now.at("speak_selection").current_binding,
              settings::default_settings().bindings.at("speak_selection").current_binding);
    // The stored text is searched too, so that the refused combination does not come back with the
    // next load.
    EXPECT_EQ(join_->stored_text().find("fn+space"), std::string::npos);
}

}  // namespace
}  // namespace wim_dax::commands::initialization
