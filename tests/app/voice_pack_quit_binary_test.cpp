// Quitting the running program while a voice pack downloads: the download is cancelled, the
// installer it waits for is stopped, and the program ends at once instead of leaving either
// behind. pip is a stand-in on PATH that never finishes its download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/test_bridge/running_app_session.h"
#include "support/eventually.h"
#include "support/process.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class VoicePackQuitBinary : public test_bridge::RunningAppSession {
protected:
    // python3 as the system has it, except that "python3 -m pip download" hangs.
    void put_hanging_pip_on_path() {
        const auto bin = home_.root() / "bin";
        fs::create_directories(bin);
        const auto script = bin / "python3";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "if [ \"$1 $2 $3\" = \"-m pip download\" ]; then\n"
                              << "  echo $$ > '" << pip_pid_file().string() << "'\n"
                              << "  exec sleep 600\n"
                              << "fi\n"
                              << "exec /usr/bin/python3 \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
    }

    fs::path pip_pid_file() const { return home_.root() / "pip.pid"; }

    pid_t pip_pid() const {
        pid_t pid = 0;
        std::ifstream(pip_pid_file()) >> pid;
        return pid;
    }
};

TEST_F(VoicePackQuitBinary, AQuitDuringTheDownloadCancelsItAndStopsItsInstaller) {
    put_hanging_pip_on_path();
    start();
    const auto started =
        invoke(1, "download_tts_pack", {{"packId", "tts-sherpa-en-us-ljspeech-medium"}});
    ASSERT_EQ(started["status"], "ok") << started.dump() << app_->output();
    ASSERT_TRUE(test::eventually([&] { return pip_pid() > 0; }, 60s)) << app_->output();

    const auto quit_at = std::chrono::steady_clock::now();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
    EXPECT_LT(std::chrono::steady_clock::now() - quit_at, 45s)
        << "a hang guard: the installer never ends\n"
        << app_->output();
    EXPECT_TRUE(test::wait_until_ended(pip_pid(), 5s)) << "the installer outlived the program";
}

}  // namespace
}  // namespace wim_dax::app
