/*
 * Drives the JSON store against real files in a temporary home: shared opening, delayed, forced
 * and closing saves, retries, unreadable files and the limit on members it does not own. set
 * returns a revision and wait_saved takes it, so a test can wait for exactly its own change. The
 * delays chosen at open decide which path writes: a short one lets the autosave do it, a long one
 * leaves it to save() or to closing. Write failures are made by putting a filled folder in the
 * file's place and ended by removing it.
 */
#include "platform/kv_store/json_store.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kv_store/file_write.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::kv_store {
namespace {

using namespace std::chrono_literals;

using test::eventually;
using test::read_file;

// What the store told its owner about its saves, in order.
class RecordingListener final : public SaveListener {
public:
    void save_failed(const std::string& error) override {
        // Saves are retried without any call from the test, so these calls can come from another
        // thread while the test reads the list.
        std::lock_guard lock(mutex_);
        heard_.push_back("failed: " + error);
    }
    void save_recovered() override {
        std::lock_guard lock(mutex_);
        heard_.push_back("recovered");
    }
    std::vector<std::string> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
};

// Gives null for a missing file and for a missing member alike, so a comparison fails with a
// message instead of an exception.
nlohmann::json stored_member(const std::filesystem::path& path, const char* key) {
    // A mere existence check would not do: some tests put a folder at this path.
    if (!std::filesystem::is_regular_file(path)) {
        return nullptr;
    }
    return nlohmann::json::parse(read_file(path)).value(key, nlohmann::json());
}

// Lists everything else in the file's folder, which is where temporary files and kept copies turn
// up. The folder must exist, or the iterator throws.
std::vector<std::filesystem::path> siblings(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        if (entry.path() != path) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(JsonStore, SameFileGivesTheSameStoreAndChangesReachTheDiskAfterTheDelay) {
    test::TempHome home;
    const auto path = home.data_dir() / "app" / "store.json";
    auto store = JsonStore::open(path, {.autosave_delay = 50ms});
    ASSERT_TRUE(store) << store.error().message;
    // The second open gives no options and still gets the same object, so two users of one file
    // cannot overwrite each other's changes.
    EXPECT_EQ(JsonStore::open(path)->get(), store->get());
    EXPECT_EQ((*store)->get("settings"), std::nullopt);

    (*store)->set("settings", {{"a", 1}});
    (*store)->set("other", "kept");
    // Reads see a change at once, before it has been written.
    EXPECT_EQ((*store)->get("settings"), (nlohmann::json{{"a", 1}}));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before the delay";
    // Waits at most 100 * 10 ms, about a second. The file can be parsed as soon as it exists,
    // because it is put in place by a rename and so appears whole.
    for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(nlohmann::json::parse(read_file(path)),
              (nlohmann::json{{"settings", {{"a", 1}}}, {"other", "kept"}}));
    EXPECT_TRUE(siblings(path).empty()) << "no temporary file is left behind";
}

TEST(JsonStore, ClosingWritesPendingChangesAndReopeningReadsThem) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    {
        // Ten seconds is far longer than the block lasts, so the write can only come from the
        // store being closed at its end.
        auto store = JsonStore::open(path, {.autosave_delay = 10s});
        ASSERT_TRUE(store);
        (*store)->set("settings", {{"b", true}});
    }
    auto reopened = JsonStore::open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ((*reopened)->get("settings"), (nlohmann::json{{"b", true}}));
}

TEST(JsonStore, OutsideTextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    // Four ways to break UTF-8: a lead byte with nothing after it, a three-byte sequence cut
    // short, an overlong form of "/" and an encoded surrogate.
    for (const std::string bytes : {"caf\xE9", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"}) {
        SCOPED_TRACE(bytes);
        {
            auto store = JsonStore::open(path, {.autosave_delay = 10s});
            ASSERT_TRUE(store);
            (*store)->set("heard", bytes);
            // Broken text must not make the save fail. This is the explicit path; the next change
            // takes the closing path.
            EXPECT_TRUE((*store)->save());
            (*store)->set("heard", bytes + "!");  // left for the close to write
        }
        auto reopened = JsonStore::open(path);
        ASSERT_TRUE(reopened);
        const auto heard = (*reopened)->get("heard");
        ASSERT_TRUE(heard) << read_file(path);
        EXPECT_NE(heard->get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
        // Only the second value ends in "!", so the file read back is the one that closing wrote.
        EXPECT_TRUE(heard->get<std::string>().ends_with("!"));
    }
}

TEST(JsonStore, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    const struct {
        const char* content;
        const char* why;
    } cases[] = {
        {"{\"settings\": {", "EOF while parsing"},
        {"[1,2]", "does not hold a JSON object"},
        {"\"text\"", "does not hold a JSON object"},
    };
    // Each case gets a home of its own, so that exactly one copy can be expected beside the file.
    for (const auto& c : cases) {
        test::TempHome home;
        const auto path = home.data_dir() / "store.json";
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the store opens the file.
        std::ofstream(path) << c.content;
        test::LogCapture logs;
        auto store = JsonStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_EQ((*store)->get("settings"), std::nullopt);
        const auto copies = siblings(path);
        ASSERT_EQ(copies.size(), 1u) << c.content;
        EXPECT_TRUE(copies[0].filename().string().starts_with("store.json.unreadable-"));
        // The copy holds the original bytes, so nothing the user had is lost although the store
        // starts empty.
        EXPECT_EQ(read_file(copies[0]), c.content);
        EXPECT_EQ(logs.count(log::Level::Warn, c.why), 1u) << c.content;
    }
}

TEST(JsonStore, FailedWriteIsLoggedLeavesNoPartialFileAndIsRetried) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    // The long delay keeps the autosave out, which is what makes a single logged error the right
    // count below.
    auto store = JsonStore::open(path, {.autosave_delay = 10s});
    ASSERT_TRUE(store);
    // A folder in the file's place makes the final rename fail, whatever the rights.
    std::filesystem::create_directories(path / "occupied");
    test::LogCapture logs;
    (*store)->set("settings", 2);
    const auto saved = (*store)->save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Failed to write '" + path.string() + "': "))
        << saved.error();
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to write"), 1u);
    EXPECT_TRUE(siblings(path).empty()) << "the temporary file is removed";

    std::filesystem::remove_all(path);
    // Nothing was set in between: a failed save leaves its change pending, so save() has something
    // to write.
    EXPECT_TRUE((*store)->save()) << "the next save retries";
    EXPECT_EQ(nlohmann::json::parse(read_file(path))["settings"], 2);
}

// Changes 20 ms apart never leave the store quiet for its delay: the bound alone brings the
// first save, while the burst goes on.
TEST(JsonStore, AChangeIsOnDiskWithinTheBoundWhileChangesKeepComing) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    auto store = JsonStore::open(path, {.autosave_delay = 100ms, .max_autosave_delay = 250ms});
    ASSERT_TRUE(store);
    // The revision of this one change; waiting for it does not wait for the changes of the burst.
    const auto first = (*store)->set("n", 0);
    std::atomic<bool> done{false};
    std::atomic<int> last{0};
    std::jthread burst([&] {
        // The end time stops the thread even if an assertion returns before `done` is set; the
        // jthread's destructor then joins it.
        const auto end = std::chrono::steady_clock::now() + 60s;
        for (int n = 1; !done && std::chrono::steady_clock::now() < end; ++n) {
            std::this_thread::sleep_for(20ms);
            (*store)->set("n", n);
            last = n;
        }
    });
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE((*store)->wait_saved(first));
    const auto waited = std::chrono::steady_clock::now() - asked;
    // Read before the burst is told to stop, so it tells how far the burst had come when the save
    // was reported.
    const int during = last;
    done = true;
    // Joined before the last set, so that no change of the burst can follow -1.
    burst.join();
    // A hang guard, ten times the bound, against a save that waited for the minute's burst.
    EXPECT_LT(waited, 5s) << "saved only when the burst was over";
    // At 20 ms or more apart, 250 changes take at least 5 s, the same limit as above counted in
    // changes.
    EXPECT_LT(during, 250) << "the burst was still under way";
    const auto final_revision = (*store)->set("n", -1);
    ASSERT_TRUE((*store)->wait_saved(final_revision));
    EXPECT_EQ(stored_member(path, "n"), -1);
}

TEST(JsonStore, AFailedSaveIsRetriedWithoutAnotherChangeAndItsWaitersHearWhy) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    // Declared before the store, so it is destroyed after it: the store is given only a pointer.
    RecordingListener listener;
    auto store = JsonStore::open(path, {.autosave_delay = 5ms,
                                        .retry_delay = 20ms,
                                        .max_retry_delay = 100ms,
                                        .listener = &listener});
    ASSERT_TRUE(store);
    std::filesystem::create_directories(path / "occupied");  // the rename fails
    test::LogCapture logs;
    const auto revision = (*store)->set("settings", 7);
    // The wait ends with the first failure and its reason; it does not go on until a retry
    // succeeds.
    const auto waited = (*store)->wait_saved(revision);
    ASSERT_FALSE(waited);
    const std::string why = "Failed to write '" + path.string() + "': ";
    EXPECT_TRUE(waited.error().starts_with(why)) << waited.error();
    EXPECT_EQ((*store)->save_failure(), waited.error());
    // One change was set, so a second and third error can only come from retries. The short retry
    // delays bring them quickly.
    EXPECT_TRUE(eventually([&] { return logs.count(log::Level::Error, why) >= 3; }))
        << "the save is tried again and again";
    EXPECT_EQ(listener.heard().front(), "failed: " + waited.error());

    std::filesystem::remove_all(path);
    EXPECT_TRUE(eventually([&] { return (*store)->save_failure() == std::nullopt; }))
        << "saved once the disk takes it, with no further change";
    EXPECT_EQ(stored_member(path, "settings"), 7);
    // The revision that failed earlier now counts as saved: its waiters heard of a failed attempt,
    // not of a lost change.
    EXPECT_TRUE((*store)->wait_saved(revision));
    // The listener may hear of the recovery a little after save_failure() is cleared, hence
    // another wait.
    EXPECT_TRUE(eventually([&] { return listener.heard().back() == "recovered"; }));
    EXPECT_TRUE(siblings(path).empty()) << "no temporary file is left behind";
}

TEST(JsonStore, AChangeAfterAFailedSaveIsSavedWithoutWaitingForTheBackOff) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    // With an hour until the next retry, only the new change can bring the second save within the
    // test.
    auto store = JsonStore::open(path, {.autosave_delay = 5ms, .retry_delay = 1h});
    ASSERT_TRUE(store);
    std::filesystem::create_directories(path / "occupied");
    test::LogCapture logs;
    // The failed wait shows that the store is now backing off; the folder is removed only after
    // that.
    ASSERT_FALSE((*store)->wait_saved((*store)->set("settings", 1)));
    std::filesystem::remove_all(path);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE((*store)->wait_saved((*store)->set("other", 2)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_EQ(stored_member(path, "settings"), 1) << "the failed change is saved with it";
}

TEST(JsonStore, ForeignMembersAreKeptUpToTheirBudgetAndTheRestDroppedWithOneWarning) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
    // As JSON text this is 202 bytes with its quotes, so it can never fit the budget of 40.
    // Dropping "b" and "d" makes the 404 bytes in the warning.
    const std::string big(200, 'x');
    // Members load in file order: "b" no longer fits once "a" is kept, "c" still does.
    std::ofstream(path) << R"({"mine":")" << big << R"(","a":[1,2,3],"b":")" << big
                        << R"(","c":{"k":true},"d":")" << big << R"("})";
    test::LogCapture logs;
    // Only "mine" is free of the budget. Of the others, "a" takes 7 bytes and "c" 10, which is 17
    // of the 40.
    auto store = JsonStore::open(path, {.members = {.own = {"mine"}, .foreign_bytes = 40}});
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->get("mine"), big) << "an own member is kept whatever its size";
    EXPECT_EQ((*store)->get("a"), (nlohmann::json{1, 2, 3}));
    EXPECT_EQ((*store)->get("b"), std::nullopt);
    EXPECT_EQ((*store)->get("c"), (nlohmann::json{{"k", true}}));
    EXPECT_EQ((*store)->get("d"), std::nullopt);
    ASSERT_EQ(logs.count(log::Level::Warn, "2 of them (404 bytes) were dropped"), 1u);

    // A save writes the whole object again, so the file now loses the dropped members and keeps
    // the foreign ones that fitted.
    ASSERT_TRUE((*store)->wait_saved((*store)->set("mine", 1)));
    EXPECT_EQ(nlohmann::json::parse(read_file(path)),
              (nlohmann::json{{"mine", 1}, {"a", {1, 2, 3}}, {"c", {{"k", true}}}}));
}

TEST(JsonStore, TimestampedCopiesNeverOverwriteEachOther) {
    test::TempHome home;
    const auto path = home.data_dir() / "settings_store.json";
    std::ofstream(path) << "x";
    const auto first = keep_timestamped_copy(path, "unreadable");
    // Called right after the first, when the time in the name may well be the same, so the time
    // alone cannot keep the names apart.
    const auto second = keep_timestamped_copy(path, "unreadable");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The second copy has the content too, so the first call left the original in place.
    EXPECT_EQ(read_file(*second), "x");
}

}  // namespace
}  // namespace wim_dax::kv_store
