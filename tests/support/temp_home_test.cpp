/*
 * Checks TempHome against the real process environment and file system: where the variables point
 * while it lives, what is left once it ends, and that two living homes have separate roots.
 */
#include "support/temp_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

// Nullopt tells an unset variable from an empty one.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TempHome, PointsHomeAndXdgFoldersIntoItsOwnFolder) {
    TempHome home;
    const struct {
        const char* variable;
        std::filesystem::path expected;
    } cases[] = {
        {"HOME", home.home()},
        {"XDG_CONFIG_HOME", home.config_dir()},
        {"XDG_DATA_HOME", home.data_dir()},
        {"XDG_CACHE_HOME", home.cache_dir()},
        {"XDG_STATE_HOME", home.state_dir()},
        {"XDG_RUNTIME_DIR", home.runtime_dir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // The expected folders come from the accessors, so this ties each variable to the folder
        // that the accessor reports.
        ASSERT_EQ(env(c.variable), c.expected.string());
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        EXPECT_EQ(c.expected.parent_path(), home.root());
    }
    struct stat info {};
    ASSERT_EQ(stat(home.runtime_dir().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: 0700 lets only the owner in.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(TempHome, RestoresTheEnvironmentAndRemovesItsFolder) {
    // One variable starts set and the other unset, so both ways of restoring are exercised:
    // putting a value back and removing a name.
    setenv("WIM_DAX_STT_MODEL_ROOT", "/developer/models", 1);
    unsetenv("WIM_DAX_API_PORT");
    const auto home_before = env("HOME");
    std::filesystem::path root;
    {
        TempHome home;
        root = home.root();
        EXPECT_EQ(env("WIM_DAX_STT_MODEL_ROOT"), std::nullopt) << "inherited overrides are cleared";
        const auto models = home.override_dir("WIM_DAX_STT_MODEL_ROOT");
        EXPECT_EQ(env("WIM_DAX_STT_MODEL_ROOT"), models.string());
        EXPECT_TRUE(std::filesystem::is_directory(models));
        home.set_env("WIM_DAX_API_PORT", "9999");
        // A folder inside a folder makes sure the removal is recursive.
        std::filesystem::create_directories(home.data_dir() / "nested");
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(env("HOME"), home_before);
    EXPECT_EQ(env("WIM_DAX_STT_MODEL_ROOT"), "/developer/models");
    EXPECT_EQ(env("WIM_DAX_API_PORT"), std::nullopt);
    // This value was set outside the home, so nothing else clears it for later tests in the
    // process.
    unsetenv("WIM_DAX_STT_MODEL_ROOT");
}

TEST(TempHome, TwoHomesNeverShareAFolder) {
    TempHome first;
    const auto first_root = first.root();
    // Destruction runs in reverse, so `second` restores what `first` had set before `first`
    // restores the outer environment.
    TempHome second;
    EXPECT_NE(first_root, second.root());
}

}  // namespace
}  // namespace wim_dax::test
