/*
 * Checks lid_closed over a made-up ACPI folder: a missing lid, a missing state file and an open
 * lid all count as not closed.
 */
#include "platform/power/lid_state.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace wim_dax::platform::power {
namespace {

TEST(LidState, ClosedOnlyWhenAnAcpiLidSaysSo) {
    test::TempHome home;
    const auto root = home.root() / "lid";
    EXPECT_FALSE(lid_closed(root)) << "no lid at all";

    std::filesystem::create_directories(root / "LID0");
    EXPECT_FALSE(lid_closed(root)) << "no state file";
    // The temporary stream closes at the end of the statement, so the text is written out before
    // it is read.
    std::ofstream(root / "LID0" / "state") << "state:      open\n";
    EXPECT_FALSE(lid_closed(root));
    std::ofstream(root / "LID0" / "state") << "state:      closed\n";
    EXPECT_TRUE(lid_closed(root));
}

}  // namespace
}  // namespace wim_dax::platform::power
