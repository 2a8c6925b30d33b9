// Pages of the history with their total and whether more rows follow.
#include <limits>

#include <gtest/gtest.h>

#include "history/dictation_stats.h"
#include "history_fixture.h"

namespace wim_dax::history {
namespace {

// Both limits are held as uint64_t, the type of offset and limit. kUint64Max doesn't fit SQLite's
// signed 64-bit integers, so the cases using it show that large values are handled before they
// reach a query.
constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

class HistoryPaging : public test_support::HistoryTest {};

TEST_F(HistoryPaging, PagesOf45Rows) {
    constexpr std::int64_t kRows = 45;
    constexpr std::int64_t kNewest = 1700000000 + kRows - 1;
    for (std::int64_t i = 0; i < kRows; ++i) {
        // Timestamps rise with each insert, while pages come newest first, so the last row
        // inserted heads the first page.
        insert_row({{"timestamp", std::int64_t{1700000000} + i}});
    }
    struct Case {
        std::uint64_t offset;
        std::uint64_t limit;
        std::size_t entries;
        bool has_more;
    };
    // has_more tells whether rows exist beyond offset plus the entries returned. With limit 0,
    // offset 44 still has one row after it and offset 45 has none. The largest pairs would
    // overflow if offset and limit were simply added.
    const std::vector<Case> cases = {
        {0, 20, 20, true},
        {40, 20, 5, false},
        {0, 0, 0, true},
        {44, 0, 0, true},
        {45, 0, 0, false},
        {45, 20, 0, false},
        {1000, 20, 0, false},
        {0, kInt64Max, 45, false},
        {0, kUint64Max, 45, false},
        {kUint64Max, kUint64Max, 0, false},
        {kInt64Max, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("offset {} limit {}", c.offset, c.limit));
        auto page = manager().get_history_entries_page(c.offset, c.limit);
        ASSERT_TRUE(page.has_value()) << page.error();
        EXPECT_EQ(page->total, 45u);
        EXPECT_EQ(page->has_more, c.has_more);
        ASSERT_EQ(page->entries.size(), c.entries);
        // At offset 40 the entry with i = 4 is the oldest row, 1700000044 - 44 = 1700000000. Empty
        // pages skip the loop, so the huge offsets are not cast.
        for (std::size_t i = 0; i < page->entries.size(); ++i) {
            EXPECT_EQ(page->entries[i].timestamp,
                      kNewest - static_cast<std::int64_t>(c.offset + i));
        }
    }
}

TEST_F(HistoryPaging, HandDeletedRecordingLeavesPageTableAndTotal) {
    insert_row({{"timestamp", std::int64_t{1}}});
    const auto gone = insert_row({{"timestamp", std::int64_t{2}}, {"file_name", "gone.wav"}});
    insert_row({{"timestamp", std::int64_t{3}}});
    // Deleted behind the manager's back; reading the page is what notices it.
    std::filesystem::remove(recordings_dir() / "gone.wav");
    auto page = manager().get_history_entries_page(0, 20);
    ASSERT_TRUE(page.has_value()) << page.error();
    // The total already leaves out the row dropped during this same read.
    EXPECT_EQ(page->total, 2u);
    EXPECT_FALSE(page->has_more);
    ASSERT_EQ(page->entries.size(), 2u);
    for (const auto& entry : page->entries) {
        EXPECT_NE(entry.id, gone);
    }
    EXPECT_EQ(row_count(), 2);
    // The statistics agree with the page, as the row is gone from the table and not merely hidden.
    EXPECT_EQ(get_dictation_stats(manager()).value().total_sessions, 2u);
}

}  // namespace
}  // namespace wim_dax::history
