/*
 * Feeds recordings and their transcripts to run_continuous_cloning and checks what it leaves in
 * the profile folder, the event list and the log. A test first writes a profile with profile(),
 * then passes 16 kHz samples, then reads the folder back, where the reference audio is at 24 kHz.
 * Prepared references hold the constant 0.25 and new recordings 0.5, so a sample's value tells old
 * audio from new.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_samples.h"
#include "convo/continuous_cloning.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;

class ContinuousCloning : public ::testing::Test {
protected:
    // A profile folder with `seconds` of reference audio at 24 kHz (none: no reference.wav).
    fs::path profile(const std::string& id, bool marked, float threshold,
                     std::optional<float> seconds = std::nullopt,
                     const std::string& folder_name = "") {
        // The folder normally carries the profile's id. A separate folder_name builds a profile
        // whose record and folder disagree.
        const fs::path folder = *tts::tts_profiles_dir() / (folder_name.empty() ? id : folder_name);
        fs::create_directories(folder);
        tts::StoredTtsVoiceProfile record;
        record.id = id;
        record.label = id;
        record.continuous_improvement_enabled = marked;
        record.satisfactory_threshold_secs = threshold;
        if (seconds) {
            // The product is cut to a whole sample count: 2.0 s gives 48000 samples and 28.0 s
            // gives 672000.
            const auto count = static_cast<std::size_t>(*seconds * 24000);
            std::vector<float> old(count, 0.25f);
            EXPECT_TRUE(tts::write_normalized_reference_wav(folder / "reference.wav", old));
            record.reference_audio_file_name = "reference.wav";
            record.collected_audio_duration_secs = *seconds;
        }
        EXPECT_TRUE(tts::save_voice_profile(folder, record));
        return folder;
    }

    static std::vector<float> recording(std::size_t count) {
        return std::vector<float>(count, 0.5f);
    }

    // A missing or unreadable file counts as 0 samples, so this also works for a marked profile
    // that has no reference.wav yet.
    static std::size_t reference_samples(const fs::path& folder) {
        const auto read = audio_toolkit::read_wav_file_samples(folder / "reference.wav");
        return read ? read->samples.size() : 0;
    }

    wim_dax::test::TempHome home_;
    wim_dax::test::LogCapture logs_;
    wim_dax::test::EventRecorder events_;
};

TEST_F(ContinuousCloning, OnlySpeechOfAMarkedProfileIsCollected) {
    const fs::path unmarked = profile("plain", false, 30.0f, 2.0f);
    // Comparing the file's bytes also catches a rewrite that keeps the same length.
    const std::string before = wim_dax::test::read_file(unmarked / "reference.wav");
    run_continuous_cloning(events_, recording(5 * 16000), "thank you very much");
    EXPECT_EQ(wim_dax::test::read_file(unmarked / "reference.wav"), before);
    EXPECT_TRUE(events_.names().empty());

    const fs::path marked = profile("mine", true, 30.0f);
    struct Case {
        std::size_t samples;
        std::string text;
        bool used;
    };
    std::size_t expected = 0;
    // The first row is one sample short of 3 s at 16 kHz; the next four are long enough but hold
    // only fillers, courtesies or blanks. "thank you" alone passes while "ok thanks" does not.
    for (const auto& c : std::vector<Case>{{47999, "thank you", false},
                                           {48000, "um, uh... okay!", false},
                                           {48000, "Well, hmm.", false},
                                           {48000, "ok thanks", false},
                                           {48000, "   ", false},
                                           {48000, "thank you", true}}) {
        run_continuous_cloning(events_, recording(c.samples), c.text);
        // Going from 16 kHz to 24 kHz makes three samples out of two, so the accepted 48000
        // samples add 72000. Rejected rows add nothing, and the total must stay where it was.
        expected += c.used ? c.samples * 3 / 2 : 0;
        EXPECT_EQ(reference_samples(marked), expected) << c.text << " " << c.samples;
    }
    // 47999 / 16000 is 2.99994 s, which one decimal place shows as 3.0, so the message appears to
    // reject a recording of exactly the minimum.
    EXPECT_TRUE(logs_.contains("(3.0s < 3.0s minimum)"));
    EXPECT_EQ(events_.count("voice-profile-progress"), 1u);
}

TEST_F(ContinuousCloning, TheThresholdCapsTheReferenceAndEndsImprovement) {
    // 28 s of old audio and 5 s of new make 33 s, 3 s over the threshold. The result must be
    // exactly 30 s, or 30 * 24000 = 720000 samples.
    const fs::path folder = profile("mine", true, 30.0f, 28.0f);
    run_continuous_cloning(events_, recording(5 * 16000), "this is my voice");
    EXPECT_EQ(reference_samples(folder), 720000u);
    const auto read = audio_toolkit::read_wav_file_samples(folder / "reference.wav");
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->samples.back(), 0.5f, 0.001f);  // the newest speech is kept
    EXPECT_NEAR(read->samples.front(), 0.25f, 0.001f);
    const auto saved = tts::load_voice_profile(folder);
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->collected_audio_duration_secs, 30.0f);
    // Reaching the threshold switches the profile's mark off and sets fully_optimized in the same
    // saved record. The progress event comes before the optimized one.
    EXPECT_FALSE(saved->continuous_improvement_enabled);
    EXPECT_TRUE(saved->fully_optimized);
    EXPECT_EQ(events_.names(),
              (std::vector<std::string>{"voice-profile-progress", "voice-profile-optimized"}));
    EXPECT_EQ(events_.payloads("voice-profile-progress")[0]["collected_duration_secs"], 30.0);
}

TEST_F(ContinuousCloning, BadProfilesAreLeftAlone) {
    // A threshold of 0 must neither trim the existing 2 s nor count as already reached: no event
    // is sent, and the log names the profile.
    const fs::path zero = profile("zero", true, 0.0f, 2.0f);
    const std::string before = wim_dax::test::read_file(zero / "reference.wav");
    run_continuous_cloning(events_, recording(5 * 16000), "thank you");
    EXPECT_EQ(wim_dax::test::read_file(zero / "reference.wav"), before);
    EXPECT_TRUE(events_.names().empty());
    EXPECT_TRUE(logs_.contains("'zero'"));
    // The folder has to go before the second case, or two marked profiles would exist at once.
    fs::remove_all(zero);

    profile("moved", true, 30.0f, std::nullopt, "other-folder");
    run_continuous_cloning(events_, recording(5 * 16000), "thank you");
    EXPECT_TRUE(logs_.contains("Voice profile not found."));
    EXPECT_TRUE(events_.names().empty());
}

TEST_F(ContinuousCloning, FirstRecordingAndConcurrentAppendsKeepEverything) {
    // There is no reference.wav yet, so one of the two calls has to create it and the other to
    // append. The 60 s threshold lies far above the 8 s total, so nothing is trimmed.
    const fs::path folder = profile("mine", true, 60.0f);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back(
            [this] { run_continuous_cloning(events_, recording(4 * 16000), "thank you"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each thread adds 4 s, or 96000 samples at 24 kHz. If both read the old file before either
    // wrote, one recording would be lost and 96000 would remain instead of 192000.
    EXPECT_EQ(reference_samples(folder), 2u * 4 * 24000);
    EXPECT_EQ(events_.count("voice-profile-progress"), 2u);
}

}  // namespace
}  // namespace wim_dax::convo
