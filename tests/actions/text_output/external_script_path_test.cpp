/*
 * Checks validate_external_script_path, which answers either the canonical path of a script or a
 * sentence saying why it is refused. The tests build real files, links and folders with chosen
 * modes under a temporary home, because the outcome depends on what the file system reports.
 * Refusals are compared word for word, so a reworded sentence in the validator has to be changed
 * here too.
 */
#include "actions/text_output/external_script_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::actions::text_output {
namespace {

namespace fs = std::filesystem;

class ExternalScriptPath : public ::testing::Test {
protected:
    // The separate chmod is not filtered by the umask; under a umask of 022, a file created with
    // 0777 would come out as 0755 and no longer be writable by others.
    fs::path script(const std::string& name, mode_t mode) {
        const fs::path path = home_.root() / name;
        test::write_file(path, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), mode);
        return path;
    }

    test::TempHome home_;
};

TEST_F(ExternalScriptPath, RefusesEachUnusablePathWithItsSentence) {
    const fs::path plain = script("plain.sh", 0644);
    const fs::path shared = script("shared.sh", 0777);
    const fs::path folder = home_.root() / "folder";
    fs::create_directory(folder);
    struct Case {
        std::string path;
        std::string error;
    };
    // plain.sh (0644) lacks only the execute bit, while shared.sh (0777) is executable and so
    // reaches the write check. The length 8 keeps the embedded NUL and the b after it; without it
    // the string would end at "/tmp/a".
    const Case cases[] = {
        {"", "External script path is empty."},
        {"  \t ", "External script path is empty."},
        {"relative/script.sh", "External script path must be absolute."},
        {(home_.root() / "missing.sh").string(),
         "External script path is not accessible: No such file or directory (os error 2)"},
        {std::string("/tmp/a\0b", 8),
         "External script path is not accessible: file name contained an unexpected NUL byte"},
        {folder.string(), "External script path must point to a file."},
        {plain.string(), "External script file must be executable."},
        {shared.string(),
         "External script file must not be writable by other users, since it receives every "
         "dictation."},
    };
    for (const Case& c : cases) {
        auto result = validate_external_script_path(c.path);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), c.error) << c.path;
    }
}

// Each of these would run the dictation, which arrives on standard input, as commands.
TEST_F(ExternalScriptPath, RefusesShellsInterpretersAndLaunchers) {
    const fs::path copy = home_.root() / "python3.11";
    fs::copy_file("/usr/bin/env", copy);
    ::chmod(copy.c_str(), 0755);
    for (const std::string& path : {std::string("/bin/sh"), std::string("/usr/bin/env"),
                                    std::string("/bin/bash"), copy.string()}) {
        auto result = validate_external_script_path(path);
        ASSERT_FALSE(result.has_value()) << path;
        // The message names the resolved file: where /bin/sh links to dash, the expected name is
        // 'dash'.
        const std::string name = fs::canonical(path).filename().string();
        EXPECT_EQ(result.error(),
                  "External script must be a script of your own, not the program '" + name +
                      "': it would run the dictated text as commands.");
    }
}

TEST_F(ExternalScriptPath, AnswersTheCanonicalPathOfAnExecutableFile) {
    const fs::path target = script("paste.sh", 0700);
    const fs::path link = home_.root() / "link.sh";
    fs::create_symlink(target, link);
    const std::string canonical = fs::canonical(target).string();
    for (const std::string& path : {" " + target.string() + "\n", link.string(),
                                    (home_.root() / "folder-gone" / ".." / "paste.sh").string()}) {
        // The file system resolves ".." through the real folder, so folder-gone must exist before
        // the call or the path would count as missing.
        if (path.find("folder-gone") != std::string::npos) {
            fs::create_directory(home_.root() / "folder-gone");
        }
        auto result = validate_external_script_path(path);
        ASSERT_TRUE(result.has_value()) << path << ": " << result.error();
        EXPECT_EQ(*result, canonical);
    }
}

TEST_F(ExternalScriptPath, RefusesAScriptOwnedByAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    // Mode 0755 passes the execute and write checks, leaving the owner as the reason for refusal.
    const fs::path foreign = script("foreign.sh", 0755);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    auto result = validate_external_script_path(foreign.string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "External script file must belong to you or to the system administrator, since it "
              "receives every dictation.");
}

}  // namespace
}  // namespace wim_dax::actions::text_output
