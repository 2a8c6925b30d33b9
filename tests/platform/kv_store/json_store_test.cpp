#include "platform/kv_store/json_store.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kv_store/file_write.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::kv_store {
namespace {

using namespace std::chrono_literals;

using test::read_file;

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
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(JsonStore::open(path)->get(), store->get());
    EXPECT_EQ((*store)->get("settings"), std::nullopt);

    (*store)->set("settings", {{"a", 1}});
    (*store)->set("other", "kept");
    EXPECT_EQ((*store)->get("settings"), (nlohmann::json{{"a", 1}}));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before the delay";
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
    for (const std::string bytes : {"caf\xE9", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"}) {
        SCOPED_TRACE(bytes);
        {
            auto store = JsonStore::open(path, {.autosave_delay = 10s});
            ASSERT_TRUE(store);
            (*store)->set("heard", bytes);
            EXPECT_TRUE((*store)->save());
            (*store)->set("heard", bytes + "!");  // left for the close to write
        }
        auto reopened = JsonStore::open(path);
        ASSERT_TRUE(reopened);
        const auto heard = (*reopened)->get("heard");
        ASSERT_TRUE(heard) << read_file(path);
        EXPECT_NE(heard->get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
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
    for (const auto& c : cases) {
        test::TempHome home;
        const auto path = home.data_dir() / "store.json";
        std::ofstream(path) << c.content;
        test::LogCapture logs;
        auto store = JsonStore::open(path);
        ASSERT_TRUE(store);
        EXPECT_EQ((*store)->get("settings"), std::nullopt);
        const auto copies = siblings(path);
        ASSERT_EQ(copies.size(), 1u) << c.content;
        EXPECT_TRUE(copies[0].filename().string().starts_with("store.json.unreadable-"));
        EXPECT_EQ(read_file(copies[0]), c.content);
        EXPECT_EQ(logs.count(log::Level::Warn, c.why), 1u) << c.content;
    }
}

TEST(JsonStore, FailedWriteIsLoggedLeavesNoPartialFileAndIsRetried) {
    test::TempHome home;
    const auto path = home.data_dir() / "store.json";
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
    EXPECT_TRUE((*store)->save()) << "the next save retries";
    EXPECT_EQ(nlohmann::json::parse(read_file(path))["settings"], 2);
}

TEST(JsonStore, TimestampedCopiesNeverOverwriteEachOther) {
    test::TempHome home;
    const auto path = home.data_dir() / "settings_store.json";
    std::ofstream(path) << "x";
    const auto first = keep_timestamped_copy(path, "unreadable");
    const auto second = keep_timestamped_copy(path, "unreadable");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_file(*second), "x");
}

}  // namespace
}  // namespace wim_dax::kv_store
