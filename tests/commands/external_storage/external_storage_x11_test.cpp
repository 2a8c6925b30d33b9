// The folder picker of the running desktop app: GTK's chooser on a private X server with
// openbox, opened by the pick command from a thread of its own as the router runs it, and
// answered with the keyboard through xdotool.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "../setting_commands_fixture.h"
#include "app/desktop_session.h"
#include "commands/external_storage/external_storage_commands.h"
#include "models/external_model_storage.h"
#include "platform/dialogs/gtk_dialogs.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_test_desktop.h"
#include "support/process.h"

namespace wim_dax::commands::external_storage {
namespace {

using namespace std::chrono_literals;
namespace desktop = gtk::testing_desktop;

desktop::Desktop* const g_desktop = &desktop::register_desktop(false);

// The X window whose title is exactly `title`, once it is shown; empty after `limit`.
std::string wait_for_window(const std::string& title, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found = wim_dax::test::run_process(
            {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.exit_code == 0 && !found.output.empty()) {
            return found.output.substr(0, found.output.find('\n'));
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

bool wait_until_gone(const std::string& window, std::chrono::seconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (wim_dax::test::run_process({"xdotool", "getwindowname", window}).exit_code != 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void destroy_every_dialog() {
    GList* windows = gtk_window_list_toplevels();
    g_list_foreach(
        windows, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data)) {
            gtk_widget_destroy(GTK_WIDGET(item->data));
        }
    }
    g_list_free_full(windows, g_object_unref);
}

// Activates the window and types on it as the user would.
void type_on(const std::string& window, const std::vector<std::string>& actions) {
    std::vector<std::string> argv = {"xdotool", "windowactivate", "--sync", window};
    argv.insert(argv.end(), actions.begin(), actions.end());
    const auto typed = wim_dax::test::run_process(argv);
    EXPECT_EQ(typed.exit_code, 0) << typed.output;
}

class ExternalStorageCommandsX11 : public test::SettingCommandsTest {
protected:
    void SetUp() override {
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        auto openbox = wim_dax::test::start_openbox(home_);
        ASSERT_TRUE(openbox) << openbox.error();
        openbox_ = std::move(*openbox);
        home_.set_env("WIM_DAX_VOLUME_ROOTS", (home_.root() / "volumes").string());
        app::store_model_storage_roots({});
        ASSERT_TRUE(register_external_storage_commands(
            dispatcher_, {.storage = {.settings = &settings_, .events = &events_},
                          .dialogs = std::make_shared<dialogs::GtkDialogs>(app_),
                          .opener = std::make_shared<opener::HeadlessOpener>(),
                          .runtime = runtime_}));
    }
    void TearDown() override {
        app::store_model_storage_roots({});
        app_->state().clear();
    }

    // The pick's answer, while `user` answers the chooser by its window.
    platform::CommandResult pick_answered_by(std::function<void(const std::string&)> user) {
        platform::CommandResult result = std::unexpected(std::string("the pick did not run"));
        std::thread caller;
        desktop::run_loop(
            *loop_,
            [&](std::function<void()> done) {
                caller = std::thread([&, done] {
                    std::thread actor([&] {
                        const std::string window = wait_for_window(std::string(kPickerTitle));
                        if (!window.empty()) {
                            user(window);
                        }
                        // A chooser left open would hold the pick for good once the loop has
                        // ended; destroyed, it ends the pick without an answer.
                        if (window.empty() || !wait_until_gone(window)) {
                            ADD_FAILURE()
                                << "no chooser titled " << kPickerTitle << " was shown and closed";
                            (void)loop_->post(destroy_every_dialog);
                        }
                    });
                    result = call("pick_external_model_storage_dir");
                    actor.join();
                    done();
                });
            },
            30s);
        caller.join();
        return result;
    }

    std::shared_ptr<gtk::GtkEventLoop> loop_ = std::make_shared<gtk::GtkEventLoop>();
    shell::AppHandle app_ = shell::App::create({.loop = loop_});
    std::shared_ptr<tasks::TaskRuntime> runtime_ = std::make_shared<tasks::TaskRuntime>();
    std::unique_ptr<wim_dax::test::BackgroundProcess> openbox_;
};

TEST_F(ExternalStorageCommandsX11, EscapeClosesTheChooserAndChangesNothing) {
    const auto stored = ok("get_external_model_storage_status");
    const std::string before = file_text();
    const auto answer = pick_answered_by([](const std::string& window) {
        type_on(window, {"key", "Escape"});
    });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), stored.dump());
    EXPECT_EQ(file_text(), before);
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(ExternalStorageCommandsX11, AChooserTheApplicationClosesEndsThePickAsCancelled) {
    const auto stored = ok("get_external_model_storage_status");
    const auto answer = pick_answered_by(
        [this](const std::string&) { ASSERT_TRUE(loop_->post(destroy_every_dialog)); });
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), stored.dump());
}

}  // namespace
}  // namespace wim_dax::commands::external_storage
