// A program's output handed over piece by piece: all of it when the sink takes it, and the
// program killed and reaped as soon as the sink refuses more.
#include "platform/process/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace wim_dax::process {
namespace {

TEST(ProgramRun, TheSinkTakesTheOutputAndCanStopTheProgram) {
    const struct {
        const char* name;
        std::string script;
        std::size_t refuse_after;  // bytes the sink takes before it refuses the next piece
        std::size_t taken;
        bool stopped;
        std::optional<int> exit_code;
    } cases[] = {
        {"all of it",
         "head -c 300000 /dev/zero; echo said >&2; head -c 100000 /dev/zero >&2; exit 4", 1'000'000,
         300'000, false, 4},
        {"endless output stopped", "exec yes", 200'000, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t taken = 0;
        const auto run = run_streaming({"sh", "-c", c.script}, [&](std::string_view piece) {
            if (taken + piece.size() > c.refuse_after) {
                return false;
            }
            taken += piece.size();
            return true;
        });
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->stopped, c.stopped);
        EXPECT_EQ(run->exit_code, c.exit_code) << "a stopped program is killed";
        EXPECT_TRUE(run->standard_output.empty()) << "nothing is kept beside the sink";
        if (!c.stopped) {
            EXPECT_EQ(taken, c.taken);
            EXPECT_EQ(run->standard_error.size(), 65'536u) << "standard error kept to 64 KiB";
            EXPECT_TRUE(run->standard_error.starts_with("said\n"));
        } else {
            EXPECT_LE(taken, c.refuse_after);
        }
    }
}

}  // namespace
}  // namespace wim_dax::process
