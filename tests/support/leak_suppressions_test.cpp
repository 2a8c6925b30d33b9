// LeakSanitizer reads the suppressions of the files whose tests ran in the process, and only
// those: another file's lines would hide leaks from tests that never asked for them.

#include "support/leak_suppressions.h"

#include <string>

#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions();

namespace wim_dax::test {

// Asked for by a file with no test of its own (leak_suppressions_elsewhere.cpp).
bool suppress_leaks_elsewhere();

namespace {

[[maybe_unused]] const bool kOwnLeaks = suppress_leaks("leak:libwim_dax_own_leaks.so\n");
[[maybe_unused]] const bool kOtherLeaks = suppress_leaks_elsewhere();

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(LeakSuppressions, ARunningTestOfTheFileChoosesItsLinesAndNoOtherFilesLines) {
    const std::string chosen = __lsan_default_suppressions();
    EXPECT_EQ(count_of(chosen, "leak:libwim_dax_own_leaks.so\n"), 1) << chosen;
    EXPECT_EQ(count_of(chosen, "leak:libwim_dax_other_leaks.so"), 0) << chosen;
}

}  // namespace
}  // namespace wim_dax::test
