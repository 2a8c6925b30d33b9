/*
 * Drives the file sink against real files in a temporary home: which lines the process-wide file
 * level lets through, when the file starts over, and what opening does with an earlier or
 * unreachable file. The tests read the file while the sink is still open, so they also rely on
 * written lines being visible without a close. A fixed time makes the expected text and the byte
 * counts exact.
 */
#include "platform/log/file_sink.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/log/file_log_level.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::log {
namespace {

using test::read_file;

using namespace std::chrono;

// A whole number of seconds, printed as [2026-01-31][09:05:07].
const auto kTime = sys_days{year{2026} / January / 31} + hours{9} + minutes{5} + seconds{7};

// Keeps the process-wide level as it was.
class FileLevel {
public:
    // The exchange sets the new level and returns the old one in a single atomic step; the
    // destructor puts the old one back at the end of the scope, also when an assertion leaves the
    // test early.
    explicit FileLevel(std::uint8_t level) : saved_(file_log_level.exchange(level)) {}
    ~FileLevel() { file_log_level.store(saved_); }

private:
    std::uint8_t saved_;
};

TEST(LogFile, WritesTheLinesTheFileLevelAllows) {
    test::TempHome home;
    const auto path = home.root() / "wim_dax.log";
    auto sink = FileSink::open(path);
    ASSERT_TRUE(sink) << sink.error();
    {
        FileLevel level(3);
        (*sink)->write({kTime, Level::Info, "asset_server", "listening"});
        (*sink)->write({kTime, Level::Debug, "asset_server", "hidden at info"});
        // The query follows the same level as write, so a caller can ask before building a line.
        EXPECT_FALSE((*sink)->enabled(Level::Debug, "asset_server"));
    }
    {
        FileLevel level(9);  // above trace counts as trace
        (*sink)->write({kTime, Level::Trace, "tray", "shown above 5"});
    }
    {
        FileLevel level(0);
        (*sink)->write({kTime, Level::Error, "tray", "nothing when off"});
    }
    EXPECT_EQ(read_file(path),
              "[2026-01-31][09:05:07][asset_server][INFO] listening\n"
              "[2026-01-31][09:05:07][tray][TRACE] shown above 5\n");
}

TEST(LogFile, BeginsAgainBeforeALineWouldPassTheLimit) {
    test::TempHome home;
    const auto path = home.root() / "wim_dax.log";
    auto sink = FileSink::open(path);
    ASSERT_TRUE(sink) << sink.error();
    // Each line is 100 bytes, so 5,000 fill the file exactly to 500,000 bytes.
    const std::string prefix = "[2026-01-31][09:05:07][t][INFO] ";
    // The prefix is 32 bytes and the newline 1, which leaves 67 for the message.
    const std::string message(100 - prefix.size() - 1, 'x');
    for (int i = 0; i < 5000; ++i) {
        (*sink)->write({kTime, Level::Info, "t", message});
    }
    EXPECT_EQ(std::filesystem::file_size(path), 500'000u) << "a file exactly at the limit is kept";
    (*sink)->write({kTime, Level::Info, "t", "first of the new file"});
    // One more line would pass the limit, so the old 5,000 are gone and the file holds just the
    // new one.
    EXPECT_EQ(read_file(path), prefix + "first of the new file\n");
}

TEST(LogFile, AnOversizedFileFromAnEarlierRunIsDeletedAtStart) {
    const struct {
        std::size_t earlier_bytes;
        bool kept;
    } cases[] = {{600'000, false}, {500'001, false}, {500'000, true}, {10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier_bytes);
        test::TempHome home;
        const auto path = home.root() / "wim_dax.log";
        // One byte is held back for the newline, so the size is exact. The temporary stream closes
        // at the end of this statement, so the bytes are on disk before the sink opens the file.
        std::ofstream(path) << std::string(c.earlier_bytes - 1, 'o') << '\n';
        auto sink = FileSink::open(path);
        ASSERT_TRUE(sink) << sink.error();
        // Zero means the old file was removed and an empty one created in its place; 500,000 bytes
        // is still within the limit.
        EXPECT_EQ(std::filesystem::file_size(path), c.kept ? c.earlier_bytes : 0);
    }
}

TEST(LogFile, AFolderThatCannotHoldTheFileIsNamed) {
    test::TempHome home;
    // The folder "missing" is not created here, and opening is expected to fail rather than create
    // it.
    const auto path = home.root() / "missing" / "wim_dax.log";
    const auto sink = FileSink::open(path);
    ASSERT_FALSE(sink);
    EXPECT_EQ(sink.error(),
              "The log file " + path.string() + " cannot be opened: No such file or directory.");
}

}  // namespace
}  // namespace wim_dax::log
