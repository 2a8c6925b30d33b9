// Spoken turns answered by the python stand-in of the helper, and reply playback through the
// headless audio host.
#include <fmt/core.h>

#include "convo/audio_capture.h"
#include "convo_fixture.h"
#include "platform/text/base64.h"
#include "settings/field/selected_output_device.h"
#include "settings/field/tts_volume.h"
#include "stand_in_helper.h"
#include "support/log_capture.h"

namespace wim_dax::convo::test {
namespace {

using namespace std::chrono_literals;
namespace audio = platform::audio;
namespace fs = std::filesystem;

class ConvoAudioTurn : public ConvoFixture {
public:
    ConvoAudioTurn() {
        // The reply is 1600 samples at 16 kHz, a tenth of a second at the constant level 0.5,
        // which the playback test later looks for in the rendered audio.
        const auto wav = capture_wav_bytes(std::vector<float>(1600, 0.5f));
        reply_audio_ = text::base64_encode(std::string(wav.begin(), wav.end()));
        stand_in_.set("STAND_IN_REPLY_AUDIO", reply_audio_);
        std::string pattern = (fs::temp_directory_path() / "convo-tmp-XXXXXX").string();
        tmp_ = ::mkdtemp(pattern.data());
        // Temporary files go to a folder of this fixture alone, so reply_files_left() cannot be
        // misled by files of other programs.
        stand_in_.set("TMPDIR", tmp_.string());
        start_helper_controller();
    }
    ~ConvoAudioTurn() override { fs::remove_all(tmp_); }

    void start_helper_controller() {
        // 300 attempts at 100 ms allow about 30 s for the helper to come up.
        make_controller({}, {.port = stand_in_.port(),
                             .poll_interval = 100ms,
                             .poll_attempts = 300,
                             .helper_variable = stand_in_.script().string()});
    }

    // Without a context argument the command gets a JSON null, which leaves the session's context
    // as it is.
    json turn(const std::string& id, json context = nullptr) {
        return call("convo_send_audio_turn",
                    {{"sessionId", id}, {"wavBytes", wav_}, {"context", context}});
    }

    bool reply_files_left() const {
        return std::ranges::any_of(fs::directory_iterator(tmp_), [](const auto& entry) {
            return entry.path().filename().string().starts_with("wimdax_convo_reply_");
        });
    }

    StandInHelper stand_in_;
    wim_dax::test::LogCapture logs_;
    std::string reply_audio_;
    fs::path tmp_;
    // These ten bytes are not a playable WAV. The zero and the values above 127 would expose any
    // step that treats the recording as text or changes it on the way.
    const std::vector<std::uint8_t> wav_ = {'R', 'I', 'F', 'F', 0, 1, 2, 254, 255, 10};
};

TEST_F(ConvoAudioTurn, TheHelperHearsTheRecordingAndBothSidesJoinTheTranscript) {
    const auto id = prepare("selection", {{"voiceId", "NATF3"}});
    const auto response = turn(id, "  new context ");
    ASSERT_EQ(response["user_text"], "hello there") << response.dump().substr(0, 300);
    EXPECT_EQ(response["assistant_text"], "Hello back!");
    EXPECT_EQ(response["audio_base64"], reply_audio_);
    EXPECT_EQ(response["suggested_actions"], json::array());

    // The two requests carry the recording differently: transcription gets the raw bytes as
    // audio/wav, while the respond call wraps them in JSON as base64.
    const auto transcribed = stand_in_.records("transcribe");
    ASSERT_EQ(transcribed.size(), 1u);
    EXPECT_EQ(transcribed[0]["type"], "audio/wav");
    EXPECT_EQ(transcribed[0]["bytes"], text::base64_encode(std::string(wav_.begin(), wav_.end())));
    const auto responded = stand_in_.records("respond");
    ASSERT_EQ(responded.size(), 1u);
    EXPECT_EQ(responded[0]["type"], "application/json");
    // The audio string is the base64 form of the ten bytes in wav_, with the voice chosen in
    // prepare() passed along.
    EXPECT_EQ(responded[0]["body"], json({{"audio_base64", "UklGRgABAv7/Cg=="},
                                          {"voice", "NATF3"},
                                          {"max_steps", 200},
                                          {"format", "json"}}));

    const auto session = call("convo_get_session", {{"sessionId", id}});
    // The context is stored as given, with its outer spaces.
    EXPECT_EQ(session["context_description"], "  new context ");
    ASSERT_EQ(session["transcript"].size(), 2u);
    EXPECT_EQ(session["transcript"][0]["role"], "user");
    EXPECT_EQ(session["transcript"][0]["has_audio"], true);
    EXPECT_EQ(session["transcript"][1]["text"], "Hello back!");
    EXPECT_EQ(session["transcript"][1]["has_audio"], true);
}

TEST_F(ConvoAudioTurn, HelperAnswersWithoutWordsOrAudioStandInFixedTexts) {
    struct Case {
        std::string variable;
        std::string value;
        std::string user_text;
        std::string assistant_text;
        bool audio;
    };
    // A failed or blank transcription does not stop the turn: the user's text becomes a
    // placeholder and the reply still comes. An empty reply gets its own placeholder and no audio,
    // so audio_base64 is then not a string.
    const Case cases[] = {
        {"STAND_IN_TRANSCRIBE", "500", "[voice input]", "Hello back!", true},
        {"STAND_IN_TRANSCRIBE", "blank", "[voice input]", "Hello back!", true},
        {"STAND_IN_RESPOND", "empty", "hello there", "[audio reply]", false},
    };
    for (const auto& c : cases) {
        StandInHelper fresh;
        fresh.set(c.variable, c.value);
        fresh.set("STAND_IN_REPLY_AUDIO", reply_audio_);
        make_controller({}, {.port = fresh.port(),
                             .poll_interval = 100ms,
                             .poll_attempts = 300,
                             .helper_variable = fresh.script().string()});
        const auto id = prepare("files_context");
        const auto response = turn(id);
        EXPECT_EQ(response["user_text"], c.user_text) << c.value << response.dump();
        EXPECT_EQ(response["assistant_text"], c.assistant_text) << c.value;
        EXPECT_EQ(response["audio_base64"].is_string(), c.audio) << c.value;
        const auto transcript = call("convo_get_session", {{"sessionId", id}})["transcript"];
        ASSERT_EQ(transcript.size(), 2u) << c.value;
        EXPECT_EQ(transcript[1]["has_audio"], c.audio) << c.value;
    }
}

TEST_F(ConvoAudioTurn, FailedRepliesAnswerTheirTextsAndAddNoItems) {
    // The first case shows that the answer's status and body both reach the user's error. The
    // second passes on the JSON parser's message: after "n" it expects "null", so the "o" in
    // column 2 fails.
    const std::pair<std::string, std::string> cases[] = {
        {"503", "PersonaPlex returned status 503 Service Unavailable: model busy"},
        {"notjson",
         "Failed to parse PersonaPlex response: [json.exception.parse_error.101] parse error at "
         "line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'"},
    };
    for (const auto& [value, error] : cases) {
        StandInHelper fresh;
        fresh.set("STAND_IN_RESPOND", value);
        make_controller({}, {.port = fresh.port(),
                             .poll_interval = 100ms,
                             .poll_attempts = 300,
                             .helper_variable = fresh.script().string()});
        const auto id = prepare("selection");
        EXPECT_EQ(error_of("convo_send_audio_turn", {{"sessionId", id}, {"wavBytes", wav_}}),
                  error);
        // The user's words are not stored either: a turn adds both transcript items or none.
        EXPECT_EQ(call("convo_get_session", {{"sessionId", id}})["transcript"], json::array());
    }
    EXPECT_EQ(error_of("convo_send_audio_turn", {{"sessionId", "gone"}, {"wavBytes", wav_}}),
              "Session gone not found");
}

TEST_F(ConvoAudioTurn, WithoutAHelperTheTurnFailsButKeepsItsContext) {
    // Both places to look for the helper name paths that do not exist, so the turn fails before
    // any request can be sent.
    make_controller({}, {.port = stand_in_.port(),
                         .helper_variable = "/nonexistent/audio-server",
                         .own_copy = fs::path("/nonexistent/own/audio-server")});
    const auto id = prepare("selection", {{"context", "old"}});
    EXPECT_TRUE(error_of("convo_send_audio_turn",
                         {{"sessionId", id}, {"wavBytes", wav_}, {"context", "kept context"}})
                    .starts_with("PersonaPlex helper binary (audio-server) not found."));
    const auto session = call("convo_get_session", {{"sessionId", id}});
    EXPECT_EQ(session["transcript"], json::array());
    // The new context is saved before the helper is needed, so it survives the failed turn and
    // replaces "old".
    EXPECT_EQ(session["context_description"], "kept context");
    // A context of blanks only must not overwrite the stored one. This turn fails as well, and its
    // answer is ignored on purpose.
    turn(id, "   ");
    EXPECT_EQ(call("convo_get_session", {{"sessionId", id}})["context_description"],
              "kept context");
}

TEST_F(ConvoAudioTurn, RepliesPlayOnTheChosenDeviceAndLeaveNoFileBehind) {
    // The command answers null even for undecodable audio. Playback errors show up only in the
    // log, so the test has to wait for the log line.
    EXPECT_EQ(call("convo_play_audio_reply", {{"audioBase64", "not base64"}}), json(nullptr));
    // Looks every 20 ms for up to 30 s and returns as soon as the text appears.
    const auto waited = [this](std::string_view text) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!logs_.contains(text) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return logs_.contains(text);
    };
    EXPECT_TRUE(waited("Failed to play convo audio reply: Failed to decode audio base64: "));

    // No output device: the playback fails, is logged, and its file is gone too.
    EXPECT_EQ(call("convo_play_audio_reply", {{"audioBase64", reply_audio_}}), json(nullptr));
    EXPECT_TRUE(waited("Failed to play convo audio reply: Failed to play audio: "));
    EXPECT_FALSE(reply_files_left());

    // With two speakers present, sound on the default one would reveal that the setting was
    // ignored.
    audio_->add_device(audio::headless_speaker("default", "Default Speaker"));
    audio_->add_device(audio::headless_speaker("chosen", "Chosen Speaker"));
    audio_->set_default_output(audio::DeviceId{"default"});
    audio_->set_output_speed(50.0);
    // The setting holds the device's display name, while the host is asked by its id, "chosen".
    // The volume lies above 1 to test its upper limit.
    change_settings([](settings::AppSettings& s) {
        settings::field::selected_output_device(s) = "Chosen Speaker";
        settings::field::tts_volume(s) = 1.7f;
    });
    EXPECT_EQ(call("convo_play_audio_reply", {{"audioBase64", reply_audio_}}), json(nullptr));
    const auto end = std::chrono::steady_clock::now() + 30s;
    // Both conditions are needed: the file may still exist after the last samples are rendered, so
    // checking it right after the sound would be a race.
    while ((audio_->rendered(audio::DeviceId{"chosen"}).size() < 9000 || reply_files_left()) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    const auto rendered = audio_->rendered(audio::DeviceId{"chosen"});
    ASSERT_GE(rendered.size(), 9000u);
    // max compares by absolute value but returns the original element, which may be negative,
    // hence the second abs below.
    const float peak = std::ranges::max(rendered, {}, [](float v) { return std::abs(v); });
    // The reply's level of 0.5 must come out unchanged. An unlimited volume of 1.7 would give
    // 0.85.
    EXPECT_NEAR(std::abs(peak), 0.5f, 0.02f);
    EXPECT_TRUE(audio_->rendered(audio::DeviceId{"default"}).empty());
    EXPECT_FALSE(reply_files_left());
}

}  // namespace
}  // namespace wim_dax::convo::test
