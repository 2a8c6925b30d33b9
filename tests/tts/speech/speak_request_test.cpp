// One speak request from the settings to the played chunks, with the stand-in espeak-ng.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "settings/field/selected_output_device.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_rate.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/field/tts_volume.h"
#include "support/log_capture.h"
#include "tts/speech/speech_fixture.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
using test::SpeakInBackground;
using test::SpeechHarness;

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text after "--" of each stand-in run.
std::vector<std::string> spoken_texts(const SpeechHarness& harness) {
    // The result has one entry per logged run, in log order. A run without "--", or with nothing
    // after it, adds an empty string, so the size still equals the number of runs.
    std::vector<std::string> texts;
    for (const auto& call : harness.espeak_calls()) {
        const auto marker = std::ranges::find(call, "--");
        texts.push_back(marker != call.end() && marker + 1 != call.end() ? *(marker + 1) : "");
    }
    return texts;
}

// Each test gets its own home, settings and manager. The manager under test calls back into
// harness.app for settings and playback, so a test steers a request through harness.app and reads
// the outcome from the same object.
class SpeakRequestTest : public ::testing::Test {
protected:
    // Starts a request that plays for a long time and waits until its file plays.
    std::unique_ptr<SpeakInBackground> start_long_request() {
        // Set before the request's thread exists, because play_time is a plain field with no lock
        // around it.
        harness.app->play_time = 10s;
        auto first = std::make_unique<SpeakInBackground>(manager, SpeakRequest{.text = "First."});
        // EXPECT rather than ASSERT: a failed ASSERT returns nothing, which does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(harness.app->wait_for_plays(1, 5s));
        return first;
    }

    // The harness must stay above the manager: members are built in this order and the manager is
    // made from the harness. Destruction runs the other way, so the manager lets go of the app
    // before the harness does.
    SpeechHarness harness;
    std::shared_ptr<TtsManager> manager = harness.manager();
};

// Text made only of spaces and line breaks counts as done without any work: no render, no
// playback, and no stop for the request that is already playing.
TEST_F(SpeakRequestTest, BlankTextSucceedsAndLeavesThePlayingRequestAlone) {
    auto first = start_long_request();
    EXPECT_TRUE(manager->speak({.text = " \n\n \n"}, "tts-command-speak"));
    // The player polls its stop flag every 2 ms and records a file only when its playback ends.
    // Had the blank request stopped the first one, 100 ms would be ample for an entry to show up
    // in played().
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(harness.app->played().empty());  // still playing
    manager->stop_playback();
    // result() joins the request's thread, so the record of the stopped file is complete before
    // at(0) reads it. A request that was stopped still reports success.
    EXPECT_TRUE(first->result());
    EXPECT_TRUE(harness.app->played().at(0).stopped);
    // The one run belongs to the first request.
    EXPECT_EQ(harness.espeak_calls().size(), 1u);
}

TEST_F(SpeakRequestTest, ADictationRecordingRefusesAndLeavesThePlayingRequestAlone) {
    auto first = start_long_request();
    // The flag is raised only once the first file plays: it has to refuse the new request without
    // touching the one under way.
    harness.app->recording = true;
    EXPECT_EQ(manager->speak({.text = "Second."}, "tts-command-speak").error(),
              "Stop recording before playing speech output.");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(harness.app->played().empty());
    manager->stop_playback();
    EXPECT_TRUE(first->result());
}

TEST_F(SpeakRequestTest, ANewerRequestStopsTheOlderWhileItsFilePlays) {
    auto first = start_long_request();
    harness.app->play_time = 50ms;
    // Taken before the second request starts, so the difference below covers the whole way from
    // asking to the cut.
    const auto asked = std::chrono::steady_clock::now();
    SpeakInBackground second(manager, {.text = "Second."});
    EXPECT_TRUE(first->result());
    EXPECT_TRUE(second.result());
    const auto played = harness.app->played();
    // ASSERT, since the lines below index both entries. The player records files in the order in
    // which they end, so the cut file comes first.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_TRUE(played[0].stopped);
    EXPECT_LT(played[0].ended - asked, 3s);  // cut, far before its ten seconds
    EXPECT_FALSE(played[1].stopped);
    EXPECT_EQ(spoken_texts(harness), (std::vector<std::string>{"First.", "Second."}));
}

TEST_F(SpeakRequestTest, ANewerRequestStopsTheOlderWhileItsChunkRendersAndBothSucceed) {
    harness.set_espeak_delay("5");
    SpeakInBackground first(manager, {.text = "First."});
    const auto until = std::chrono::steady_clock::now() + 20s;
    // The log entry is the sign that the render is under way. The loop gives up after 20 s, and
    // the ASSERT after it then reports the missing call instead of letting the test hang.
    while (harness.espeak_calls().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(harness.espeak_calls().size(), 1u) << "the first chunk is rendering";
    // The first run read its delay before it logged the call, so it keeps its five seconds. Only
    // the second request's run sees the empty delay and renders at once.
    harness.set_espeak_delay("");
    SpeakInBackground second(manager, {.text = "Second."});
    EXPECT_TRUE(first.result()) << "stopped while rendering is not a failure";
    EXPECT_TRUE(second.result());
    const auto played = harness.app->played();
    ASSERT_EQ(played.size(), 1u) << "the stopped request played nothing";
}

TEST_F(SpeakRequestTest, ARenderErrorEndsTheRequestAfterTheChunksBefore) {
    const std::string a(700, 'a');
    const std::string b = std::string(696, 'b') + "FAIL";
    const std::string c(700, 'c');
    const auto result = manager->speak({.text = a + "\n\n" + b + "\n\n" + c}, "tts-command-speak");
    EXPECT_EQ(result.error(), "System speech synthesis failed: render failed at FAIL");
    EXPECT_EQ(harness.app->played().size(), 1u);
    EXPECT_EQ(spoken_texts(harness), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(harness.cache_files().empty());  // played and failed files are gone
}

TEST_F(SpeakRequestTest, PlayedFilesAreRenderedWavsDeletedAfterPlaying) {
    harness.settings->update_settings([](settings::AppSettings& s) {
        // Above full volume on purpose: the player must be given 1.0, not 1.7.
        settings::field::tts_volume(s) = 1.7f;
        settings::field::selected_output_device(s) = "Desk speakers";
    });
    ASSERT_TRUE(manager->speak({.text = "Hello."}, "tts-command-speak"));
    const auto played = harness.app->played();
    ASSERT_EQ(played.size(), 1u);
    // 44 bytes is the length of the WAV header alone, so a larger file also carries samples. The
    // player took the size when it was called, because the file no longer exists by now.
    EXPECT_GT(played[0].bytes, 44u);
    EXPECT_EQ(played[0].path.parent_path(), harness.cache_dir());
    EXPECT_FALSE(std::filesystem::exists(played[0].path));
    EXPECT_FLOAT_EQ(played[0].volume, 1.0f);
    EXPECT_EQ(played[0].output_device, "Desk speakers");
}

// The request names preset A while B is active. Voice and speed must come from A, yet neither the
// settings file nor the active preset may change.
TEST_F(SpeakRequestTest, ThePresetChangesOnlyTheRequestsCopyOfTheSettings) {
    harness.settings->update_settings([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {{.id = "A",
                                                  .label = "A",
                                                  .provider_id = "system_builtin",
                                                  .model_id = "system-default",
                                                  .voice_id = "English (America)"},
                                                 {.id = "B",
                                                  .label = "B",
                                                  .provider_id = "system_builtin",
                                                  .model_id = "system-default",
                                                  .voice_id = "German"}};
        // Preset A alone gets a tempo, so the speed of 270 expected below shows that its tuning
        // was applied on top of the rate of 1.0.
        settings::field::tts_voice_presets(s)[0].tuning.tempo_rate = 1.5f;
        settings::field::tts_active_preset_id(s) = "B";
        settings::field::tts_rate(s) = 1.0f;
    });
    // Flushed before each of the two reads of the file. Otherwise the update above could still be
    // unwritten in the first read, or a change made by speak() be missed in the second.
    harness.settings->flush();
    const auto before = file_bytes(harness.settings_file());
    ASSERT_TRUE(manager->speak({.text = "Hello.", .preset_id = "A"}, "tts-command-speak-preset"));
    harness.settings->flush();
    const auto call = harness.espeak_calls().at(0);
    // Only the four leading arguments are compared; the output path further on differs between
    // runs. The slice needs a call of at least four arguments.
    EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + 4),
              (std::vector<std::string>{"-v", "English (America)", "-s", "270"}));
    EXPECT_EQ(file_bytes(harness.settings_file()), before);
    EXPECT_EQ(settings::field::tts_active_preset_id(*harness.settings), "B");
}

// The count must be one during playback and drop back to zero when the request is over, whether it
// succeeded or failed.
TEST_F(SpeakRequestTest, TheModelCountsAsUsedWhileItSpeaks) {
    std::vector<std::size_t> counts;
    harness.app->while_playing = [&] {
        // Runs inside the player, once per played file. speak() returns only after playback, so
        // the vector can be read afterwards without a lock.
        counts.push_back(manager->model_usage()->usage_count("system-default"));
    };
    ASSERT_TRUE(manager->speak({.text = "One.\n\nTwo."}, "tts-command-speak"));
    // One element with the value 1: the two short paragraphs share a chunk and so a single file,
    // unlike the 700-character ones above.
    EXPECT_EQ(counts, std::vector<std::size_t>{1});
    EXPECT_EQ(manager->model_usage()->usage_count("system-default"), 0u);
    EXPECT_FALSE(manager->speak({.text = "FAIL"}, "tts-command-speak"));
    EXPECT_EQ(manager->model_usage()->usage_count("system-default"), 0u);
}

TEST_F(SpeakRequestTest, TheLogNamesChunksEngineVoicePresetAndTrigger) {
    // The capture has to exist before the request runs.
    test::LogCapture log;
    ASSERT_TRUE(
        manager->speak({.text = "One.", .trigger = "speak_selection"}, "tts-shortcut-playback"));
    // No setting or locale names a voice, so espeak-ng speaks its own default.
    EXPECT_TRUE(
        log.contains("Speaking 1 chunk(s) with System engine, voice None, "
                     "preset Some(\"tts-preset-default\"), trigger Some(\"speak_selection\")"));
}

TEST_F(SpeakRequestTest, RememberedOutputIsTheTrimmedText) {
    ASSERT_TRUE(
        manager->speak({.text = "  Said aloud. ", .locale = "en_US", .remember_last_output = true},
                       "http-api-speak"));
    EXPECT_EQ(manager->last_output()->text, "Said aloud.");
    // The locale is remembered as given, with its underscore.
    EXPECT_EQ(manager->last_output()->locale, "en_US");
    // No request is active any more, so there is no stop flag to hand out.
    EXPECT_EQ(manager->current_stop_flag(), nullptr);
}

// Each row changes the trigger or the provider. Preparing takes both a preview trigger for a voice
// or preset and the kokoro provider; the sidecar provider, another trigger or none leads to the
// plain check.
TEST(SpeakRequest, APreviewOfARuntimeVoicePreparesTheRuntimeInsteadOfCheckingIt) {
    const struct {
        std::optional<std::string> trigger;
        std::string provider;
        std::string step;
    } cases[] = {
        {"preview_tts_voice_preset", "kokoro", "prepare kokoro kokoro-82m-v1.0"},
        {"preview_tts_voice", "kokoro", "prepare kokoro kokoro-82m-v1.0"},
        {"preview_tts_voice_preset", "local_sidecar_api", "check local_sidecar_api"},
        {"preview_modal", "kokoro", "check kokoro"},
        {std::nullopt, "kokoro", "check kokoro"},
    };
    for (const auto& c : cases) {
        // A fresh harness per row keeps the settings and environment of one case out of the next.
        SpeechHarness harness([&](nlohmann::json& s) {
            s["selected_tts_provider_id"] = c.provider;
            s["selected_tts_model_id"] = "kokoro-82m-v1.0";
        });
        harness.home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://127.0.0.1:1/v1/audio/speech");
        std::vector<std::string> steps;
        // Starts from the real table and replaces two steps only, so everything after them runs as
        // usual.
        auto engines = speech_engine_table();
        engines.prepare_runtime_provider = [&](const settings::AppSettings&,
                                               std::string_view provider,
                                               const std::optional<std::string>& model) {
            steps.push_back("prepare " + std::string(provider) + " " + model.value_or("-"));
            // Success lets the request go on to the real speech call, whose failure is matched by
            // its opening words below.
            return std::expected<void, std::string>{};
        };
        engines.check_runtime_available = [&](const settings::AppSettings&,
                                              std::string_view provider,
                                              const std::optional<std::string>&) {
            steps.push_back("check " + std::string(provider));
            // This failure ends the request at the check, so its text must come back unchanged.
            return std::expected<void, std::string>(std::unexpected("runtime is down"));
        };
        const auto result = harness.manager(engines)->speak({.text = "Hi.", .trigger = c.trigger},
                                                            "tts-command-preview-preset");
        // Exactly one step is expected: a runtime that was prepared is not checked as well, and
        // the reverse.
        EXPECT_EQ(steps, std::vector<std::string>{c.step}) << c.trigger.value_or("-");
        // A prepared runtime is then asked for speech, here at a port where nothing listens.
        EXPECT_TRUE(c.step.starts_with("check")
                        ? result.error() == "runtime is down"
                        : result.error().starts_with("Failed to call the local speech runtime for"))
            << result.error();
    }
}

}  // namespace
}  // namespace wim_dax::tts
