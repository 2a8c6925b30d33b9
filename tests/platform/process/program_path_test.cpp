// Finding a program in the folders of PATH.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/program_path.h"
#include "support/temp_home.h"

namespace wim_dax::process {
namespace {

namespace fs = std::filesystem;

TEST(ProgramPath, TheFirstRegularFileOfThatNameInPathOrder) {
    test::TempHome home;
    const auto first = home.root() / "first";
    const auto second = home.root() / "second";
    fs::create_directories(first / "tool");  // a folder of that name is no program
    fs::create_directories(second);
    std::ofstream(second / "tool") << "#!/bin/sh\n";
    std::ofstream(first / "other") << "#!/bin/sh\n";
    home.set_env("PATH", first.string() + "::" + second.string());
    EXPECT_EQ(find_on_path("tool"), second / "tool");
    EXPECT_EQ(find_on_path("other"), first / "other");
    EXPECT_EQ(find_on_path("missing"), std::nullopt);
    home.unset_env("PATH");
    EXPECT_EQ(find_on_path("tool"), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::process
