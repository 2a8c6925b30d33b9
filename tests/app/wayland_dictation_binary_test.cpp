// Dictations of the running program on a headless sway: the words reach a native Wayland GTK
// entry by paste (Control+V through the program's virtual keyboard, the text on the data-control
// clipboard) and by typing, the user's clipboard is back afterwards, the history and the write
// rules know the entry by its app id, and the history keeps the snapshot of the entry's field.

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "platform/sqlite/sqlite.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/gtk_entry_window.h"
#include "support/speech_fixture.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEntryAppId = "gtk_entry_window";

class WaylandDictation : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    // The entry runs under a session bus of its own, which would outlive a killed parent.
    void TearDown() override {
        if (window_)
            (void)window_->close();
        user_clipboard_.reset();
        WaylandDictationDesktop::TearDown();
    }

    // The user copied `text` before: wl-copy holds the clipboard until another client takes it.
    void copy_before(const std::string& text) {
        user_clipboard_ = std::make_unique<test::BackgroundProcess>(
            std::vector<std::string>{"wl-copy", "--foreground", text});
        for (int attempt = 0; attempt < 100 && clipboard_text() != text; ++attempt)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(clipboard_text(), text);
    }

    static std::string clipboard_text() { return test::run_process_split({"wl-paste", "-n"}).out; }

    // Starts the program hidden with pocketsphinx and `change`, then opens the focused entry.
    // `before_entry` runs once the program has started.
    void start(const std::function<void(nlohmann::json&)>& change = {},
               test::EntryBus entry_bus = test::EntryBus::OwnSession,
               const std::function<void()>& before_entry = {}) {
        test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
            test::hidden_pocketsphinx_dictation(s);
            if (change)
                change(s);
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        if (before_entry)
            ASSERT_NO_FATAL_FAILURE(before_entry());
        window_ = std::make_unique<test::GtkEntryWindow>("", entry_bus);
        ASSERT_TRUE(window_->ready()) << window_->output();
        ASSERT_TRUE(sway_->wait_for_focus(kEntryAppId, 10s)) << sway_->focused_app_id();
    }

    // A dictation by signal, until it is saved and the entry had time to read the paste.
    void dictate() {
        ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
        std::this_thread::sleep_for(500ms);
    }

    // The history entry names the entry and keeps the words it shows as the field's snapshot.
    void expect_the_entry_and_its_snapshot() {
        EXPECT_EQ(history_app_id(), kEntryAppId);
        const auto snapshot = test::final_field_snapshot(data_dir() / "history.db");
        ASSERT_TRUE(snapshot) << app_->output();
        EXPECT_EQ(snapshot->status, "captured") << app_->output();
        EXPECT_EQ(snapshot->text, test::kGoForwardText) << app_->output();
    }

    std::unique_ptr<test::BackgroundProcess> user_clipboard_;
    std::unique_ptr<test::GtkEntryWindow> window_;
};

TEST_F(WaylandDictation, APasteReachesTheNativeEntryAndTheUsersClipboardIsBack) {
    ASSERT_NO_FATAL_FAILURE(copy_before("copied before"));
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(
        app_->wait_for_output("Desktop session: wayland on sway (wlroots); clipboard "
                              "wlr-data-control, keys virtual-keyboard, shortcuts "
                              "desktop-shortcuts, front app wlr-foreign-toplevel",
                              1s))
        << app_->output();
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(window_->saw_key("ctrl+v", 5s)) << window_->output();
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    EXPECT_EQ(clipboard_text(), "copied before");
    EXPECT_EQ(history_app_id(), kEntryAppId);
}

// The entry's accessibility on the program's session bus: the compositor names the window in
// front by its app id alone, and the field snapshot reads the active window's focused field.
TEST_F(WaylandDictation, TheHistoryNamesTheEntryByItsAppIdAndKeepsItsFieldSnapshot) {
    ASSERT_NO_FATAL_FAILURE(start({}, test::EntryBus::Current));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expect_the_entry_and_its_snapshot());
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
}

// The main window, shown once its page has loaded, keeps the focus its page had after the entry
// opened and became the active window: the snapshot is the entry's text, not the page's.
TEST_F(WaylandDictation, TheFieldSnapshotIsTheActiveEntrysNotTheShownMainWindowsPage) {
    ASSERT_NO_FATAL_FAILURE(start(
        [](nlohmann::json& s) { s["start_hidden"] = false; }, test::EntryBus::Current,
        [&] {
            ASSERT_TRUE(test::eventually([&] { return !sway_->focused_app_id().empty(); }, 60s))
                << app_->output();
        }));
    ASSERT_NO_FATAL_FAILURE(dictate());
    ASSERT_NO_FATAL_FAILURE(expect_the_entry_and_its_snapshot());
}

// No keyboard on the seat but the program's own: it joins the seat at start, so the entry has
// bound its keyboard and holds the focus when the first paste comes.
class WaylandDictationWithoutKeyboard : public WaylandDictation {
protected:
    void SetUp() override {
        user_keyboard_ = false;
        WaylandDictation::SetUp();
    }
};

TEST_F(WaylandDictationWithoutKeyboard, TheFirstPasteReachesTheEntry) {
    ASSERT_NO_FATAL_FAILURE(copy_before("copied before"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    EXPECT_EQ(clipboard_text(), "copied before");
}

TEST_F(WaylandDictation, AWriteRuleForTheEntrysAppIdTypesTheWordsAndLeavesTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(copy_before("left alone"));
    ASSERT_NO_FATAL_FAILURE(start([](nlohmann::json& s) {
        s["write_rules_enabled"] = true;
        s["write_rules"] = nlohmann::json::array({{
            {"id", "entry"},
            {"name", "Type into the entry"},
            {"enabled", true},
            {"priority", 0},
            {"matchers",
             {{"bundle_ids", {kEntryAppId}}, {"url_patterns", nlohmann::json::array()}}},
            {"overrides", {{"paste_method", "direct"}}},
        }});
    }));
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(app_->wait_for_output("Using paste method: Direct", 1s)) << app_->output();
    EXPECT_EQ(window_->close(), test::kGoForwardText) << app_->output();
    // Nobody took the clipboard from the program that holds it.
    EXPECT_EQ(user_clipboard_->wait(0ms), std::nullopt);
    EXPECT_EQ(clipboard_text(), "left alone");
}

}  // namespace
}  // namespace wim_dax
