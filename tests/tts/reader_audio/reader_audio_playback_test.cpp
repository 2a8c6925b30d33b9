// Playing a Reader unit: rendered into the cache first, sounded as the speech manager's current
// playback, stopped by tts_stop and by newer playback.
#include <future>

#include <gtest/gtest.h>

#include "settings/field/tts_volume.h"
#include "tts/reader_audio/reader_audio_fixture.h"
#include "tts/reader_audio/reader_audio_playback.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReaderAudioHarness;

// Document and unit ids are fixed, so requests from this helper differ only in text and rate. Two
// calls with the same arguments ask for the same cached file.
ReaderUnitRequest unit_request(std::string text = "Hello there.",
                               std::optional<float> rate = std::nullopt) {
    return {"3F2A", {"u1", std::move(text), std::nullopt}, rate, std::nullopt};
}

TEST(ReaderAudioPlayback, RendersAMissingUnitThenPlaysTheCachedFile) {
    ReaderAudioHarness harness([](nlohmann::json& s) {
        s["selected_output_device"] = "Desk speakers";
        s["tts_volume"] = 0.6;
    });
    harness.render_files({test::tone_file(440, 0.1)});
    const auto first = play_reader_audio_unit(harness.services, unit_request());
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(first->cache_hit);
    // The same request again must be served from the cache: it reports a hit, and the renderer's
    // count stays at 1.
    const auto second = play_reader_audio_unit(harness.services, unit_request());
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->cache_hit);
    EXPECT_EQ(harness.renderer->count(), 1u);
    EXPECT_EQ(harness.renderer->renders()[0].thread_name, "tts-command-reader-cache-play");

    const auto plays = harness.app->plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].path, plays[1].path);
    EXPECT_EQ(plays[0].path.parent_path(), harness.audio_cache_dir("3F2A"));
    EXPECT_EQ(plays[0].output_device, "Desk speakers");
    EXPECT_FLOAT_EQ(plays[0].volume, 0.6f);
    // Once a play has ended the manager holds no stop flag, so nothing counts as playing any more.
    EXPECT_FALSE(harness.services.manager->current_stop_flag());

    // Each rate renders anew, bringing the count from 1 to 3. A rate of 1.0 given outright is thus
    // not the same cache entry as no rate at all.
    ASSERT_TRUE(play_reader_audio_unit(harness.services, unit_request("Hello there.", 1.5f)));
    ASSERT_TRUE(play_reader_audio_unit(harness.services, unit_request("Hello there.", 1.0f)));
    EXPECT_EQ(harness.renderer->count(), 3u);
    EXPECT_EQ(harness.renderer->renders()[1].request.preset->tuning.tempo_rate, 1.5f);
}

TEST(ReaderAudioPlayback, VolumeIsHeldToTheOutputRange) {
    // Values outside 0 to 1 are pulled to the nearer end, so 1.5 plays at 1.0 and -0.2 at 0.0,
    // while 0.25 passes unchanged.
    const struct {
        double setting;
        float played;
    } cases[] = {{1.5, 1.0f}, {-0.2, 0.0f}, {0.25, 0.25f}};
    for (const auto& c : cases) {
        // A new harness for each case starts with an empty play list, so `at(0)` is this case's
        // play.
        ReaderAudioHarness harness;
        // The stored record never holds such a volume; a copy in memory can.
        harness.settings->update_settings([&](settings::AppSettings& s) {
            settings::field::tts_volume(s) = static_cast<float>(c.setting);
        });
        harness.render_files({test::tone_file(440, 0.1)});
        ASSERT_TRUE(play_reader_audio_unit(harness.services, unit_request()));
        EXPECT_FLOAT_EQ(harness.app->plays().at(0).volume, c.played) << c.setting;
    }
}

TEST(ReaderAudioPlayback, RefusalsLeaveTheUnitCachedAndTheSlotEmpty) {
    ReaderAudioHarness harness;
    harness.render_files({test::tone_file(440, 0.1)});
    // Recording is checked only after the unit has been rendered, which is why a refused play
    // still leaves one WAV in the cache.
    harness.app->recording = true;
    const auto recording = play_reader_audio_unit(harness.services, unit_request());
    ASSERT_FALSE(recording);
    EXPECT_EQ(recording.error(), "Stop recording before playing speech output.");
    EXPECT_EQ(test::files_ending(harness.audio_cache_dir("3F2A"), ".wav").size(), 1u);
    harness.app->recording = false;

    // Deletes the cached file between the moment the unit is ensured and the moment it is played,
    // the one window in which it can go missing.
    harness.app->on_recording_check = [&] {
        for (const auto& wav : test::files_ending(harness.audio_cache_dir("3F2A"), ".wav")) {
            fs::remove(wav);
        }
    };
    // The path is read before the call, since the hook will have removed the file by the time the
    // error is compared.
    const auto wav = test::files_ending(harness.audio_cache_dir("3F2A"), ".wav").at(0);
    const auto missing = play_reader_audio_unit(harness.services, unit_request());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Reader audio cache is missing '" + wav.string() + "'.");
    // With the hook gone, the next call renders the deleted file again and gets as far as the
    // player, whose own error can then be seen.
    harness.app->on_recording_check = {};

    harness.app->play_error = "no output device";
    const auto failed = play_reader_audio_unit(harness.services, unit_request());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Reader cached audio playback failed: no output device");
    // A failed play must empty the slot as well, or the manager would go on reporting a playback
    // that is over.
    EXPECT_FALSE(harness.services.manager->current_stop_flag());
    EXPECT_TRUE(harness.app->plays().empty());
}

TEST(ReaderAudioPlayback, StopAndNewerPlaybackEndItAndTheNewestStaysStoppable) {
    ReaderAudioHarness harness;
    harness.render_files({test::tone_file(440, 0.1)});
    // Far longer than the 20-second waits below, so a play that ends within them was stopped and
    // did not simply run out.
    harness.app->play_time = 60s;
    auto first = std::async(std::launch::async, [&] {
        return play_reader_audio_unit(harness.services, unit_request("A"));
    });
    // The stop is sent only once the player has started; sent earlier, it could come before there
    // is a playback to stop.
    ASSERT_TRUE(harness.app->wait_for_starts(1));
    harness.services.manager->stop_playback();
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    // A stopped play returns a result, not an error.
    ASSERT_TRUE(first.get());

    auto a = std::async(std::launch::async, [&] {
        return play_reader_audio_unit(harness.services, unit_request("A"));
    });
    // Starts add up over the whole test: 1 was the play stopped above, 2 is this one, and 3 will
    // be B.
    ASSERT_TRUE(harness.app->wait_for_starts(2));
    auto b = std::async(std::launch::async, [&] {
        return play_reader_audio_unit(harness.services, unit_request("B"));
    });
    // A ends because B stopped it, and A's end comes after B put its own flag in.
    ASSERT_EQ(a.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(a.get());
    // If A's ending cleared the slot without checking whose flag was in it, B would play on with
    // no way to stop it, and the stop below would miss it.
    ASSERT_TRUE(harness.app->wait_for_starts(3));
    const auto stopped_at = std::chrono::steady_clock::now();
    harness.services.manager->stop_playback();
    ASSERT_EQ(b.wait_for(20s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at,
              5s);  // a hang guard: of its sixty seconds
    ASSERT_TRUE(b.get());
    // Covers all three plays, so A's second run is also shown to have ended by its stop flag.
    for (const auto& play : harness.app->plays()) {
        EXPECT_TRUE(play.stopped);
    }
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
