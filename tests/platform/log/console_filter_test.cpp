/*
 * Checks how a console filter string is parsed into per-target levels and how a console sink
 * applies the result. Table rows go through parse and then either allows or the error text, so
 * each row is a small specification of the directive syntax. The last test joins the parts: a
 * parsed filter goes into a sink, the sink into the process-wide list, and the logging calls are
 * read back from a temporary stream.
 */
#include "platform/log/console_filter.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/log/console_sink.h"

namespace wim_dax::log {
namespace {

// A directive with '=' applies to targets that begin with its name, and the longest such name
// decides. With "debug,http=error,http_api=trace", "http_client" matches only http, so a warning
// is hidden, while "http_api" matches both and takes trace. A bare word is the default level, so
// in "error,error=off" the second "error" is a target name.
TEST(ConsoleFilter, MostSpecificMatchingDirectiveDecides) {
    const struct {
        const char* filter;
        Level level;
        const char* target;
        bool shown;
    } cases[] = {
        {"info", Level::Info, "asset_server", true},
        {"info", Level::Debug, "asset_server", false},
        {"warn,http_api=trace", Level::Trace, "http_api", true},
        {"warn,http_api=trace", Level::Trace, "http_api_routes", true},  // a plain text prefix
        {"warn,http_api=trace", Level::Info, "asset_server", false},
        {"debug,http=error,http_api=trace", Level::Warn, "http_client", false},
        {"debug,http=error,http_api=trace", Level::Debug, "http_api", true},
        {"http_api=debug", Level::Error, "tray", false},  // no default: other targets are quiet
        {"error,error=off", Level::Error, "error_report", false},
        {"TRACE", Level::Trace, "any", true},
        {" debug , tray = warn ", Level::Info, "tray", false},
        {"info,info=debug", Level::Debug, "info", true},
        {"trace,tray=info,tray=error", Level::Warn, "tray", false},  // the later one wins
        {"off", Level::Error, "wim_dax", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.target);
        const auto filter = ConsoleFilter::parse(c.filter);
        // Stops before the filter is dereferenced below, since a failed parse holds an error and
        // no filter.
        ASSERT_TRUE(filter) << filter.error();
        EXPECT_EQ(filter->allows(c.level, c.target), c.shown);
    }
}

TEST(ConsoleFilter, DefaultShowsInfoAndAboveEverywhere) {
    // No parsing here: the default constructor alone has to give the info level, and an empty
    // target is accepted like any other.
    const ConsoleFilter filter;
    EXPECT_TRUE(filter.allows(Level::Error, "x"));
    EXPECT_TRUE(filter.allows(Level::Info, ""));
    EXPECT_FALSE(filter.allows(Level::Debug, "x"));
}

// The message quotes the part at fault: the level alone when the level is unknown, the whole
// directive when its shape is wrong. "tray=" has an empty level, hence the empty quotes, and " ,
// ," leaves nothing once the blank pieces are skipped.
TEST(ConsoleFilter, UnreadableValuesNameTheirFault) {
    const struct {
        const char* filter;
        const char* message;
    } cases[] = {
        {"verbose", "'verbose' is not a log level (use off, error, warn, info, debug or trace)"},
        {"tray=loud", "'loud' is not a log level (use off, error, warn, info, debug or trace)"},
        {"=debug", "the directive '=debug' names no target before '='"},
        {"tray=debug=1", "the directive 'tray=debug=1' has more than one '='"},
        {"tray=", "'' is not a log level (use off, error, warn, info, debug or trace)"},
        {" , ,", "the value holds no directive"},
    };
    for (const auto& c : cases) {
        const auto filter = ConsoleFilter::parse(c.filter);
        ASSERT_FALSE(filter) << c.filter;
        EXPECT_EQ(filter.error(), c.message);
    }
}

TEST(ConsoleFilter, ConsoleShowsOnlyWhatItsFilterAllows) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // The sinks are shared by the whole process, so those left by earlier code are removed first.
    reset_sinks();
    add_sink(
        std::make_shared<ConsoleSink>(ConsoleFilter::parse("info,tray=debug").value(), stream));
    EXPECT_FALSE(enabled(Level::Debug, "asset_server")) << "callers can skip building the line";
    EXPECT_TRUE(enabled(Level::Debug, "tray"));
    debug("asset_server", "hidden");
    debug("tray", "shown");
    warn("asset_server", "also shown");
    // Drops the sink before the stream is read and closed, so no later log line can be written to
    // a closed stream.
    reset_sinks();

    std::rewind(stream);
    char buffer[512] = {};
    // The length comes from fread, so the text needs no terminating zero.
    const std::string text(buffer, std::fread(buffer, 1, sizeof buffer, stream));
    std::fclose(stream);
    // The search starts at the bracket that ends the time, because the date and time differ from
    // run to run.
    EXPECT_NE(text.find("][tray][DEBUG] shown\n"), std::string::npos) << text;
    EXPECT_NE(text.find("][asset_server][WARN] also shown\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
}

}  // namespace
}  // namespace wim_dax::log
