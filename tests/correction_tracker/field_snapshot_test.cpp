#include "correction_tracker/field_snapshot.h"

#include <gtest/gtest.h>

#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "watch_fakes.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using test::kNothing;
using test::ReadAnswer;
using test::text;

// The snapshot columns as the task leaves them.
class RecordedHistory final : public SnapshotHistory {
public:
    std::expected<void, std::string> update_field_snapshot(std::int64_t id,
                                                           const std::string& t) override {
        return keep(id, "captured", t, {});
    }
    std::expected<void, std::string> mark_field_snapshot_skipped(
        std::int64_t id, const std::optional<std::string>& t) override {
        return keep(id, "skipped", t, {});
    }
    std::expected<void, std::string> record_field_snapshot_failure(
        std::int64_t id, const std::string& message) override {
        return keep(id, "failed", std::nullopt, message);
    }

    std::optional<std::string> fail_with;
    std::int64_t id = 0;
    std::string status = "pending";
    std::optional<std::string> snapshot;
    std::optional<std::string> error;

private:
    std::expected<void, std::string> keep(std::int64_t entry, std::string s,
                                          std::optional<std::string> t,
                                          std::optional<std::string> e) {
        if (fail_with)
            return std::unexpected(*fail_with);
        id = entry;
        status = std::move(s);
        snapshot = std::move(t);
        error = std::move(e);
        return {};
    }
};

class FieldSnapshot : public ::testing::Test {
protected:
    void run(std::vector<ReadAnswer> reads, std::vector<bool> same = {true}) {
        reader = std::make_shared<test::ScriptedReader>(std::move(reads), std::move(same));
        run_field_snapshot_task({.history = history,
                                 .events = events,
                                 .reader = reader,
                                 .clock = clock,
                                 .entry_id = 7});
    }

    std::shared_ptr<RecordedHistory> history = std::make_shared<RecordedHistory>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::ScriptedReader> reader;
    wim_dax::test::LogCapture logs;
};

TEST_F(FieldSnapshot, AFieldThatKeepsItsTextIsCapturedAfterSixtyPolls) {
    run({text("first"), text("edited by the user")});
    EXPECT_EQ(history->status, "captured");
    EXPECT_EQ(history->snapshot, "edited by the user");
    EXPECT_EQ(history->id, 7);
    EXPECT_EQ(reader->same_calls, 60u);
    EXPECT_EQ(reader->read_calls, 61u);
    EXPECT_EQ(clock->slept(), 30s);
}

// The paste reaches the field a moment after its keys.
TEST_F(FieldSnapshot, AFieldStillEmptyAfterThePasteIsWatchedUntilItShowsText) {
    run({text(""), text(""), text("arrived")});
    EXPECT_EQ(history->status, "captured");
    EXPECT_EQ(history->snapshot, "arrived");
    EXPECT_EQ(clock->slept(), 30s);
}

TEST_F(FieldSnapshot, SwitchingAwayIsSkippedWithTheLastTextAtOnce) {
    std::vector<bool> same(10, true);
    same.push_back(false);
    run({text("before the switch")}, same);
    EXPECT_EQ(history->status, "skipped");
    EXPECT_EQ(history->snapshot, "before the switch");
    EXPECT_EQ(clock->slept(), 5500ms);
}

TEST_F(FieldSnapshot, UnreadableCasesAreSkipped) {
    struct Case {
        std::vector<ReadAnswer> reads;
        std::optional<std::string> snapshot;
        const char* reason;
    };
    for (const Case& c :
         {Case{{kNothing},
               std::nullopt,
               "Focused field text was unreadable or unavailable immediately after paste."},
          // Empty for the whole window: the paste never showed.
          Case{{text("")},
               std::nullopt,
               "Focused field text was unreadable or unavailable immediately after paste."},
          Case{{text(""), kNothing},
               std::nullopt,
               "Focused field text became unreadable during observation."},
          Case{{text("typed"), text("typed more"), kNothing},
               "typed more",
               "Focused field text became unreadable during observation."},
          // An emptied field keeps the last text it held.
          Case{{text("typed"), text("typed more"), text("")},
               "typed more",
               "Focused field text became unreadable during observation."}}) {
        history = std::make_shared<RecordedHistory>();
        run(c.reads);
        EXPECT_EQ(history->status, "skipped");
        EXPECT_EQ(history->snapshot, c.snapshot);
        EXPECT_TRUE(
            logs.contains(std::string("Skipping field snapshot for history entry 7: ") + c.reason));
        EXPECT_EQ(events->count("field-snapshot-failed"), 0u);
    }
}

TEST_F(FieldSnapshot, FailuresAreRecordedAndAnnouncedEvenWhenSavingFails) {
    struct Case {
        std::vector<ReadAnswer> reads;
        std::vector<bool> same;
        std::optional<std::string> save_error;
        std::string message;
    };
    const Case cases[] = {
        {{test::error("The focused field belongs to no known process.")},
         {true},
         std::nullopt,
         "The focused field belongs to no known process."},
        {{text("a"), test::kLost},
         {true},
         std::nullopt,
         "Field snapshot polling task failed: worker lost"},
        {{test::kLost}, {true}, "disk full", "Field snapshot task failed: worker lost"},
    };
    for (const Case& c : cases) {
        history = std::make_shared<RecordedHistory>();
        history->fail_with = c.save_error;
        events->clear();
        run(c.reads, c.same);
        EXPECT_EQ(events->payloads("field-snapshot-failed"),
                  std::vector<nlohmann::json>{c.message});
        if (c.save_error) {
            EXPECT_EQ(history->status, "pending");
            EXPECT_TRUE(logs.contains("Failed to save field snapshot failure: disk full"));
        } else {
            EXPECT_EQ(history->status, "failed");
            EXPECT_EQ(history->error, c.message);
        }
    }
}

}  // namespace
}  // namespace wim_dax::correction_tracker

namespace wim_dax::correction_tracker {
namespace {

TEST(FieldSnapshotShutdown, ACancelledWatchWritesNothing) {
    auto history = std::make_shared<RecordedHistory>();
    auto events = std::make_shared<wim_dax::test::EventRecorder>();
    auto clock = std::make_shared<CancellableClock>();
    clock->cancel();
    run_field_snapshot_task(
        {.history = history,
         .events = events,
         .reader = std::make_shared<test::ScriptedReader>(std::vector{text("dictated")}),
         .clock = clock,
         .entry_id = 7});
    EXPECT_EQ(history->status, "pending");
    EXPECT_TRUE(events->events().empty());
}

}  // namespace
}  // namespace wim_dax::correction_tracker
