#include "correction_tracker/app_classifier.h"

#include <thread>

#include <gtest/gtest.h>

#include "correction_tracker/correction_monitoring.h"
#include "platform/keyboard/synthetic_key_backend.h"
#include "scripted_desktop.h"
#include "store_fixture.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/x11_keycodes.h"
#include "watch_fakes.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;

struct ClassCase {
    const char* id;
    AppBehavior behavior;
    const char* label;
};

const ClassCase kClasses[] = {
    {"com.tinyspeck.slackmacgap", AppBehavior::Ephemeral, "Ephemeral (Slack)"},
    {"com.hnc.Discord", AppBehavior::Ephemeral, "Ephemeral (Discord)"},
    {"com.apple.MobileSMS", AppBehavior::Ephemeral, "Ephemeral (Apple Messages)"},
    {"ru.keepcoder.Telegram", AppBehavior::Ephemeral, "Ephemeral (Telegram)"},
    {"net.whatsapp.WhatsApp", AppBehavior::Ephemeral, "Ephemeral (WhatsApp)"},
    {"org.whispersystems.signal-desktop", AppBehavior::Ephemeral, "Ephemeral (Signal)"},
    {"com.example.signalboost", AppBehavior::Unknown, "Unknown"},
    {"com.microsoft.teams2", AppBehavior::Ephemeral, "Ephemeral (Teams)"},
    {"us.zoom.xos", AppBehavior::Ephemeral, "Ephemeral (Zoom)"},
    {"com.facebook.archon.messenger", AppBehavior::Ephemeral, "Ephemeral (Messenger)"},
    {"com.microsoft.edgemac", AppBehavior::Unknown, "Unknown (browser)"},
    {"com.apple.archiveutility", AppBehavior::Unknown, "Unknown (browser)"},
    {"org.mozilla.firefox", AppBehavior::Unknown, "Unknown (browser)"},
    {"com.apple.Notes", AppBehavior::Persistent, "Persistent (Apple Notes)"},
    {"com.apple.TextEdit", AppBehavior::Persistent, "Persistent (TextEdit)"},
    {"com.microsoft.VSCode", AppBehavior::Persistent, "Persistent (code editor)"},
    {"notion.id", AppBehavior::Persistent, "Persistent (Notion)"},
    {"md.obsidian", AppBehavior::Persistent, "Persistent (Obsidian)"},
    {"net.shinyfrog.bear", AppBehavior::Persistent, "Persistent (Bear)"},
    {"com.apple.iWork.Pages", AppBehavior::Persistent, "Persistent (Pages)"},
    {"com.microsoft.Word", AppBehavior::Persistent, "Persistent (Word)"},
    {"com.jetbrains.pycharm", AppBehavior::Persistent, "Persistent (JetBrains IDE)"},
    {"com.apple.dt.Xcode", AppBehavior::Persistent, "Persistent (Xcode)"},
    {"com.apple.Terminal", AppBehavior::Persistent, "Persistent (terminal)"},
    {"com.example.notes", AppBehavior::Unknown, "Unknown"},
    // Window classes of Linux builds.
    {"Code", AppBehavior::Persistent, "Persistent (code editor)"},
    {"code-oss", AppBehavior::Persistent, "Persistent (code editor)"},
    {"Signal", AppBehavior::Ephemeral, "Ephemeral (Signal)"},
    {"teams-for-linux", AppBehavior::Ephemeral, "Ephemeral (Teams)"},
    {"XTerm", AppBehavior::Persistent, "Persistent (terminal)"},
    {"konsole", AppBehavior::Persistent, "Persistent (terminal)"},
    {"kitty", AppBehavior::Persistent, "Persistent (terminal)"},
    {"Alacritty", AppBehavior::Persistent, "Persistent (terminal)"},
    {"Tilix", AppBehavior::Persistent, "Persistent (terminal)"},
    {"Gnome-terminal-server", AppBehavior::Persistent, "Persistent (terminal)"},
    {"Slack", AppBehavior::Ephemeral, "Ephemeral (Slack)"},
};

TEST(AppClassifier, RulesDecideInOrderAndLogTheIdAsGiven) {
    for (const ClassCase& c : kClasses) {
        wim_dax::test::LogCapture logs;
        EXPECT_EQ(classify_app(c.id), c.behavior) << c.id;
        EXPECT_EQ(
            logs.count(log::Level::Debug, fmt::format("Classified '{}' as {}", c.id, c.label)), 1u)
            << c.id;
    }
}

TEST(AppClassifier, TimingsOfTheClasses) {
    EXPECT_EQ(monitor_timing(AppBehavior::Persistent), (MonitorTiming{1000, 3000, 3000, 45}));
    EXPECT_EQ(monitor_timing(AppBehavior::Ephemeral), (MonitorTiming{250, 1000, 4000, 20}));
    EXPECT_EQ(monitor_timing(AppBehavior::Unknown), (MonitorTiming{500, 2000, 4000, 30}));
}

// Starts with the headless desktop and a synthetic keyboard; the field is scripted.
class CorrectionMonitorStart : public test::StoreTest {
protected:
    MonitoringContext context() {
        return {.spans = spans,
                .store = store_,
                .recent_input = recent,
                .accessibility = desktop.accessibility,
                .apps = desktop.apps,
                .events = events,
                .notice = notice};
    }
    void show(const std::string& value) {
        desktop.apps->set_running("com.slack.Slack", kPid);
        desktop.apps->set_front(kPid);
        desktop.accessibility->set_focused_field(kPid, test::field(kPid, "/e/1", value));
    }

    static constexpr pid_t kPid = 77;
    test::ScriptedDesktop desktop;
    std::shared_ptr<platform::keyboard::SyntheticKeyBackend> keys =
        std::make_shared<platform::keyboard::SyntheticKeyBackend>();
    std::shared_ptr<RecentInputTracker> recent = std::make_shared<RecentInputTracker>(keys);
    std::shared_ptr<InsertedSpanTracker> spans = std::make_shared<InsertedSpanTracker>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<test::RecordingNotice> notice = std::make_shared<test::RecordingNotice>();
    wim_dax::test::LogCapture logs;
};

TEST_F(CorrectionMonitorStart, MissingStateSkipsTheWatch) {
    auto without_spans = context();
    without_spans.spans = nullptr;
    start_correction_monitoring(without_spans, "text", std::nullopt, std::nullopt);
    auto without_input = context();
    without_input.recent_input = nullptr;
    start_correction_monitoring(without_input, "text", std::nullopt, std::nullopt);
    EXPECT_TRUE(
        logs.contains("Correction monitoring skipped: InsertedSpanTracker state is unavailable"));
    EXPECT_TRUE(
        logs.contains("Correction monitoring skipped: RecentInputTracker state is unavailable"));
    EXPECT_FALSE(recent->started());
}

TEST_F(CorrectionMonitorStart, ASecondDictationAbortsTheFirstWatch) {
    show("see you tomorow");
    std::thread first([&] {
        start_correction_monitoring(context(), "see you tomorow", std::string("com.slack.Slack"),
                                    std::string("Chat"));
    });
    // The first watch has seen the user's fix before the second dictation lands.
    for (int i = 0; i < 200 && !logs.contains("Starting correction monitoring"); ++i)
        std::this_thread::sleep_for(5ms);
    show("see you tomorrow");
    std::this_thread::sleep_for(600ms);
    std::thread second([&] {
        start_correction_monitoring(context(), "see you tomorrow", std::string("com.slack.Slack"),
                                    std::string("Chat"));
    });
    const auto started = std::chrono::steady_clock::now();
    first.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the first watch went on";
    // The second watch has seen its own dictation in the field before the field is sent.
    const auto read_so_far = [&] { return logs.count(log::Level::Debug, "Read 16 chars from"); };
    const std::size_t reads_when_aborted = read_so_far();
    for (int i = 0; i < 1000 && read_so_far() == reads_when_aborted; ++i)
        std::this_thread::sleep_for(5ms);
    // Sent with Return: a first watch still running would learn its fix now.
    show(" ");
    keys->press_key(wim_dax::test::keycodes::kReturn);
    second.join();
    EXPECT_EQ(logs.count(log::Level::Info, "Discarding empty-field correction candidate"), 1u);
    EXPECT_EQ(row_count(), 0) << "the aborted watch learned tomorow → tomorrow";
    std::lock_guard lock(spans->span_mutex);
    ASSERT_TRUE(spans->latest_span);
    EXPECT_EQ(spans->latest_span->text, "see you tomorrow");
    EXPECT_EQ(spans->latest_span->id.size(), 36u);
}

TEST_F(CorrectionMonitorStart, NoBundleIdIsUnknownWithoutAClassificationLine) {
    show(" ");
    start_correction_monitoring(context(), "hello", std::nullopt, std::nullopt);
    EXPECT_FALSE(logs.contains("Classified"));
    EXPECT_TRUE(
        logs.contains("(5 chars, app: None, behavior: Unknown, fast poll: 500ms, steady "
                      "poll: 2000ms, window: 30s)"));
    EXPECT_TRUE(recent->started());
}

}  // namespace
}  // namespace wim_dax::correction_tracker
