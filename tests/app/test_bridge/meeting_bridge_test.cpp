// Meetings in the real wim_dax binary, started headless in a temporary home with the test
// bridge: start-up recovery of a seeded meetings folder, then the meeting commands as the main
// window calls them.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "app/test_bridge/running_app_session.h"
#include "audio_toolkit/wav_header.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

constexpr const char* kInterrupted = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kRepeated = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kTranscribed = "a3bb189e-8bf9-4888-9912-ace4e6543002";

std::string partial_track(std::size_t data_bytes) {
    return audio_toolkit::pcm16_mono_wav_header(16000, 0) + std::string(data_bytes, '\x11');
}

class MeetingBridge : public test_bridge::RunningAppSession {
protected:
    fs::path root() const { return home_.data_dir() / "com.tavrolin.wimdax" / "meetings"; }

    fs::path seed(const meeting_capture::MeetingSession& session, std::string text = "") {
        const auto dir = root() / session.id;
        fs::create_directories(dir);
        write_file(dir / "session.json",
                   text.empty() ? meeting_capture::meeting_session_text(session) : text);
        return dir;
    }
};

TEST_F(MeetingBridge, RecoveryThenListingReadingAndDeletingThroughTheBridge) {
    json old_layout = json::parse(
        meeting_capture::to_json(test::sample_meeting_session(kInterrupted, "recording", 10))
            .dump());
    old_layout["started_at_ms"] = 1767225600000;
    const auto interrupted = seed(test::sample_meeting_session(kInterrupted), old_layout.dump());
    write_file(interrupted / "system.partial.wav", partial_track(3200));

    const std::string repeated_text =
        "{\"state\":\"recording\"," +
        meeting_capture::meeting_session_text(test::sample_meeting_session(kRepeated)).substr(1);
    const auto repeated = seed(test::sample_meeting_session(kRepeated), repeated_text);
    write_file(repeated / "microphone.partial.wav", partial_track(64));

    auto transcribed_session = test::sample_meeting_session(kTranscribed, "ready", 20);
    transcribed_session.transcript_ready = true;
    const auto transcribed = seed(transcribed_session);
    write_file(transcribed / "transcript.json",
               R"([{"start_ms":0,"end_ms":900,"speaker":"Microphone","text":"Hello there"}])");

    start();
    for (int i = 0; i < 200; ++i) {
        if (!fs::exists(interrupted / "system.partial.wav")) {
            break;
        }
        std::this_thread::sleep_for(25ms);
    }
    const auto recovered = meeting_capture::read_meeting_session(interrupted);
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(recovered->state, "interrupted");
    EXPECT_EQ(recovered->system.frames, 1600u);
    EXPECT_EQ(read_file(interrupted / "session.json"),
              meeting_capture::meeting_session_text(*recovered))
        << "18 keys in order, the older key gone";
    EXPECT_EQ(fs::file_size(interrupted / "system.wav"), 44u + 3200);
    EXPECT_EQ(read_file(repeated / "session.json"), repeated_text) << "left as it was";
    EXPECT_EQ(read_file(repeated / "microphone.partial.wav"), partial_track(64));

    const json listed = invoke(1, "list_meetings");
    ASSERT_EQ(listed["status"], "ok") << listed.dump();
    std::vector<std::string> ids;
    for (const auto& session : listed["data"]) {
        ids.push_back(session["id"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{kTranscribed, kInterrupted}));

    const json read = invoke(2, "read_meeting", {{"id", kTranscribed}});
    ASSERT_EQ(read["status"], "ok") << read.dump();
    EXPECT_EQ(read["data"]["segments"][0]["text"], "Hello there");
    EXPECT_TRUE(read["data"]["summary"].is_null());

    const json refused = invoke(3, "delete_meeting", {{"id", kInterrupted}, {"confirmed", false}});
    EXPECT_EQ(refused["error"], "Confirm deletion before removing meeting recordings.");
    const json deleted = invoke(4, "delete_meeting", {{"id", kInterrupted}, {"confirmed", true}});
    EXPECT_EQ(deleted["status"], "ok") << deleted.dump();
    EXPECT_TRUE(fs::exists(root() / "deleted" / kInterrupted / "system.wav"));
    EXPECT_FALSE(fs::exists(interrupted));
    EXPECT_EQ(invoke(5, "read_meeting", {{"id", kInterrupted}})["error"],
              "No such file or directory");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
