// The application itself, started without windows, picks a model for dictation.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "support/process.h"

extern char** environ;

namespace wim_dax::models {
namespace {

TEST(ModelStartup, HeadlessApplicationSelectsACustomWhisperFile) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    home.unset_env("WAYLAND_DISPLAY");
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    testing::write_text(data / "models" / "stt" / "my-voice.bin", "custom ggml weights");

    // Runs for two seconds, then gets the stop signal.
    const auto run = test::run_process({"timeout", "-s", "TERM", "2", WIM_DAX_BINARY});
    EXPECT_EQ(run.exit_code, 124) << run.output;

    const auto stored = nlohmann::json::parse(testing::read_text(data / "settings_store.json"));
    EXPECT_EQ(stored["settings"]["selected_model"], "my-voice") << run.output;
    EXPECT_EQ(stored["settings"]["selected_stt_model_id"], "my-voice");
    EXPECT_EQ(stored["settings"]["selected_stt_provider_id"], "stt_whisper");
}

// The application running in the background until the test ends.
class RunningApplication {
public:
    RunningApplication() {
        char* argv[] = {const_cast<char*>(WIM_DAX_BINARY), nullptr};
        if (posix_spawn(&pid_, WIM_DAX_BINARY, nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
    }
    ~RunningApplication() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

std::string stored_selection(const std::filesystem::path& store) {
    const auto text = testing::read_text(store);
    const auto stored = nlohmann::json::parse(text, nullptr, false);
    if (stored.is_discarded() || !stored.contains("settings")) {
        return "<unreadable>";
    }
    return stored["settings"].value("selected_model", "<none>");
}

std::string wait_for_selection(const std::filesystem::path& store, const std::string& wanted,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string seen = stored_selection(store);
    while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = stored_selection(store);
    }
    return seen;
}

TEST(ModelStartup, HeadlessApplicationFollowsThePulledModelDrive) {
    testing::ModelHarness harness;
    harness.home.unset_env("DISPLAY");
    harness.home.unset_env("WAYLAND_DISPLAY");
    const auto volumes = harness.home.root() / "volumes";
    harness.home.set_env("WIM_DAX_VOLUME_ROOTS", volumes.string());
    const auto drive = volumes / "T7";
    testing::write_text(drive / "WimDax" / "app-support" / "models" / "stt" / "ggml-base.bin",
                        "weights on the drive");
    testing::write_text(harness.stt_dir() / "ggml-tiny.bin", "local weights");
    auto settings = harness.settings().get_settings();
    settings.external_model_storage_enabled = true;
    settings.selected_model = "base";
    settings.selected_stt_model_id = "base";
    settings.selected_stt_provider_id = "stt_whisper";
    harness.settings().write_settings(settings);
    harness.settings().flush();

    RunningApplication application;
    ASSERT_TRUE(application.started());
    // Started and past its first watcher tick: the drive's model is still the one in use.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(stored_selection(harness.store_path()), "base");

    std::filesystem::rename(drive, harness.home.root() / "unplugged");
    EXPECT_EQ(wait_for_selection(harness.store_path(), "tiny", std::chrono::seconds(6)), "tiny");
}

}  // namespace
}  // namespace wim_dax::models
