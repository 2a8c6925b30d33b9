// A meeting of real readings at known times in the running wim_dax binary, heard by Whisper base
// on OpenAI's real weights: the program is killed while recording, start-up recovery repairs the
// track, and the transcription that follows stamps each passage at its speech, keeps sentences
// whole and leaves the meeting with no error for the page to show.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/placed_whisper.h"
#include "app/settings_store_file.h"
#include "app/test_bridge/running_app_session.h"
#include "audio_toolkit/wav_header.h"
#include "cli/regression/regression_metrics.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/file_bytes.h"
#include "support/meeting_fixture.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kMeetingId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::uint64_t kRate = 16'000;

// How far a passage's start may lie from its voice. Each reading has about 0.27 s of room sound
// before the voice, where a passage heard from its first sound starts; Whisper alone stamped a
// passage after the island's silent second at the island's start, 1.27 s early.
constexpr std::int64_t kToleranceMs = 400;

const std::string kReadings = "/usr/share/pocketsphinx/test/data/librivox/";

struct Reading {
    const char* id;
    const char* words;
    double silence_before_s;  // digital silence before it on the track
};

// Three sentences; the last after a pause long enough to make a second analysis island.
constexpr Reading kReadingsOnTrack[] = {
    {"0880", "he was not an ill disposed young man", 2.0},
    {"0930", "he might even have been made amiable himself", 3.0},
    {"0890", "unless to be rather cold hearted and rather selfish is to be ill disposed", 16.0},
};

std::string pcm_of(const std::string& id) {
    const std::string bytes =
        test::read_file(kReadings + "sense_and_sensibility_01_austen_64kb-" + id + ".wav");
    return bytes.substr(bytes.find("data") + 8);
}

// The first 10 ms frame of `pcm` whose loudest sample passes a voice's level, in samples.
std::uint64_t voice_onset(std::string_view pcm) {
    constexpr std::size_t kFrame = 160;
    for (std::size_t at = 0; at + 2 * kFrame <= pcm.size(); at += 2 * kFrame) {
        for (std::size_t i = at; i < at + 2 * kFrame; i += 2) {
            const auto sample = static_cast<std::int16_t>(
                static_cast<unsigned char>(pcm[i]) | (static_cast<unsigned char>(pcm[i + 1]) << 8));
            if (std::abs(sample) > 1'000) {
                return at / 2;
            }
        }
    }
    return 0;
}

struct Track {
    std::string pcm;
    std::vector<std::uint64_t> onsets_ms;  // where each reading's voice begins
};

Track meeting_track() {
    Track track;
    for (const auto& reading : kReadingsOnTrack) {
        track.pcm +=
            std::string(static_cast<std::size_t>(reading.silence_before_s * kRate) * 2, '\0');
        const std::string pcm = pcm_of(reading.id);
        const std::uint64_t start = track.pcm.size() / 2 + voice_onset(pcm);
        track.onsets_ms.push_back(start * 1'000 / kRate);
        track.pcm += pcm;
    }
    track.pcm += std::string(kRate * 2, '\0');
    return track;
}

std::string heard(std::string_view text) {
    return cli::regression::normalize_for_match(text);
}

class MeetingTimesBridge : public test_bridge::RunningAppSession {
protected:
    void SetUp() override {
        if (!fs::exists(kReadings)) {
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        }
        ASSERT_NO_FATAL_FAILURE(test::place_model(data_dir(), "base"));
        test::write_settings_store(data_dir(), [](json& s) {
            test::select_whisper(s, "base");
            s["audio_feedback"] = false;
        });
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path meeting_dir() const { return data_dir() / "meetings" / kMeetingId; }

    // The meeting as the program left it when it was killed while recording: the record of its
    // last poll and a track whose header still has the streaming placeholder sizes.
    void seed_killed_recording(const Track& track) {
        auto session = test::sample_meeting_session(kMeetingId, "recording");
        session.include_microphone = false;
        fs::create_directories(meeting_dir());
        test::write_file(meeting_dir() / "session.json",
                         meeting_capture::meeting_session_text(session));
        test::write_file(meeting_dir() / "system.partial.wav",
                         audio_toolkit::pcm16_mono_wav_header(kRate, 0) + track.pcm);
        test::write_file(meeting_dir() / "microphone.partial.wav",
                         audio_toolkit::pcm16_mono_wav_header(kRate, 0));
    }

    // The page's view of the meeting: its listed session.
    json listed_session(int id) {
        const json listed = invoke(id, "list_meetings");
        EXPECT_EQ(listed["status"], "ok") << listed.dump();
        for (const auto& session : listed["data"]) {
            if (session["id"] == kMeetingId) {
                return session;
            }
        }
        ADD_FAILURE() << "not listed: " << listed.dump();
        return json::object();
    }

    // Waits for the `meeting-updated` event that leaves the analysis state.
    json finished_update() {
        const auto deadline = std::chrono::steady_clock::now() + 10min;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto got = client_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!got.message) {
                break;
            }
            const json& message = *got.message;
            if (message.value("event", "") == "meeting-updated" &&
                message["payload"].value("id", "") == kMeetingId &&
                message["payload"].value("state", "") != "transcribing") {
                return message["payload"];
            }
        }
        ADD_FAILURE() << "the transcription did not finish\n" << app_->output();
        return json();
    }
};

TEST_F(MeetingTimesBridge, ARecoveredMeetingIsTranscribedAtItsSpeechAndShowsNoError) {
    const Track track = meeting_track();
    seed_killed_recording(track);
    start();
    // The recovery runs while the program starts.
    json recovered = json::object();
    for (int i = 0; i < 1200 && recovered.value("state", "") != "interrupted"; ++i) {
        std::this_thread::sleep_for(25ms);
        recovered = listed_session(100 + i);
    }
    ASSERT_EQ(recovered["state"], "interrupted") << recovered.dump();
    EXPECT_FALSE(recovered["error"].is_null()) << "the recovery says what happened";

    const json started = invoke(1, "transcribe_meeting", {{"id", kMeetingId}});
    ASSERT_EQ(started["status"], "ok") << started.dump();
    const json finished = finished_update();
    ASSERT_EQ(finished.value("state", ""), "ready") << finished.dump() << "\n" << app_->output();

    const json read = invoke(2, "read_meeting", {{"id", kMeetingId}});
    ASSERT_EQ(read["status"], "ok") << read.dump();
    const json& segments = read["data"]["segments"];
    std::string report =
        fmt::format("voices at {} ms; passages:\n", fmt::join(track.onsets_ms, ", "));
    for (const auto& segment : segments) {
        report +=
            fmt::format("{}-{} {}\n", segment["start_ms"].get<std::uint64_t>(),
                        segment["end_ms"].get<std::uint64_t>(), segment["text"].get<std::string>());
    }

    // Each passage holds whole sentences and starts where the first of them is heard.
    std::size_t sentence = 0;
    for (const auto& segment : segments) {
        ASSERT_LT(sentence, std::size(kReadingsOnTrack)) << report;
        const std::int64_t start = segment["start_ms"].get<std::int64_t>();
        const std::int64_t onset = static_cast<std::int64_t>(track.onsets_ms[sentence]);
        EXPECT_LE(std::abs(start - onset), kToleranceMs)
            << "passage " << segment["text"] << " starts " << start - onset
            << " ms from its speech\n"
            << report;
        std::string expected;
        const std::string text = heard(segment["text"].get<std::string>());
        while (sentence < std::size(kReadingsOnTrack) && expected.size() < text.size()) {
            expected +=
                (expected.empty() ? "" : " ") + std::string(kReadingsOnTrack[sentence].words);
            ++sentence;
        }
        EXPECT_EQ(text, expected) << "a passage of whole sentences\n" << report;
    }
    EXPECT_EQ(sentence, std::size(kReadingsOnTrack)) << report;

    const json shown = read["data"]["session"];
    EXPECT_EQ(shown["state"], "ready");
    EXPECT_TRUE(shown["error"].is_null()) << shown.dump();
    EXPECT_TRUE(shown["analysis_error"].is_null()) << shown.dump();
    EXPECT_TRUE(listed_session(3)["error"].is_null());
    EXPECT_TRUE(finished["session"]["error"].is_null()) << "the update the page applies";
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
