#include "correction_tracker/field_monitor.h"

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "watch_fakes.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::kNothing;
using test::ReadAnswer;
using test::text;

struct KeyAt {
    std::optional<std::chrono::milliseconds> enter;     // after the start
    std::optional<std::chrono::milliseconds> deletion;  // after the start
};

class FieldMonitor : public test::StoreTest {
protected:
    void run(std::string dictated, std::vector<ReadAnswer> reads, AppBehavior behavior,
             KeyAt keys = {}, std::vector<bool> same = {true}) {
        reader = std::make_shared<test::ScriptedReader>(std::move(reads), std::move(same));
        if (keys.enter)
            inputs->enter = clock->start + *keys.enter;
        if (keys.deletion)
            inputs->deletion = clock->start + *keys.deletion;
        monitor_field({.store = store_,
                       .recent_input = inputs,
                       .reader = reader,
                       .span = {.id = "span-1",
                                .text = std::move(dictated),
                                .bundle_id = "com.tinyspeck.slackmacgap",
                                .app_name = "Chat"},
                       .behavior = behavior,
                       .events = events,
                       .notice = notice,
                       .clock = clock});
    }

    std::vector<nlohmann::json> statuses() const {
        return events->payloads("correction-learning-status");
    }

    wim_dax::test::LogCapture logs;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<test::ScriptedInputs> inputs = std::make_shared<test::ScriptedInputs>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<test::RecordingNotice> notice = std::make_shared<test::RecordingNotice>();
    std::shared_ptr<test::ScriptedReader> reader;
};

const std::vector<ReadAnswer> kFixedThenSent = {text("see you tomorow"), text("see you tomorrow"),
                                                text("see you tomorrow"), text("")};

TEST_F(FieldMonitor, ChatSubmitLearnsTheLastSnapshot) {
    run("see you tomorow", kFixedThenSent, AppBehavior::Ephemeral, {.enter = 900ms});
    EXPECT_TRUE(logs.contains("Interpreting empty field as submit for span 'span-1'"));
    ASSERT_TRUE(stored("tomorow", "tomorrow"));
    EXPECT_EQ(stored("tomorow", "tomorrow")->source_kind, "observed_edit");
    EXPECT_EQ(events->count("corrections-updated"), 1u);
    EXPECT_EQ(statuses(),
              (std::vector<nlohmann::json>{
                  {{"status", "captured"}, {"appName", "Chat"}, {"correctionsAdded", 1}}}));
    ASSERT_EQ(notice->shown.size(), 1u);
    EXPECT_EQ(notice->shown[0].original, "tomorow");
    EXPECT_EQ(notice->shown[0].corrected, "tomorrow");
    EXPECT_EQ(notice->shown[0].additional, 0u);
    EXPECT_GT(notice->shown[0].confidence, 0.0);
    // The empty read ended the watch: no further pauses.
    EXPECT_EQ(clock->pauses.size(), 3u);
}

struct DiscardCase {
    const char* name;
    std::vector<ReadAnswer> reads;
    AppBehavior behavior;
    KeyAt keys;
    const char* clear_kind;
};

const DiscardCase kDiscards[] = {
    {"BackspaceAfterTheEdit",
     kFixedThenSent,
     AppBehavior::Ephemeral,
     {.deletion = 900ms},
     "InstantClear"},
    {"DeletionAfterAnEarlierSubmit",
     kFixedThenSent,
     AppBehavior::Ephemeral,
     {.enter = 300ms, .deletion = 900ms},
     "InstantClear"},
    {"WordByWord",
     {text("see you tomorow"), text("see you tomorrow"), text("see you"), text("see"), text("")},
     AppBehavior::Ephemeral,
     {.enter = 900ms},
     "GradualClear"},
    {"PersistentEmptied",
     kFixedThenSent,
     AppBehavior::Persistent,
     {.enter = 900ms},
     "InstantClear"},
    {"NeverEdited",
     {text("see you tomorow"), text("")},
     AppBehavior::Ephemeral,
     {.enter = 900ms},
     "InstantClear"},
    {"UnknownWithoutSubmitOrRepeat",
     {text("see you tomorow"), text("see you tomorrow"), text("")},
     AppBehavior::Unknown,
     {},
     "InstantClear"},
    {"SubmitBeforeTheWatch",
     {text("see you tomorow"), text("see you tomorrow"), text("")},
     AppBehavior::Unknown,
     {.enter = -600ms},
     "InstantClear"},
};

class FieldMonitorDiscards : public FieldMonitor,
                             public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(FieldMonitorDiscards, LearnNothing) {
    const DiscardCase& c = GetParam();
    run("see you tomorow", c.reads, c.behavior, c.keys);
    EXPECT_TRUE(logs.contains(fmt::format(
        "Discarding empty-field correction candidate for span 'span-1' (clear_kind: {}, "
        "app_behavior: {})",
        c.clear_kind, behavior_name(c.behavior))));
    EXPECT_EQ(row_count(), 0);
    EXPECT_TRUE(events->events().empty());
    EXPECT_TRUE(notice->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(FieldMonitor, FieldMonitorDiscards, ::testing::ValuesIn(kDiscards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldMonitor, AFieldStillEmptyBeforeThePasteShowedIsWatchedOn) {
    std::vector<ReadAnswer> reads = kFixedThenSent;
    reads.insert(reads.begin(), text(""));
    run("see you tomorow", reads, AppBehavior::Ephemeral, {.enter = 1200ms});
    EXPECT_FALSE(logs.contains("Discarding empty-field correction candidate"));
    EXPECT_TRUE(stored("tomorow", "tomorrow"));
}

TEST_F(FieldMonitor, UnknownLearnsWhenAnEditWasReadTwice) {
    run("see you tomorow", kFixedThenSent, AppBehavior::Unknown);
    EXPECT_TRUE(stored("tomorow", "tomorrow"));
}

TEST_F(FieldMonitor, NeverReadableSaysUnavailable) {
    run("see you tomorow", {kNothing}, AppBehavior::Unknown);
    EXPECT_TRUE(logs.contains("Could not read field text after monitoring period"));
    EXPECT_EQ(statuses(),
              (std::vector<nlohmann::json>{
                  {{"status", "unavailable"}, {"appName", "Chat"}, {"correctionsAdded", 0}}}));
    EXPECT_EQ(clock->slept(), 30s);
}

TEST_F(FieldMonitor, ReadableThenNotUsesTheLastSnapshot) {
    run("see you tomorow",
        {text("see you tomorow"), text("see you tomorrow"), test::error("gone"), kNothing},
        AppBehavior::Ephemeral);
    EXPECT_TRUE(logs.contains("Final read failed, using last non-empty snapshot"));
    EXPECT_TRUE(stored("tomorow", "tomorrow"));
    for (const auto& status : statuses())
        EXPECT_NE(status["status"], "unavailable");
}

TEST_F(FieldMonitor, LeavingTheFieldEndsWithOneFinalRead) {
    run("see you tomorow", {text("see you tomorow"), text("see you tomorrow"), kNothing},
        AppBehavior::Persistent, {}, {true, false});
    EXPECT_TRUE(
        logs.contains("User switched away from field during monitoring, using last snapshot"));
    EXPECT_EQ(reader->same_calls, 2u);
    EXPECT_EQ(reader->read_calls, 3u);  // two polls, then the final read
    EXPECT_TRUE(stored("tomorow", "tomorrow"));
}

TEST_F(FieldMonitor, ALostReadJobStopsWithoutLearning) {
    run("see you tomorow", {text("see you tomorrow"), test::kLost}, AppBehavior::Ephemeral);
    EXPECT_TRUE(logs.contains("Task join error reading field text: worker lost"));
    EXPECT_EQ(row_count(), 0);
}

TEST_F(FieldMonitor, IdenticalFinalTextSendsNothing) {
    run("see you tomorow", {text("see you tomorow ")}, AppBehavior::Ephemeral);
    EXPECT_TRUE(logs.contains("No corrections detected for span 'span-1' after monitoring"));
    EXPECT_TRUE(events->events().empty());
    EXPECT_EQ(row_count(), 0);
}

TEST_F(FieldMonitor, AFailedStoreIsNotCounted) {
    auto db = raw();
    ASSERT_TRUE(
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON auto_corrections "
                   "WHEN NEW.original = 'plese' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                   {}));
    run("plese send the reciept", {text("please send the receipt")}, AppBehavior::Persistent);
    EXPECT_TRUE(logs.contains("Failed to store correction 'plese' → 'please': "));
    EXPECT_TRUE(stored("reciept", "receipt"));
    EXPECT_EQ(statuses(),
              (std::vector<nlohmann::json>{
                  {{"status", "captured"}, {"appName", "Chat"}, {"correctionsAdded", 1}}}));
    ASSERT_EQ(notice->shown.size(), 1u);
    EXPECT_EQ(notice->shown[0].original, "reciept");
    EXPECT_EQ(notice->shown[0].additional, 0u);
}

struct TimingCase {
    AppBehavior behavior;
    std::size_t fast_pauses;
    std::chrono::milliseconds fast;
    std::chrono::milliseconds steady;
    std::chrono::seconds window;
};

TEST_F(FieldMonitor, PausesFollowTheClassTiming) {
    for (const TimingCase& c : {TimingCase{AppBehavior::Ephemeral, 16, 250ms, 1000ms, 20s},
                                TimingCase{AppBehavior::Persistent, 3, 1000ms, 3000ms, 45s},
                                TimingCase{AppBehavior::Unknown, 8, 500ms, 2000ms, 30s}}) {
        clock = std::make_shared<FakeClock>();
        run("steady text", {text("steady text")}, c.behavior);
        SCOPED_TRACE(std::string(behavior_name(c.behavior)));
        ASSERT_GT(clock->pauses.size(), c.fast_pauses);
        for (std::size_t i = 0; i < clock->pauses.size(); ++i)
            EXPECT_EQ(clock->pauses[i], i < c.fast_pauses ? c.fast : c.steady) << "pause " << i;
        EXPECT_EQ(clock->slept(), c.window);
    }
}

}  // namespace
}  // namespace wim_dax::correction_tracker
