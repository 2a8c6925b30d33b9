// Meetings in the real wim_dax binary, started headless in a temporary home with the test
// bridge: start-up recovery of a seeded meetings folder, then the meeting commands as the main
// window calls them, and a summary made by a fake local model server.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "app/test_bridge/bridge_client.h"
#include "app/test_bridge/running_app_session.h"
#include "audio_toolkit/wav_header.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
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

// Seeds meeting folders on disk, starts the program over them, and checks the results both in the
// command answers and in the files read back. The first test covers recovery at start-up, listing,
// reading and deleting; the second follows a summary from the command through its events to the
// saved file, with an in-process server answering for the language model. Folders and settings are
// written before start(), because recovery looks at them while the program starts. Both tests
// share the fixture's helpers for seeding and for following state updates.
constexpr const char* kInterrupted = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kRepeated = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kTranscribed = "a3bb189e-8bf9-4888-9912-ace4e6543002";
constexpr const char* kSummarised = "5d41402a-bc4b-4a76-b971-9d911017c592";

// A track as an unfinished recording leaves it: the header declares zero data bytes although
// samples follow, so recovery has to take the length from the file. Samples are 16-bit mono, so
// 3200 bytes are 1600 frames, a tenth of a second at 16000 Hz.
std::string partial_track(std::size_t data_bytes) {
    return audio_toolkit::pcm16_mono_wav_header(16000, 0) + std::string(data_bytes, '\x11');
}

class MeetingBridge : public test_bridge::RunningAppSession {
protected:
    fs::path root() const { return home_.data_dir() / "com.tavrolin.wimdax" / "meetings"; }

    // A non-empty text is written in place of the serialised session, which lets a test seed an
    // older or malformed file; the session's id still names the folder. Returns that folder.
    fs::path seed(const meeting_capture::MeetingSession& session, std::string text = "") {
        const auto dir = root() / session.id;
        fs::create_directories(dir);
        write_file(dir / "session.json",
                   text.empty() ? meeting_capture::meeting_session_text(session) : text);
        return dir;
    }

    // The `meeting-updated` states of `id` so far, reading events until `last` arrives.
    std::vector<std::string> states_until(const std::string& id, const std::string& last) {
        std::vector<std::string> states;
        const auto note = [&](const json& message) {
            if (message["type"] == "event" && message["event"] == "meeting-updated" &&
                message["payload"]["id"] == id) {
                states.push_back(message["payload"]["state"]);
            }
        };
        // Updates may have arrived while invoke() was waiting for its answer; those are already in
        // events_ and are taken first, in order, before anything new is read.
        for (const auto& seen : events_) {
            note(seen);
        }
        // Stops when the newest state is the wanted one, not when it was seen at some point. The
        // empty check comes first because back() on an empty vector is undefined.
        while (states.empty() || states.back() != last) {
            const auto got = client_->receive(std::chrono::seconds(60));
            if (!got.message) {
                ADD_FAILURE() << "no " << last << " update\n" << app_->output();
                break;
            }
            // Kept in events_ as well, so a later search over the session's events still finds it.
            events_.push_back(*got.message);
            note(*got.message);
        }
        return states;
    }
};

TEST_F(MeetingBridge, RecoveryThenListingReadingAndDeletingThroughTheBridge) {
    json old_layout = json::parse(
        meeting_capture::to_json(test::sample_meeting_session(kInterrupted, "recording", 10))
            .dump());
    // A key that the current layout does not write. The comparison of session.json with
    // meeting_session_text further down holds only if recovery drops it.
    old_layout["started_at_ms"] = 1767225600000;
    const auto interrupted = seed(test::sample_meeting_session(kInterrupted), old_layout.dump());
    write_file(interrupted / "system.partial.wav", partial_track(3200));

    // substr(1) removes the opening brace of the normal text, so the result is one object in which
    // "state" appears twice. Recovery must neither pick one of the two values nor rewrite the
    // file.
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
    // The recovery runs while the program starts; it moves the partial track first and writes
    // the session file last.
    for (int i = 0; i < 1200; ++i) {
        // Both conditions are needed, since either step alone may be seen halfway through
        // recovery. A failed read just leads to the next round; 1200 rounds of 25 ms give it at
        // least 30 seconds.
        const auto session = meeting_capture::read_meeting_session(interrupted);
        if (!fs::exists(interrupted / "system.partial.wav") && session &&
            session->state == "interrupted") {
            break;
        }
        std::this_thread::sleep_for(25ms);
    }
    const auto recovered = meeting_capture::read_meeting_session(interrupted);
    // Read again after the loop, so that running out of rounds ends here with the reader's own
    // error.
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(recovered->state, "interrupted");
    // 3200 bytes of 16-bit samples are 1600 frames.
    EXPECT_EQ(recovered->system.frames, 1600u);
    EXPECT_EQ(read_file(interrupted / "session.json"),
              meeting_capture::meeting_session_text(*recovered))
        << "18 keys in order, the older key gone";
    // The 44-byte WAV header plus every sample byte of the partial track: nothing is cut or
    // padded.
    EXPECT_EQ(fs::file_size(interrupted / "system.wav"), 44u + 3200);
    EXPECT_EQ(read_file(repeated / "session.json"), repeated_text) << "left as it was";
    EXPECT_EQ(read_file(repeated / "microphone.partial.wav"), partial_track(64));

    const json listed = invoke(1, "list_meetings");
    ASSERT_EQ(listed["status"], "ok") << listed.dump();
    std::vector<std::string> ids;
    for (const auto& session : listed["data"]) {
        ids.push_back(session["id"]);
    }
    // The order is part of the check, and the meeting whose file repeats a key is not listed at
    // all.
    EXPECT_EQ(ids, (std::vector<std::string>{kTranscribed, kInterrupted}));

    const json read = invoke(2, "read_meeting", {{"id", kTranscribed}});
    ASSERT_EQ(read["status"], "ok") << read.dump();
    EXPECT_EQ(read["data"]["segments"][0]["text"], "Hello there");
    EXPECT_TRUE(read["data"]["summary"].is_null());

    // An unconfirmed call must leave the meeting alone; the confirmed one right after it can
    // succeed only if the folder is still there.
    const json refused = invoke(3, "delete_meeting", {{"id", kInterrupted}, {"confirmed", false}});
    EXPECT_EQ(refused["error"], "Confirm deletion before removing meeting recordings.");
    const json deleted = invoke(4, "delete_meeting", {{"id", kInterrupted}, {"confirmed", true}});
    EXPECT_EQ(deleted["status"], "ok") << deleted.dump();
    // Deleting moves the folder below "deleted" with its audio, so the recording still exists but
    // can no longer be read under its id.
    EXPECT_TRUE(fs::exists(root() / "deleted" / kInterrupted / "system.wav"));
    EXPECT_FALSE(fs::exists(interrupted));
    EXPECT_EQ(invoke(5, "read_meeting", {{"id", kInterrupted}})["error"],
              "No such file or directory");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

TEST_F(MeetingBridge, SummarisesWithALocalServerAndAcceptsTheSystemRecogniser) {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        // A proxy taken from the developer's environment could divert the requests meant for the
        // local server, so these go before the program starts.
        home_.unset_env(name);
    }
    test::FakeHttpServer chat;
    // Each reply carries the number of requests received so far, the current one included, so the
    // saved text later tells which reply it was made from.
    chat.on("POST", "/v1/chat/completions", [&chat](const test::ReceivedRequest&) {
        const auto calls = chat.requests("POST", "/v1/chat/completions").size();
        const json content = "notes " + std::to_string(calls);
        return test::ScriptedResponse{
            .body = json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
    });
    test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [&](json& s) {
        s["post_process_providers"] = json::array({{{"id", "custom"},
                                                    {"label", "Local server"},
                                                    {"base_url", chat.base_url() + "/v1"},
                                                    {"allow_base_url_edit", true},
                                                    {"models_endpoint", "/models"},
                                                    {"supports_structured_output", false}}});
        s["post_process_provider_id"] = "custom";
        s["post_process_models"] = {{"custom", "llama3.2"}};
        s["selected_model"] = "apple-speech-analyzer";
        s["file_transcription_asr_model_id"] = "current_dictation_engine";
    });
    auto session = test::sample_meeting_session(kSummarised, "ready", 30);
    session.transcript_ready = true;
    const auto dir = seed(session);
    // 1,500 words of ten bytes: three pieces of at most 6,000 bytes.
    std::string transcript;
    for (int i = 0; i < 1500; ++i) {
        // Nine letters and one separator make ten bytes a word; every tenth separator is a
        // newline, so the 15,000 bytes consist of lines of 100 bytes.
        transcript += std::string("spoken ab") + (i % 10 == 9 ? "\n" : " ");
    }
    write_file(dir / "transcript.md", transcript);
    start();

    const json started = invoke(1, "summarize_meeting", {{"id", kSummarised}});
    ASSERT_EQ(started["status"], "ok") << started.dump();
    EXPECT_EQ(states_until(kSummarised, "ready"),
              (std::vector<std::string>{"summarizing", "ready"}));
    // One request for each of the three pieces and a fourth over them. The summary file therefore
    // has to hold "notes 4", the last reply, and none of the earlier ones.
    EXPECT_EQ(chat.requests("POST", "/v1/chat/completions").size(), 4u);
    EXPECT_EQ(read_file(dir / "summary.md"),
              "# Meeting summary\n\nMachine-generated; verify against the transcript before "
              "relying on it.\n\nnotes 4\n");
    const auto summarised = meeting_capture::read_meeting_session(dir);
    ASSERT_TRUE(summarised) << summarised.error();
    EXPECT_TRUE(summarised->summary_ready);
    EXPECT_EQ(summarised->state, "ready");

    // The operation is given back just after its last update.
    json refused;
    // Id 1 is taken by the summary, so the tries start at 2. Only the busy message leads to
    // another try; any other answer ends the loop and is judged below. The 398 tries pause for
    // about ten seconds in total.
    for (int id = 2; id < 400; ++id) {
        refused = invoke(id, "transcribe_meeting", {{"id", kSummarised}});
        if (refused["error"] !=
            "A meeting operation is already running. Wait for it or cancel "
            "analysis before starting another.") {
            break;
        }
        std::this_thread::sleep_for(25ms);
    }
    // The system recogniser is accepted; this meeting lacks its track.
    EXPECT_EQ(refused["error"],
              "No finalized system-audio track is available. Restart Wim Dax to recover a "
              "partial recording.")
        << refused.dump();
    // A refused transcription must not leave the meeting in a working state on disk.
    EXPECT_EQ(meeting_capture::read_meeting_session(dir)->state, "ready") << "left untouched";
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
