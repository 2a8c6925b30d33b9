// GTK's dialogs on a private X server with openbox, answered with the keyboard: a message box,
// a save chooser with a typed and with a suggested name, and a dialog asked for from the main
// thread, which could never be answered.
#include "platform/dialogs/gtk_dialogs.h"

#include <gtest/gtest.h>

#include "app/desktop_session.h"
#include "platform/dialogs/dialog_user.h"

namespace wim_dax::dialogs {
namespace {

gtk::testing_desktop::Desktop* const g_desktop = &gtk::testing_desktop::register_desktop(false);

class DialogsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        auto openbox = test::start_openbox(home_);
        ASSERT_TRUE(openbox) << openbox.error();
        openbox_ = std::move(*openbox);
    }

    test::TempHome home_;
    std::unique_ptr<test::BackgroundProcess> openbox_;
};

// An application on a GTK loop of its own, for one run of the loop.
struct GtkApp {
    GtkApp() = default;
    GtkApp(const GtkApp&) = delete;
    ~GtkApp() { app->state().clear(); }

    std::shared_ptr<gtk::GtkEventLoop> loop = std::make_shared<gtk::GtkEventLoop>();
    shell::AppHandle app = shell::App::create({.loop = loop});
    GtkDialogs dialogs{app};
};

// The chooser takes a name in a moment; until then Return does nothing.
void accept_with_return(const std::string& window) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        test::type_on(window, {"key", "Return"});
        if (test::wait_until_gone(window, std::chrono::seconds(1))) {
            return;
        }
    }
}

// The page reads the label of the button pressed, its own labels included.
TEST_F(DialogsX11, AMessageAnswersTheLabelOfTheButtonChosen) {
    const struct {
        std::vector<std::string> keys;
        const char* pressed;
    } cases[] = {{{"Right", "space"}, "Enable"}, {{"Escape"}, "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        GtkApp shell;
        const std::string pressed = test::answered_by<std::string>(
            *shell.loop, "Enable local API",
            [&] {
                return shell.dialogs.message({.title = "Enable local API",
                                              .message = "Enable it?",
                                              .buttons = {"Enable", "Cancel"}});
            },
            [&](const std::string& window) {
                std::vector<std::string> keys = {"key"};
                keys.insert(keys.end(), c.keys.begin(), c.keys.end());
                test::type_on(window, keys);
            });
        EXPECT_EQ(pressed, c.pressed);
    }
}

TEST_F(DialogsX11, ASaveChooserAnswersTheTypedName) {
    GtkApp shell;
    const SaveResult saved = test::answered_by<SaveResult>(
        *shell.loop, "Export snippets",
        [&] { return shell.dialogs.pick_save_path({.title = "Export snippets"}); },
        [](const std::string& window) {
            test::type_on(window, {"type", "--delay", "20", "snippets.json"});
            accept_with_return(window);
        });
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(*saved);
    const auto* path = std::get_if<std::filesystem::path>(&**saved);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->filename(), "snippets.json");
    EXPECT_TRUE(path->is_absolute());
}

// Return alone accepts the name the page suggested, in the folder it named if any.
TEST_F(DialogsX11, ASaveChooserOffersTheSuggestedName) {
    const auto folder = home_.root() / "exports";
    std::filesystem::create_directories(folder);
    const struct {
        std::filesystem::path suggested;
        std::filesystem::path folder;  // empty: wherever the chooser opens
    } cases[] = {{"jfk.srt", {}}, {folder / "Trip Plan.m4b", folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        GtkApp shell;
        const SaveResult saved = test::answered_by<SaveResult>(
            *shell.loop, "Export subtitles",
            [&] {
                return shell.dialogs.pick_save_path(
                    {.title = "Export subtitles", .default_path = c.suggested});
            },
            accept_with_return);
        ASSERT_TRUE(saved) << saved.error();
        ASSERT_TRUE(*saved);
        const auto* path = std::get_if<std::filesystem::path>(&**saved);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->filename(), c.suggested.filename());
        if (!c.folder.empty()) {
            EXPECT_EQ(path->parent_path(), c.folder);
        }
    }
}

TEST_F(DialogsX11, TheMainThreadIsRefusedInsteadOfWaitingForGood) {
    GtkApp shell;
    PickResult picked;
    gtk::testing_desktop::run_loop(
        *shell.loop,
        [&](std::function<void()> done) {
            ASSERT_TRUE(shell.loop->post([&, done] {
                picked = shell.dialogs.pick({.title = "Choose", .folders = true});
                done();
            }));
        },
        std::chrono::seconds(10));
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), "a dialog cannot wait on the main thread.");
}

}  // namespace
}  // namespace wim_dax::dialogs
