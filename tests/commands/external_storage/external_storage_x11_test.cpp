// The folder picker of the running desktop app: GTK's chooser on a private X server with
// openbox, opened by the pick command from a thread of its own as the router runs it, and
// answered with the keyboard through xdotool.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "../setting_commands_fixture.h"
#include "app/desktop_session.h"
#include "commands/external_storage/external_storage_commands.h"
#include "models/external_model_storage.h"
#include "platform/dialogs/dialog_user.h"
#include "platform/dialogs/gtk_dialogs.h"

namespace wim_dax::commands::external_storage {
namespace {

using namespace std::chrono_literals;
namespace desktop = gtk::testing_desktop;

// Set up while globals are initialised, ahead of the tests. A non-empty reason means that the
// desktop cannot be used, and SetUp then skips each test with it.
desktop::Desktop* const g_desktop = &desktop::register_desktop(false);

// Runs the real GTK dialogs against a live event loop, in place of the scripted picker.
class ExternalStorageCommandsX11 : public test::SettingCommandsTest {
protected:
    // This work is in SetUp and not in a constructor because skipping and fatal assertions return
    // from the function they stand in, which a constructor does not allow.
    void SetUp() override {
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        auto openbox = wim_dax::test::start_openbox(home_);
        ASSERT_TRUE(openbox) << openbox.error();
        openbox_ = std::move(*openbox);
        home_.set_env("WIM_DAX_VOLUME_ROOTS", (home_.root() / "volumes").string());
        core::store_model_storage_roots({});
        ASSERT_TRUE(register_external_storage_commands(
            dispatcher_, {.storage = {.settings = &settings_, .events = &events_},
                          .dialogs = std::make_shared<dialogs::GtkDialogs>(app_),
                          .opener = std::make_shared<opener::HeadlessOpener>(),
                          .runtime = runtime_}));
    }
    void TearDown() override {
        // Empties the stored roots for the next test, then clears the app's state while the loop
        // and the app still exist.
        core::store_model_storage_roots({});
        app_->state().clear();
    }

    // The pick's answer, while `user` answers the chooser by its window.
    platform::CommandResult pick_answered_by(std::function<void(const std::string&)> user) {
        // The window title is how the helper finds the chooser, so it must be the title the
        // command gives it. The loop is passed along because the chooser needs it running while
        // the pick waits for its answer.
        return wim_dax::test::answered_by<platform::CommandResult>(
            *loop_, std::string(kPickerTitle),
            [this] { return call("pick_external_model_storage_dir"); }, user);
    }

    // Declared before app_, which is built from it; members are destroyed in reverse, so the loop
    // outlasts the app, the runtime and openbox.
    std::shared_ptr<gtk::GtkEventLoop> loop_ = std::make_shared<gtk::GtkEventLoop>();
    shell::AppHandle app_ = shell::App::create({.loop = loop_});
    std::shared_ptr<tasks::TaskRuntime> runtime_ = std::make_shared<tasks::TaskRuntime>();
    std::unique_ptr<wim_dax::test::BackgroundProcess> openbox_;
};

TEST_F(ExternalStorageCommandsX11, EscapeClosesTheChooserAndChangesNothing) {
    // Puts a status in store first, since a cancelled pick answers with the stored one.
    const auto stored = ok("get_external_model_storage_status");
    const std::string before = file_text();
    const auto answer = pick_answered_by([](const std::string& window) {
        wim_dax::test::type_on(window, {"key", "Escape"});
    });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), stored.dump());
    EXPECT_EQ(file_text(), before);
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(ExternalStorageCommandsX11, AChooserTheApplicationClosesEndsThePickAsCancelled) {
    const auto stored = ok("get_external_model_storage_status");
    const auto answer = pick_answered_by([this](const std::string&) {
        // The dialogs are destroyed through the loop, because GTK widgets may only be touched on
        // the thread that runs it. The pick must then end as if the user had cancelled, and not
        // wait on.
        ASSERT_TRUE(loop_->post(wim_dax::test::destroy_every_dialog));
    });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), stored.dump());
}

}  // namespace
}  // namespace wim_dax::commands::external_storage
