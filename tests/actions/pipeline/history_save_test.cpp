// The history save task on a real history database: the recording's duration, a database
// that refuses the row or the snapshot mark, and the field snapshot of delivered text.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

#include "actions/pipeline/pipeline_fixture.h"
#include "actions/text_output/paste_step_services.h"
#include "audio_toolkit/unfinished_recording.h"
#include "history/held_dictations.h"
#include "history/history_manager.h"
#include "platform/sqlite/sqlite.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using namespace std::chrono_literals;
using history::HistorySaveRequest;
using text_output::run_history_save;

using Samples = std::shared_ptr<const std::vector<float>>;
using Started = std::vector<std::pair<std::int64_t, std::optional<std::string>>>;

// The value of the samples does not matter to these tests, only their count: 16000 make one
// second.
Samples samples(std::size_t count) {
    return std::make_shared<const std::vector<float>>(count, 0.05f);
}

// SQLite opens a file whose header asks for a newer writer than itself as read-only, whoever
// the user is (a read-only mode bit would not stop root).
void make_read_only(const std::filesystem::path& db) {
    // Opening for both reading and writing keeps the content and fails if the file does not exist.
    // With output alone the stream would empty the database.
    std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
    // A fatal failure in a helper returns from the helper only, so the calling test goes on after
    // it.
    ASSERT_TRUE(file);
    file.seekp(18);  // the file format write version
    // Just the write version changes. The read version in the byte after it stays as it was, so
    // SQLite can still read the database, which the tests rely on when they look for rows
    // afterwards.
    file.put('\x03');
    ASSERT_TRUE(file.good());
}

// A history manager over a temporary data folder and the save task's listeners.
struct SaveDesk {
    // A fatal gtest assertion cannot be used in a constructor, so a failed creation is reported
    // with EXPECT_TRUE.
    SaveDesk() {
        auto made = history::HistoryManager::create({.events = events.get()});
        EXPECT_TRUE(made) << made.error();
        manager = std::make_shared<history::HistoryManager>(std::move(*made));
    }
    // Calls the task directly on the test's thread and without a retry, so the row, the events and
    // the snapshot start can be checked as soon as it returns.
    void save(HistorySaveRequest request) {
        run_history_save(*manager, events.get(), &snapshots, std::move(request));
    }
    // Goes through the JSON text, so the tests compare what a reader of that text would get.
    // Without an entry the failure is recorded and a null value returned, on which at() throws.
    nlohmann::json latest() const {
        auto entry = manager->get_latest_entry();
        EXPECT_TRUE(entry && *entry);
        return entry && *entry ? nlohmann::json::parse(history_entry_to_json(**entry).dump())
                               : nlohmann::json();
    }
    // Returns a copy made under the lock, so a test can compare it without holding the mutex.
    Started snapshots_started() {
        std::lock_guard lock(snapshots.mutex);
        return snapshots.started;
    }

    // Members are built in this order and destroyed in reverse, so the temporary home is there
    // before the manager opens its database and goes away after it.
    wim_dax::test::TempHome home;
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<history::HistoryManager> manager;
    RecordingFieldSnapshot snapshots;
};

TEST(HistorySave, DurationIsWholeMillisecondsOfTheSamples) {
    struct Case {
        const char* name;
        Samples recorded;
        nlohmann::json duration;
    };
    // 15999 samples are 999.9 ms and give 999, and a single one is 0.06 ms and gives 0. An empty
    // recording has no duration at all, so null and 0 mean different things.
    const Case cases[] = {
        {"one second", samples(16000), 1000},
        {"one sample short of a second rounds down", samples(15999), 999},
        {"a single sample", samples(1), 0},
        {"an empty recording", samples(0), nullptr},
        {"no recording", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case makes the latest entry the one this case has saved.
        SaveDesk desk;
        desk.save({.samples = c.recorded, .transcription_text = "hello"});
        EXPECT_EQ(desk.latest().at("duration_ms"), c.duration);
    }
}

TEST(HistorySave, OnlyDeliveredTextWaitsForItsFieldSnapshot) {
    struct Case {
        const char* name;
        std::optional<std::string> pasted;
        const char* status;
        std::size_t updates;
    };
    const Case cases[] = {
        {"pasted", "hello", "pending", 2},
        {"not pasted", std::nullopt, "not_requested", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveDesk desk;
        wim_dax::test::LogCapture logs;
        desk.save({.samples = samples(16000),
                   .transcription_text = "hello",
                   .pasted_text = c.pasted,
                   .target_bundle_id = "org.example.editor"});
        const auto entry = desk.latest();
        EXPECT_EQ(entry.at("field_snapshot_status"), c.status);
        // The database is new for each case, so its first row has the id 1.
        EXPECT_EQ(logs.count(log::Level::Info, "Saved transcription to history (id=1)"), 1u);
        // One announcement for the new row, one for the pending mark.
        EXPECT_EQ(desk.events->count("history-updated"), c.updates);
        // Stays empty for text that was not pasted: there is no field to take a snapshot of.
        Started expected;
        if (c.pasted)
            expected.emplace_back(entry.at("id").get<std::int64_t>(), "org.example.editor");
        EXPECT_EQ(desk.snapshots_started(), expected);
    }
}

TEST(HistorySave, AReadOnlyDatabaseReportsTheFailureAndNothingElse) {
    SaveDesk desk;
    // Comes after the manager has been created, since that needs to write the database, and
    // make_read_only needs an existing file.
    make_read_only(desk.manager->db_path());
    wim_dax::test::LogCapture logs;
    desk.save({.samples = samples(16000),
               .transcription_text = "hello",
               .pasted_text = "hello",
               .target_bundle_id = "org.example.editor"});

    const auto failures = desk.events->payloads("history-save-failed");
    ASSERT_EQ(failures.size(), 1u);
    const std::string error = failures[0].get<std::string>();
    // This word comes from SQLite's own message, which shows that the cause reaches the listener
    // and is not replaced by a general text.
    EXPECT_NE(error.find("readonly"), std::string::npos) << error;
    // The full list of names rules out a "history-updated" for a row that was never stored.
    EXPECT_EQ(desk.events->names(), (std::vector<std::string>{"history-save-failed"}));
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to save transcription to history: " + error),
              1u);
    // The text was delivered, but without a row there is no id that a snapshot could belong to.
    EXPECT_TRUE(desk.snapshots_started().empty());
    // The recording of the refused row is not left behind.
    EXPECT_TRUE(std::filesystem::is_empty(desk.manager->recordings_dir()));
    auto entry = desk.manager->get_latest_entry();
    // Reading still works and finds nothing: the outer value says that the query succeeded, the
    // inner one that there is no entry.
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_FALSE(*entry);
}

TEST(HistorySave, AReadOnlyDatabaseDoesNotHoldBackThePaste) {
    PipelineHarness h;
    make_read_only(h.history->db_path());
    h.say("hello world");
    h.dictate();
    // The user still gets the text; a failed save costs the history row and not the dictation.
    EXPECT_EQ(h.keys(), (std::vector<std::string>{"type hello world"}));
    EXPECT_EQ(h.payloads("history-save-failed").size(), 1u);
    EXPECT_FALSE(h.events_include("history-updated"));
    std::lock_guard lock(h.snapshots->mutex);
    EXPECT_TRUE(h.snapshots->started.empty());
    EXPECT_EQ(h.coordinator->finished, 1);
}

TEST(HistorySave, AFailedPendingMarkStillStartsTheSnapshot) {
    SaveDesk desk;
    {
        // The row is stored; only the snapshot mark is refused.
        auto connection = sqlite::Connection::open(desk.manager->db_path());
        ASSERT_TRUE(connection) << connection.error().message;
        // The trigger fires on updates of this one column, so the insert of the row passes and
        // only the later mark is aborted.
        ASSERT_TRUE(connection->execute_batch(
            "CREATE TRIGGER refuse_snapshot_marks BEFORE UPDATE OF field_snapshot_status ON "
            "transcription_history BEGIN SELECT RAISE(ABORT, 'snapshot marks are refused'); END;"));
    }
    wim_dax::test::LogCapture logs;
    desk.save({.samples = samples(16000),
               .transcription_text = "hello",
               .pasted_text = "hello",
               .target_bundle_id = "org.example.editor"});

    const auto entry = desk.latest();
    // The refused update leaves the status that the row was inserted with.
    EXPECT_EQ(entry.at("field_snapshot_status"), "not_requested");
    EXPECT_EQ(logs.count(log::Level::Warn, "Failed to mark field snapshot pending: "), 1u);
    EXPECT_TRUE(logs.contains("snapshot marks are refused"));
    // One announcement for the new row and none for the mark, which did not take place.
    EXPECT_EQ(desk.events->count("history-updated"), 1u);
    // The snapshot is started for the stored row even though its mark failed, so a problem with
    // the mark does not cost the snapshot as well.
    EXPECT_EQ(desk.snapshots_started(),
              (Started{{entry.at("id").get<std::int64_t>(), "org.example.editor"}}));
}

// Sets the file format version byte back, so SQLite writes the file again.
void make_writable(const std::filesystem::path& db) {
    std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file);
    // The same byte that make_read_only changes; nothing else in the header has to be put back.
    file.seekp(18);
    file.put('\x01');
    ASSERT_TRUE(file.good());
}

// The list is guarded by a mutex because a retry works in the background and may report from a
// thread other than the test's.
class RecordingNotice final : public text_output::HistorySaveNotice {
public:
    void history_save_failed(const std::string& error) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

TEST(HistorySave, ARefusedEntryIsHeldInMemoryAndStoredWhenTheHistoryTakesItAgain) {
    SaveDesk desk;
    const auto folder = desk.home.root() / "unfinished";
    std::filesystem::create_directories(folder);
    const auto unfinished = audio_toolkit::UnfinishedRecordings::open(folder);
    auto file = *unfinished->create();
    file->finish(std::vector<float>(16000, 0.05f));
    // Taken now, because the file is moved into the request below and can't be asked for its path
    // afterwards.
    const auto path = file->path();
    auto notice = std::make_shared<RecordingNotice>();
    // Short pauses let many tries fit into the test: even at the longest pause of 80 ms, the wait
    // of 1100 ms further down has room for about a dozen.
    text_output::HistorySaveRetry retry(desk.manager, notice,
                                        {.first_pause = 20ms, .longest_pause = 80ms});
    make_read_only(desk.manager->db_path());

    const auto offered = std::time(nullptr);
    run_history_save(*desk.manager, desk.events.get(), &desk.snapshots,
                     {.samples = samples(16000),
                      .transcription_text = "hello",
                      .pasted_text = "hello",
                      .unfinished_recording = std::move(file)},
                     &retry);
    const auto failures = desk.events->payloads("history-save-failed");
    ASSERT_EQ(failures.size(), 1u);
    {
        std::lock_guard lock(notice->mutex);
        // The notice and the event carry the same error text, and the notice is given once.
        EXPECT_EQ(notice->errors, std::vector<std::string>{failures[0].get<std::string>()});
    }
    EXPECT_EQ(retry.waiting(), 1u);
    // Tries while the disk is still full change nothing and tell nobody again.
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(retry.waiting(), 1u);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the audio stays on disk while it waits";
    EXPECT_EQ(desk.events->payloads("history-save-failed").size(), 1u);

    make_writable(desk.manager->db_path());
    // Waits at most 100 times 20 ms, about two seconds, and stops as soon as nothing is waiting,
    // so a slow machine gets time without slowing down a fast one.
    for (int i = 0; i < 100 && retry.waiting() > 0; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(retry.waiting(), 0u);
    const auto entry = desk.latest();
    EXPECT_EQ(entry.at("transcription_text"), "hello");
    EXPECT_EQ(entry.at("pasted_text"), "hello");
    // The samples were held along with the text: 16000 of them still give 1000 ms.
    EXPECT_EQ(entry.at("duration_ms"), 1000);
    const auto stored_at = entry.at("timestamp").get<std::int64_t>();
    EXPECT_GE(stored_at, offered);
    // The wait of 1100 ms above lets the clock move on by at least one whole second, so a strict
    // comparison works on timestamps in seconds. An entry stamped when it got in could be equal to
    // the present time.
    EXPECT_LT(stored_at, std::time(nullptr)) << "the time it was offered, not the time it got in";
    // Once the history has its own recording the unfinished file must go, or the same dictation
    // could be picked up a second time.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(desk.snapshots_started().empty()) << "the field has long changed";
}

TEST(HistorySave, HeldEntriesBeyondTheCapacityPushOutTheOldestAndTheRestAreCountedAtTheEnd) {
    SaveDesk desk;
    make_read_only(desk.manager->db_path());
    // With a first pause of ten seconds no try interferes with the counting. The pointer lets the
    // test destroy the retry while the logs are still being captured.
    auto retry = std::make_unique<text_output::HistorySaveRetry>(
        desk.manager, nullptr,
        text_output::HistorySaveRetryOptions{.first_pause = 10s, .capacity = 2});
    wim_dax::test::LogCapture logs;
    for (const char* text : {"first", "second", "third"})
        retry->hold({.transcription_text = text}, "full");
    // The third entry exceeds the capacity of two, so "first" is dropped and "second" and "third"
    // remain.
    EXPECT_EQ(retry->waiting(), 2u);
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Dropped the oldest of 2 dictations waiting to be saved to history"),
              1u);
    // The database still refuses rows and no folder to keep entries in was given, so the two that
    // remain are lost and counted in one message.
    retry.reset();
    EXPECT_EQ(logs.count(log::Level::Error,
                         "2 dictation(s) could not be saved to history before quitting"),
              1u);
}

// A finished recording in an unfinished folder of the desk's own, as a dictation leaves it.
std::shared_ptr<audio_toolkit::UnfinishedRecording> unfinished_recording(const SaveDesk& desk) {
    const auto folder = desk.home.root() / "unfinished";
    std::filesystem::create_directories(folder);
    auto file = *audio_toolkit::UnfinishedRecordings::open(folder)->create();
    // One second of audio, the same length as the samples that are held with it.
    file->finish(std::vector<float>(16000, 0.05f));
    return file;
}

TEST(HeldDictationSurvivesQuitRetry, TheStopTriesOnceMoreAndKeepsWhatTheHistoryStillRefuses) {
    struct Case {
        const char* name;
        bool room_again;  // the history takes rows again before the stop
    };
    for (const Case c : {Case{"room again since the last try", true},
                         Case{"the disk still full at the stop", false}}) {
        SCOPED_TRACE(c.name);
        SaveDesk desk;
        // Not created by the test, so its existence later tells whether the retry had to write
        // something there.
        const auto kept_in = desk.home.root() / "kept";
        // No try of its own comes before the stop.
        text_output::HistorySaveRetry retry(desk.manager, nullptr,
                                            {.first_pause = 1h, .keep_folders = {kept_in}});
        make_read_only(desk.manager->db_path());
        auto recording = unfinished_recording(desk);
        const auto recording_path = recording->path();
        retry.hold({.samples = samples(16000),
                    .transcription_text = "hello",
                    .pasted_text = "hello",
                    .unfinished_recording = std::move(recording)},
                   "full");
        // The change falls between holding the entry and the stop, so only the last try made by
        // the stop can notice it.
        if (c.room_again)
            make_writable(desk.manager->db_path());
        wim_dax::test::LogCapture logs;
        retry.stop();

        EXPECT_EQ(retry.waiting(), 0u);
        EXPECT_FALSE(std::filesystem::exists(recording_path))
            << "the entry or the kept file holds the audio: no second entry from it";
        if (c.room_again) {
            EXPECT_EQ(desk.latest().at("transcription_text"), "hello");
            // Nothing is written to the folder when the last try succeeds, so the next start finds
            // no copy to store again.
            EXPECT_FALSE(std::filesystem::exists(kept_in));
            continue;
        }
        const auto kept = wim_dax::test::folder_entries(kept_in);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(logs.count(log::Level::Warn,
                             "A dictation that could not be saved to history is "
                             "kept in \"" +
                                 kept[0].string() + "\"; the next start saves it"),
                  1u);
        // An entry kept in a file is not lost, so the message about lost dictations must not
        // appear.
        EXPECT_EQ(logs.count(log::Level::Error, "could not be saved to history before quitting"),
                  0u);
        // A save that fails after the stop is kept at once.
        retry.hold({.samples = samples(8000), .transcription_text = "late"}, "full");
        EXPECT_EQ(retry.waiting(), 0u);
        make_writable(desk.manager->db_path());
        const std::vector<std::filesystem::path> folders{kept_in};
        // Two entries come back, the one kept by the stop and the one that was offered after it.
        EXPECT_EQ(history::store_held_dictations(*desk.manager, folders), 2u);
        auto page = desk.manager->get_history_entries_page(0, 10);
        ASSERT_TRUE(page) << page.error();
        // Keyed by text, so the check does not depend on the order of the page. "late" was never
        // pasted, and that empty value has to survive the way through the file.
        std::map<std::string, std::optional<std::string>> stored;
        for (const auto& entry : page->entries)
            stored.emplace(entry.transcription_text, entry.pasted_text);
        EXPECT_EQ(stored, (std::map<std::string, std::optional<std::string>>{
                              {"hello", "hello"}, {"late", std::nullopt}}));
    }
}

// A promise can be fulfilled only once, so a second snapshot start would throw instead of passing
// unnoticed.
class SignallingSnapshot final : public text_output::FieldSnapshot {
public:
    void start_field_snapshot(std::int64_t id, std::optional<std::string>) override {
        started.set_value(id);
    }
    std::promise<std::int64_t> started;
};

TEST(HistorySave, SavingReturnsBeforeTheTaskRuns) {
    SaveDesk desk;
    // Takes the place of the runtime: the task is stored and does not run until the test calls it,
    // which makes the moment before it observable.
    std::vector<std::function<void()>> queued;
    text_output::ManagerHistorySave saver(
        desk.manager, desk.events, nullptr,
        [&](std::function<void()> task) { queued.push_back(std::move(task)); });
    saver.spawn_history_save({.samples = samples(16000), .transcription_text = "hello"});
    ASSERT_EQ(queued.size(), 1u);
    // Nothing has been announced yet, so spawn_history_save has only queued the work.
    EXPECT_FALSE(desk.events->count("history-updated"));
    queued.front()();
    EXPECT_EQ(desk.latest().at("transcription_text"), "hello");

    // Without a runtime the task gets a thread of its own; the snapshot start is its end.
    auto snapshot = std::make_shared<SignallingSnapshot>();
    auto ended = snapshot->started.get_future();
    text_output::ManagerHistorySave detached(desk.manager, desk.events, snapshot);
    // The pasted text is needed here: without delivered text no snapshot would start, and the wait
    // below would run into its limit.
    detached.spawn_history_save(
        {.samples = samples(8000), .transcription_text = "again", .pasted_text = "again"});
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    // The id reported to the snapshot must lead to the stored row, which proves that the row was
    // written before the snapshot was started.
    auto entry = desk.manager->get_entry(ended.get());
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->transcription_text, "again");
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
