// The running wim_dax binary with a private PulseAudio daemon and paplay playing a tone into its
// sink: the meeting pages list what can be recorded, and a meeting records it from
// start_meeting to stop_meeting.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/test_bridge/running_app_session.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/pulse_daemon.h"
#include "support/pulse_tone.h"
#include "support/recorded_tone_meeting.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class PulseAppSession : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        ASSERT_TRUE(tone_.wait_until_playing());
    }

    // Whether a `meeting-updated` event of meeting `id` in `state` came within `limit`.
    bool meeting_reached(const std::string& id, const std::string& state,
                         std::chrono::milliseconds limit) {
        const auto matches = [&](const json& message) {
            return message.value("type", "") == "event" &&
                   message.value("event", "") == "meeting-updated" &&
                   message["payload"].value("id", "") == id &&
                   message["payload"].value("state", "") == state;
        };
        if (std::ranges::any_of(events_, matches)) {
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = client_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!got.message) {
                return false;
            }
            events_.push_back(*got.message);
            if (matches(*got.message)) {
                return true;
            }
        }
        return false;
    }

    test::PulseDaemon daemon_{home_};
    test::PlayingTone tone_;
};

using MeetingCapabilitiesBinaryPulse = PulseAppSession;
using MeetingCapturePulseBinary = PulseAppSession;

TEST_F(MeetingCapabilitiesBinaryPulse, ListThePlayingProgramAndTheMicrophones) {
    start();
    const json answer = invoke(1, "get_meeting_capabilities");
    ASSERT_EQ(answer["status"], "ok") << answer.dump();
    const json& data = answer["data"];
    EXPECT_EQ(data["supported"], true) << data.dump();
    EXPECT_EQ(data["screen_permission"], true);
    EXPECT_EQ(data["microphone_permission"], true);
    // The app lists its system voices at start; espeak-ng opens a playback stream meanwhile.
    json applications = data["applications"];
    applications.erase(std::remove_if(applications.begin(), applications.end(),
                                      [](const json& a) { return a["bundle_id"] == "espeak-ng"; }),
                       applications.end());
    ASSERT_EQ(applications.size(), 1u) << data.dump();
    EXPECT_EQ(applications[0]["id"], tone_.pid());
    EXPECT_EQ(applications[0]["name"], "paplay");
    EXPECT_EQ(data["microphones"], json::parse(R"([{"id":"mic","name":"Test Microphone"}])"));
}

TEST_F(MeetingCapturePulseBinary, RecordsTheWholeSystemAndTheMicrophoneUntilStopped) {
    start();
    const json started = invoke(1, "start_meeting",
                                {{"title", " Tone check "},
                                 {"processId", 0},
                                 {"microphoneId", "mic"},
                                 {"includeMicrophone", true}});
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(started["status"], "ok") << started.dump() << "\n" << app_->output();
    EXPECT_EQ(started["data"]["state"], "starting");
    EXPECT_EQ(started["data"]["title"], "Tone check");
    const std::string id = started["data"]["id"];
    ASSERT_TRUE(meeting_reached(id, "recording", 10s)) << app_->output();

    std::this_thread::sleep_until(begun + 3s);
    const json stopped = invoke(2, "stop_meeting", {{"id", id}});
    ASSERT_EQ(stopped["status"], "ok") << stopped.dump();
    ASSERT_TRUE(meeting_reached(id, "recorded", 30s)) << app_->output();

    const auto dir = home_.data_dir() / "com.tavrolin.wimdax" / "meetings" / id;
    const auto saved = meeting_capture::read_meeting_session(dir);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->state, "recorded");
    EXPECT_EQ(saved->error, std::nullopt);
    test::expect_three_seconds_of_tone(dir);

    const json listed = invoke(3, "list_meetings");
    ASSERT_EQ(listed["status"], "ok");
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["state"], "recorded");
}

}  // namespace
}  // namespace wim_dax::app
