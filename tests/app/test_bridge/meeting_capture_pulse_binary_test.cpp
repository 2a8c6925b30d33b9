// The running wim_dax binary answers the meeting pages from the sound server: a private
// PulseAudio daemon with paplay playing into its sink.
#include <thread>

#include "app/test_bridge/running_app_session.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/pulse_daemon.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class MeetingCapabilitiesBinaryPulse : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
    }

    test::PulseDaemon daemon_{home_};
};

TEST_F(MeetingCapabilitiesBinaryPulse, ListThePlayingProgramAndTheMicrophones) {
    const auto tone = home_.root() / "tone.wav";
    ASSERT_EQ(test::run_process({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-t", "wav",
                                 tone.string(), "synth", "30", "sine", "440"})
                  .exit_code,
              0);
    test::BackgroundProcess player({"paplay", "--device=test", tone.string()});
    bool playing = false;
    for (int i = 0; i < 250 && !playing; ++i) {
        playing = !test::run_process({"pactl", "list", "short", "sink-inputs"}).output.empty();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(playing);

    start();
    const json answer = invoke(1, "get_meeting_capabilities");
    ASSERT_EQ(answer["status"], "ok") << answer.dump();
    const json& data = answer["data"];
    EXPECT_EQ(data["supported"], true) << data.dump();
    EXPECT_EQ(data["screen_permission"], true);
    EXPECT_EQ(data["microphone_permission"], true);
    ASSERT_EQ(data["applications"].size(), 1u) << data.dump();
    EXPECT_EQ(data["applications"][0]["id"], player.pid());
    EXPECT_EQ(data["applications"][0]["name"], "paplay");
    EXPECT_EQ(data["microphones"], json::parse(R"([{"id":"mic","name":"Test Microphone"}])"));
}

}  // namespace
}  // namespace wim_dax::app
