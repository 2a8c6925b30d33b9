#include "commands/relaunch/relaunch_watcher.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/relaunch/relaunch_commands.h"
#include "platform/process/child_spawn.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::commands::relaunch {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RelaunchWatcher, ScriptWaitsForTheProcessThenExecutesThePath) {
    const std::vector<std::string> expected = {
        "",
        "original_pid=\"$1\"",
        "app_path=\"$2\"",
        "attempts=0",
        "",
        "while kill -0 \"$original_pid\" 2>/dev/null && [ \"$attempts\" -lt 1200 ]; do",
        "  sleep 0.5",
        "  attempts=$((attempts + 1))",
        "done",
        "",
        "if ! kill -0 \"$original_pid\" 2>/dev/null; then",
        "  sleep 1.5",
        "  exec \"$app_path\"",
        "fi",
    };
    const std::string_view script = relaunch_watcher_script();
    EXPECT_EQ(lines_of(script), expected);
    EXPECT_TRUE(script.ends_with("fi\n"));
}

TEST(RelaunchWatcher, ArgumentsCarryThePidAndPathAsParameters) {
    const std::vector<std::string> expected = {"/bin/sh",
                                               "-c",
                                               std::string(relaunch_watcher_script()),
                                               "wim-dax-permission-relaunch",
                                               "4242",
                                               "/opt/Wim Dax/$(x)/wim_dax"};
    EXPECT_EQ(relaunch_watcher_argv(4242, "/opt/Wim Dax/$(x)/wim_dax"), expected);
}

TEST(RelaunchWatcher, AppImageWinsOnlyWhenItNamesAFile) {
    test::TempHome home;
    const fs::path image = home.root() / "Wim_Dax.AppImage";
    test::write_file(image, "image");
    const fs::path executable = "/tmp/.mount_x/usr/bin/wim_dax";
    const struct {
        std::optional<std::string> appimage;
        fs::path expected;
    } cases[] = {{image.string(), image},
                 {std::nullopt, executable},
                 {"", executable},
                 {home.root().string(), executable},
                 {(home.root() / "missing").string(), executable}};
    for (const auto& c : cases) {
        EXPECT_EQ(relaunch_app_path(executable, c.appimage), c.expected)
            << c.appimage.value_or("(unset)");
    }
}

// A process that ends soon, and the marker program the watcher is to start once it has.
class RelaunchWatcherRun : public ::testing::Test {
protected:
    RelaunchWatcherRun() {
        test::write_file(marker_,
                         "#!/bin/sh\n"
                         "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                         "sid=$(awk '{print $6}' /proc/$$/stat)\n"
                         "{ echo ran; pwd; echo \"$streams\"; test \"$sid\" = $$ && echo leader\n"
                         "  echo \"args:$#\"; echo end; } >> '" +
                             ran_.string() + "'\n");
        fs::permissions(marker_, fs::perms::owner_all);
    }

    pid_t start_short_child() {
        auto pid = process::spawn_child({.program = "sleep", .argv = {"sleep", "0.3"}});
        EXPECT_TRUE(pid) << pid.error();
        return pid ? *pid : 0;
    }

    // Reaps the short child (so that it is gone, not a zombie) and returns when it ended.
    static Clock::time_point reap(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Clock::now();
    }

    // When the marker's record appeared complete, or none within `limit`.
    std::optional<Clock::time_point> wait_for_marker(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (fs::exists(ran_) && test::read_file(ran_).ends_with("end\n")) {
                return Clock::now();
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    void expect_ran_once_detached() {
        std::this_thread::sleep_for(1200ms);  // a second start would have come by now
        EXPECT_EQ(lines_of(test::read_file(ran_)),
                  (std::vector<std::string>{"ran", "/", "/dev/null", "/dev/null", "/dev/null",
                                            "leader", "args:0", "end"}));
    }

    test::TempHome home_;
    fs::path marker_ = home_.root() / "relaunched app";
    fs::path ran_ = home_.root() / "ran.txt";
};

TEST_F(RelaunchWatcherRun, StartsTheAppOnceAboutOneAndAHalfSecondsAfterTheProcessEnded) {
    const pid_t child = start_short_child();
    ASSERT_TRUE(start_relaunch_watcher("test", {.pid = child, .executable = marker_}));
    const auto ended = reap(child);
    const auto appeared = wait_for_marker(6s);
    ASSERT_TRUE(appeared) << "the watcher never started the app";
    const auto delay = std::chrono::duration<double>(*appeared - ended).count();
    EXPECT_GE(delay, 1.5);
    EXPECT_LE(delay, 2.5);
    expect_ran_once_detached();
}

TEST_F(RelaunchWatcherRun, TheReasonOnlyReachesTheLog) {
    const fs::path touched = home_.root() / "touched";
    const std::string reason =
        "$(touch '" + touched.string() + "')`touch '" + touched.string() + "'`";
    const pid_t child = start_short_child();
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_relaunch_commands(
        dispatcher, {.target = [&]() -> std::expected<RelaunchTarget, std::string> {
            return RelaunchTarget{.pid = child, .executable = marker_};
        }}));
    test::LogCapture log;
    const auto answer =
        dispatcher.invoke("prepare_macos_permission_relaunch", "main", {{"reason", reason}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_TRUE(log.contains("Prepared macOS permission relaunch watcher for " + reason +
                             " using " + marker_.string()));
    reap(child);
    ASSERT_TRUE(wait_for_marker(6s));
    expect_ran_once_detached();
    EXPECT_FALSE(fs::exists(touched)) << "the reason ran as a command";
}

TEST(RelaunchWatcher, NoScreenRecordingPermissionStartsNoWatcher) {
    int looked_up = 0;
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_relaunch_commands(
        dispatcher, {.target = [&]() -> std::expected<RelaunchTarget, std::string> {
            ++looked_up;
            return std::unexpected(std::string("unused"));
        }}));
    const auto answer = dispatcher.invoke("open_screen_recording_settings", "main", {});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to open Screen Recording settings: this desktop has no screen recording "
              "permission to grant.");
    EXPECT_EQ(looked_up, 0);

    const auto relaunch =
        dispatcher.invoke("prepare_macos_permission_relaunch", "main", {{"reason", ""}});
    ASSERT_FALSE(relaunch);
    EXPECT_EQ(relaunch.error(), "unused") << "the lookup's failure is the answer";
    EXPECT_EQ(looked_up, 1);
}

TEST(RelaunchWatcher, ThisProcessIsTheDefaultTarget) {
    const auto target = current_relaunch_target();
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(target->pid, ::getpid());
    EXPECT_EQ(target->executable, fs::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace wim_dax::commands::relaunch
