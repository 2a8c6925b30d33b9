/*
 * Checks the text of a log line and the way records reach the sinks. The formatting tests call
 * format_line directly with fixed times, while the threading test logs through the public calls
 * and reads the records back from a capture that stands in as a sink.
 */
#include "platform/log/log.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace wim_dax::log {
namespace {

using namespace std::chrono;

// The 999 milliseconds are cut off, not rounded: the line says 09:05:07, not 09:05:08.
TEST(Log, LineHasTheBracketedUtcDateTimeTargetAndLevel) {
    // 2026-01-31 09:05:07 UTC
    const auto time = sys_days{year{2026} / January / 31} + hours{9} + minutes{5} + seconds{7} +
                      milliseconds{999};
    const struct {
        Level level;
        const char* expected;
    } cases[] = {
        {Level::Error, "[2026-01-31][09:05:07][asset_server][ERROR] bound"},
        {Level::Warn, "[2026-01-31][09:05:07][asset_server][WARN] bound"},
        {Level::Info, "[2026-01-31][09:05:07][asset_server][INFO] bound"},
        {Level::Debug, "[2026-01-31][09:05:07][asset_server][DEBUG] bound"},
        {Level::Trace, "[2026-01-31][09:05:07][asset_server][TRACE] bound"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_line({time, c.level, "asset_server", "bound"}), c.expected);
    }
}

TEST(Log, SinksReceiveFormattedRecordsFromEveryThread) {
    test::LogCapture capture;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                info("storage_paths", "thread {} line {}", t, i);
            }
        });
    }
    // Destroying a jthread joins it, so the 100 records of the four threads are in before the
    // warning below. Without this the warning might not be the last record.
    threads.clear();
    warn("tray", "Failed to create tray icon; continuing without tray: {}", "no host");

    const auto records = capture.records();
    // Four threads with 25 lines each, plus the warning.
    ASSERT_EQ(records.size(), 101u);
    EXPECT_EQ(records.back().target, "tray");
    EXPECT_EQ(records.back().message,
              "Failed to create tray icon; continuing without tray: no host");
    EXPECT_EQ(capture.count(Level::Info, "line 24"), 4u);
    EXPECT_EQ(capture.count(Level::Warn, "line"), 0u);
}

// A value a line quotes, from a setting or a file, can neither drive the terminal that shows the
// log nor start a line of its own: escaped in the line, as the sinks write it.
TEST(Log, ControlsAndBrokenBytesInALineAreWrittenAsEscapes) {
    // A bare day counts as midnight, hence 00:00:00 in the expected lines.
    const auto time = sys_days{year{2026} / January / 31};
    const struct {
        std::string message;
        const char* line;
    } cases[] = {
        {"Selected model '\x1b[2J\x1b[31mfake' not found",
         "Selected model '\\x1b[2J\\x1b[31mfake' not found"},
        {"a\nERROR forged line", "a\\x0aERROR forged line"},
        {"bad \xC3( bytes", "bad \\xc3( bytes"},
        {"\xE2\x96\x81word and \xC2\x9B", "\xE2\x96\x81word and \\xc2\\x9b"},
    };
    for (const auto& c : cases) {
        // Escaping goes byte by byte. In "\xC3(" the lead byte has no continuation, so it is
        // escaped and the bracket stays. The three bytes of U+2581 are valid, printable UTF-8 and
        // pass unchanged, while C2 9B is valid too but encodes the control character U+009B, so
        // both its bytes are escaped.
        EXPECT_EQ(format_line({time, Level::Info, "model_manager", c.message}),
                  std::string("[2026-01-31][00:00:00][model_manager][INFO] ") + c.line);
    }
}

}  // namespace
}  // namespace wim_dax::log
