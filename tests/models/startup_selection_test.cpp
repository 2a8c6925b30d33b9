// The application itself, started without windows, picks and follows a model for dictation.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "model_harness.h"

extern char** environ;

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application running in the background until it is stopped or the test ends.
class RunningApplication {
public:
    RunningApplication() {
        char* argv[] = {const_cast<char*>(WIM_DAX_BINARY), nullptr};
        if (posix_spawn(&pid_, WIM_DAX_BINARY, nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
    }
    ~RunningApplication() { (void)stop(); }
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    // The drive watcher runs once the managers exist: then start-up is over. Its thread name is
    // cut to the kernel's fifteen characters.
    bool wait_until_set_up(std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& task :
                 fs::directory_iterator(fs::path("/proc") / std::to_string(pid_) / "task", error)) {
                if (testing::read_text(task.path() / "comm") == "wim-dax-externa\n") {
                    return true;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Sends the stop signal and answers the exit status (-1 when it did not end by itself).
    int stop() {
        if (pid_ <= 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

nlohmann::json stored_settings(const fs::path& store) {
    const auto stored = nlohmann::json::parse(testing::read_text(store), nullptr, false);
    if (stored.is_discarded() || !stored.contains("settings")) {
        return nlohmann::json::object();
    }
    return stored["settings"];
}

std::string wait_for_selection(const fs::path& store, const std::string& wanted,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string seen = stored_settings(store).value("selected_model", "");
    while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        seen = stored_settings(store).value("selected_model", "");
    }
    return seen;
}

class ModelStartup : public ::testing::Test {
protected:
    void SetUp() override {
        harness_.home.unset_env("DISPLAY");
        harness_.home.unset_env("WAYLAND_DISPLAY");
    }

    testing::ModelHarness harness_;
};

TEST_F(ModelStartup, HeadlessApplicationSelectsACustomWhisperFile) {
    testing::write_text(harness_.stt_dir() / "my-voice.bin", "custom ggml weights");

    RunningApplication application;
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(application.wait_until_set_up(30s));
    EXPECT_EQ(application.stop(), 0);

    const auto stored = stored_settings(harness_.store_path());
    EXPECT_EQ(stored["selected_model"], "my-voice");
    EXPECT_EQ(stored["selected_stt_model_id"], "my-voice");
    EXPECT_EQ(stored["selected_stt_provider_id"], "stt_whisper");
}

TEST_F(ModelStartup, HeadlessApplicationFollowsThePulledModelDrive) {
    const auto volumes = harness_.home.root() / "volumes";
    harness_.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
    const auto drive = volumes / "T7";
    testing::write_text(drive / "WimDax" / "app-support" / "models" / "stt" / "ggml-base.bin",
                        "weights on the drive");
    testing::write_text(harness_.stt_dir() / "ggml-tiny.bin", "local weights");
    auto settings = harness_.settings().get_settings();
    settings.external_model_storage_enabled = true;
    settings.selected_model = "base";
    settings.selected_stt_model_id = "base";
    settings.selected_stt_provider_id = "stt_whisper";
    harness_.settings().write_settings(settings);
    harness_.settings().flush();

    RunningApplication application;
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(application.wait_until_set_up(30s));
    // Past start-up and a watcher tick, the drive's model is still the one in use.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(stored_settings(harness_.store_path())["selected_model"], "base");

    fs::rename(drive, harness_.home.root() / "unplugged");
    EXPECT_EQ(wait_for_selection(harness_.store_path(), "tiny", 10s), "tiny");
    EXPECT_EQ(application.stop(), 0);
}

}  // namespace
}  // namespace wim_dax::models
