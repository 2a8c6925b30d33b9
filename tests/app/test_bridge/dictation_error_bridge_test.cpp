// The running wim_dax binary on a private PulseAudio daemon with no speech model selected: a
// signalled dictation records a voice, fails in recognition, and the main window hears why
// through the same event that reports a recording that could not start.
#include <csignal>
#include <thread>

#include "app/dictation_fixture.h"
#include "app/test_bridge/running_app_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class DictationErrorBinaryPulse : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    }

    // The payload of the first `event` the main window receives within `limit`.
    std::optional<json> next_event(const std::string& event, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = client_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!got.message) {
                return std::nullopt;
            }
            if (got.message->value("type", "") == "event" &&
                got.message->value("event", "") == event) {
                return (*got.message)["payload"];
            }
        }
        return std::nullopt;
    }

    test::PulseDaemon daemon_{home_};
};

TEST_F(DictationErrorBinaryPulse, ADictationWithoutAModelTellsTheMainWindowWhyItFailed) {
    // Without pocketsphinx's model no recogniser is on this computer, so none is chosen.
    (void)home_.override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [](json& s) {
        test::offline_dictation(s);
        s["selected_model"] = "";
    });
    start();
    app_->send_signal(SIGUSR2);
    ASSERT_TRUE(app_->printed("Recording started in", 10s, 1)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    app_->send_signal(SIGUSR2);

    const auto error = next_event("recording-error", 30s);
    ASSERT_TRUE(error) << app_->output();
    EXPECT_EQ(*error,
              "Transcription failed: No transcription model is selected. Your recording "
              "was saved to Recent History.");
    EXPECT_TRUE(
        app_->printed("Dictation transcription failed: No transcription model is selected.", 5s, 1))
        << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
