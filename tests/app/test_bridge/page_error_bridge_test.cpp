// A page's own failure, sent by the page, lands in the user's log file of the running program as
// one line that names the window, whatever the page's text holds.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/eventually.h"
#include "support/file_bytes.h"

namespace wim_dax::app::test_bridge {
namespace {

using namespace std::chrono_literals;

// Reads the log back as lines, so a raw newline let through from a page's message shows up as an
// extra element that the test can see.
class PageErrorLog : public RunningAppSession {
protected:
    // Reads the whole file again on each call, which lets a caller poll it while the program is
    // still writing.
    std::vector<std::string> log_lines() const {
        std::istringstream text(
            test::read_file(home_.data_dir() / "com.tavrolin.wimdax" / "logs" / "wim_dax.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(PageErrorLog, APagesFailureIsOneLineOfTheUsersLogNamingItsWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The text after the newline has the shape of a log record's own start, and the message ends
    // in a terminal escape sequence. The hex escape stops at the '[', which is no hex digit.
    const std::string failure =
        "Section \"history\" failed to load: TypeError: Importing a module script failed.\n"
        "[2026-01-01][00:00:00][wim_dax][INFO] a forged line\x1b[2J";
    EXPECT_EQ(invoke(1, "log_page_error", {{"message", failure}})["status"], "ok")
        << app_->output();

    std::vector<std::string> found;
    ASSERT_TRUE(test::eventually([&] {
        // Each try starts from an empty list; without this a line seen in two polls would be
        // counted twice and fail the size check below.
        found.clear();
        for (const auto& line : log_lines()) {
            if (line.find("Importing a module script failed.") != std::string::npos) {
                found.push_back(line);
            }
        }
        return !found.empty();
    })) << app_->output();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("[ERROR]"), std::string::npos) << found[0];
    // The expected text runs on from "failed." to "[2026-01-01]" with a space between, which shows
    // that the newline was replaced and the rest of the message kept.
    EXPECT_NE(found[0].find("Window 'main': Section \"history\" failed to load: TypeError: "
                            "Importing a module script failed. [2026-01-01]"),
              std::string::npos)
        << found[0];
    EXPECT_EQ(found[0].find('\x1b'), std::string::npos) << found[0];
    // The forged text may stand inside the page's line but must not begin one, where it would read
    // as a record of its own.
    for (const auto& line : log_lines()) {
        EXPECT_FALSE(line.starts_with("[2026-01-01]")) << line;
    }

    // A call without the message argument is answered with an error.
    const auto refused = invoke(2, "log_page_error", json::object());
    EXPECT_EQ(refused["status"], "error") << refused.dump();
}

}  // namespace
}  // namespace wim_dax::app::test_bridge
