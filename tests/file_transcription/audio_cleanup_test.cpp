// The clean-up before transcription: 16 kHz mono out of any input, with its own texts.
#include "file_transcription/audio_cleanup.h"

#include "audio_files_fixture.h"
#include "audio_toolkit/wav_samples.h"
#include "file_transcription/media_fixture.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

using AudioCleanupJob = testing::AudioFilesHome;

// Covers both ways of naming the output: derived from the input when none is given, and taken as
// written when one is.
TEST_F(AudioCleanupJob, A48kWavAndAnMp3ComeOutAt16k) {
    const fs::path wav = noisy_speech(work_dir() / "talk.wav", 48000);
    const auto original = audio_toolkit::read_wav_file_samples(wav);
    ASSERT_TRUE(original);
    ASSERT_EQ(original->sample_rate, 48000u);
    const auto cleaned = run_audio_cleanup(wav.string(), std::nullopt);
    ASSERT_TRUE(cleaned) << cleaned.error();
    EXPECT_EQ(cleaned->output_path, (work_dir() / "talk-cleaned.wav").string());
    const auto written = audio_toolkit::read_wav_file_samples(cleaned->output_path);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->sample_rate, 16000u);
    // At 16 kHz a millisecond is 16 samples, so the duration must match the file that was written,
    // not the input.
    EXPECT_EQ(cleaned->duration_ms,
              static_cast<std::uint64_t>(std::llround(written->samples.size() / 16.0)));
    // Going from 48 kHz to 16 kHz leaves a third of the samples. The tolerance of 1600 samples is
    // 0.1 s at the new rate.
    EXPECT_NEAR(static_cast<double>(written->samples.size()),
                static_cast<double>(original->samples.size()) / 3.0, 1600.0);

    // The first result is still on disk, so the second run has to pick the next free name and not
    // overwrite it.
    const auto again = run_audio_cleanup(wav.string(), std::nullopt);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->output_path, (work_dir() / "talk-cleaned-2.wav").string());

    // The test doesn't make the out folder itself; the job has to cope with a target folder that
    // may not exist yet.
    const fs::path mp3 = testing::ffmpeg_convert(wav, work_dir() / "call.mp3");
    const auto from_mp3 =
        run_audio_cleanup(mp3.string(), (work_dir() / "out" / "call.wav").string());
    ASSERT_TRUE(from_mp3) << from_mp3.error();
    EXPECT_EQ(from_mp3->output_path, (work_dir() / "out" / "call.wav").string());
    EXPECT_EQ(audio_toolkit::read_wav_file_samples(from_mp3->output_path)->sample_rate, 16000u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AudioCleanupJob, ChecksComeInOrderWithTheirTexts) {
    // Only the text for an output equal to the input is passed in, as it differs between jobs. The
    // enhancement tests run the same table with their own wording.
    const auto cases = refused_cases("Choose a different output path for cleaned audio.");
    for (const auto& c : cases) {
        const auto result = run_audio_cleanup(c.input, c.output);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_FALSE(fs::exists(work_dir() / "empty-cleaned.wav")) << "nothing is written";
}

TEST_F(AudioCleanupJob, DurationsOfShortFiles) {
    // Inputs of 1000 ms and 1010 ms. The expected duration is taken from the written file, so a
    // change of length during the clean-up doesn't matter as long as the report agrees with it.
    // Both rounds use the same paths, so the second also writes over an existing output that was
    // named explicitly.
    const struct { int count; } cases[] = {{16000}, {16160}};
    for (const auto& c : cases) {
        const fs::path input = silence(work_dir() / "s.wav", c.count, 16000);
        const auto cleaned = run_audio_cleanup(input.string(), (work_dir() / "o.wav").string());
        ASSERT_TRUE(cleaned) << cleaned.error();
        const auto written = audio_toolkit::read_wav_file_samples(work_dir() / "o.wav");
        EXPECT_EQ(cleaned->duration_ms,
                  static_cast<std::uint64_t>(std::llround(written->samples.size() / 16.0)));
    }
}

TEST_F(AudioCleanupJob, TheCommandRunsTheJobOnTheBlockingPool) {
    tasks::TaskRuntime runtime;
    const fs::path input = speech_copy(work_dir() / "in.wav");
    // The call hands back the finished result, so the output can be checked at once, with no
    // waiting in the test.
    const auto cleaned = clean_audio_file(&runtime, input.string(), std::nullopt);
    ASSERT_TRUE(cleaned) << cleaned.error();
    EXPECT_TRUE(fs::exists(cleaned->output_path));
}

}  // namespace
}  // namespace wim_dax::file_transcription
