// The enhancement job: its engines, options, output naming, order of checks and the guard that
// keeps the input from being replaced.
#include "file_transcription/audio_enhancement.h"

#include <unistd.h>

#include <thread>

#include "audio_files_fixture.h"
#include "audio_toolkit/wav_samples.h"
#include "file_transcription/audio_cleanup.h"
#include "file_transcription/media_fixture.h"
#include "file_transcription/processed_output.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

using testing::AudioFilesHome;
using testing::rms;

class AudioEnhancementJob : public AudioFilesHome {
protected:
    // Takes the options before the output, the other way round from run_audio_enhancement, because
    // most callers here set only the options.
    std::expected<EnhanceAudioFileResult, std::string> enhance(
        const fs::path& input, std::optional<EnhanceAudioOptions> options = std::nullopt,
        std::optional<std::string> output = std::nullopt) {
        return run_audio_enhancement(input.string(), output, options);
    }
};

// Reads a little-endian 16-bit number; at + 1 must lie inside the string. The bytes 0x10 0x00 give
// 16. The casts matter where char is signed: a byte of 0x80 or more would turn negative and spoil
// the upper bits.
std::uint16_t header_u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST_F(AudioEnhancementJob, WithoutOptionsRnnoiseWritesA48kMonoFileWithLessNoise) {
    const fs::path input = noisy_speech(work_dir() / "talk.wav");
    const auto result = enhance(input);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output_path, (work_dir() / "talk-enhanced.wav").string());
    EXPECT_EQ(result->model, "rnnoise");
    EXPECT_EQ(result->sample_rate, 48000u);
    const std::string bytes = test::read_file(result->output_path);
    // Guards the header reads below, which index the string directly. More than 44 bytes also
    // means that something follows a plain WAV header.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(header_u16(bytes, 22), 1) << "mono";
    EXPECT_EQ(header_u16(bytes, 34), 16) << "16-bit";
    const auto written = audio_toolkit::read_wav_file_samples(result->output_path);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->sample_rate, 48000u);
    // 48 samples make a millisecond at 48 kHz.
    EXPECT_EQ(result->duration_ms,
              static_cast<std::uint64_t>(std::llround(written->samples.size() / 48.0)));

    const auto original = audio_toolkit::read_wav_file_samples(input);
    ASSERT_TRUE(original);
    // Past the denoiser's first half second of adaptation, still before the speech.
    const auto quiet = [](const std::vector<float>& s) {
        // Samples 24000 to 43199, which at 48 kHz is the stretch from 0.5 s to 0.9 s.
        return std::span<const float>(s).subspan(24000, 19200);
    };
    // 43200 is 24000 + 19200, the end of the window; subspan has undefined behaviour when it
    // reaches past the data.
    ASSERT_GE(written->samples.size(), 43200u);
    // The background must drop to less than half its amplitude, about 6 dB. Measuring it before
    // the speech begins keeps the voice out of the comparison.
    EXPECT_LT(rms(quiet(written->samples)), 0.5 * rms(quiet(original->samples)));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AudioEnhancementJob, TheEngineIsChosenByItsNames) {
    // Surrounding spaces and letter case don't matter, and several spellings share an engine. An
    // unknown, empty or absent name isn't an error but selects rnnoise.
    const struct {
        std::optional<std::string> model;
        std::string_view id;
    } cases[] = {
        {" DeepFilterNet ", "deepfilternet"},
        {"df", "deepfilternet"},
        {"deep-filter", "deepfilternet"},
        {"deepfilter", "deepfilternet"},
        {"HTDemucs", "demucs"},
        {"demucs", "demucs"},
        {"spectral_subtraction", "spectral"},
        {"Spectral-Subtraction", "spectral"},
        {"spectral", "spectral"},
        {"speexdsp", "rnnoise"},
        {"", "rnnoise"},
        {"x", "rnnoise"},
        {std::nullopt, "rnnoise"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enhance_engine_id(choose_enhance_engine(c.model)), c.id)
            << c.model.value_or("(none)");
    }
}

TEST_F(AudioEnhancementJob, OptionsAreAnObjectOrAThreeValueArray) {
    // In the object form a missing or null field stays unset, and an unknown key is skipped
    // whatever its value holds. The array form goes by position and needs all three elements, with
    // null for an unset one. A repeated field, another JSON type and a negative rate are refused.
    const struct {
        std::string_view text;
        std::optional<EnhanceAudioOptions> read;  // none: refused
        std::string_view error_part;
    } cases[] = {
        {R"({"model":"df","outputSampleRate":16000,"strength":0.5,"other":[1]})",
         EnhanceAudioOptions{"df", 16000, 0.5F}, ""},
        {R"({})", EnhanceAudioOptions{}, ""},
        {R"({"model":null})", EnhanceAudioOptions{}, ""},
        {R"(["spectral",8000,null])", EnhanceAudioOptions{"spectral", 8000, std::nullopt}, ""},
        {R"({"model":"df","model":"spectral"})", std::nullopt, "duplicate field `model`"},
        {R"(["spectral"])", std::nullopt,
         "invalid length 1, expected struct EnhanceAudioOptions with 3 elements"},
        {R"("rnnoise")", std::nullopt, "expected struct EnhanceAudioOptions"},
        {R"({"outputSampleRate":-1})", std::nullopt, "u32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        json::JsonTextSource source(c.text);
        const auto read = read_enhance_audio_options(source);
        if (!c.read) {
            ASSERT_FALSE(read);
            // Only a telling part of the message is looked for, so the rest of its wording may
            // change without breaking the test.
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->model, c.read->model);
        EXPECT_EQ(read->output_sample_rate, c.read->output_sample_rate);
        EXPECT_EQ(read->strength, c.read->strength);
    }
}

TEST_F(AudioEnhancementJob, SpectralStrengthIsClampedAndTheRateBounded) {
    const fs::path input = noisy_speech(work_dir() / "talk.wav", 16000);
    // Runs the spectral engine and returns the bytes of the whole output file, so two strengths
    // can be compared exactly. Every call writes over the same file, which is why the contents are
    // returned and not the path.
    const auto written = [&](std::optional<float> strength) {
        const fs::path out = work_dir() / "spectral.wav";
        const auto result =
            enhance(input, EnhanceAudioOptions{"spectral", 16000, strength}, out.string());
        EXPECT_TRUE(result) << result.error();
        // value_or lets the check run after a failed job too: it compares an empty result and
        // reports a mismatch, where dereferencing would be undefined.
        EXPECT_EQ(result.value_or(EnhanceAudioFileResult{}).model, "spectral");
        return test::read_file(out);
    };
    // Strengths below 0 act as 0 and those above 1 act as 1; with none given, 0.75 applies.
    EXPECT_EQ(written(-1.0F), written(0.0F));
    EXPECT_EQ(written(2.0F), written(1.0F));
    EXPECT_EQ(written(std::nullopt), written(0.75F));
    // The equalities above would also hold if the strength were ignored altogether; this line
    // rules that out.
    EXPECT_NE(written(0.0F), written(1.0F));

    // Both limits are themselves allowed. A rate outside them isn't moved to the nearest limit but
    // replaced by the default: 192001 gives 48000, not 192000.
    const struct {
        std::uint32_t asked;
        std::uint32_t used;
    } rates[] = {{7999, 48000}, {8000, 8000}, {192000, 192000}, {192001, 48000}};
    for (const auto& r : rates) {
        const auto result = enhance(input, EnhanceAudioOptions{"spectral", r.asked, std::nullopt},
                                    (work_dir() / "rate.wav").string());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->sample_rate, r.used) << r.asked;
        // The rate is also read back from the file, so the reported number can't drift from what
        // was written.
        EXPECT_EQ(audio_toolkit::read_wav_file_samples(work_dir() / "rate.wav")->sample_rate,
                  r.used);
    }
}

TEST_F(AudioEnhancementJob, AnMp3IsDecodedAtTheOutputRate) {
    const fs::path wav = speech_copy(work_dir() / "source.wav");
    // The extra dot in the name shows that only the last extension is removed: talk.final.mp3
    // leads to talk.final-enhanced.wav.
    const fs::path mp3 = testing::ffmpeg_convert(wav, work_dir() / "talk.final.mp3");
    const auto result = enhance(mp3, EnhanceAudioOptions{std::nullopt, 22050, std::nullopt});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output_path, (work_dir() / "talk.final-enhanced.wav").string());
    EXPECT_EQ(result->sample_rate, 22050u);
    const auto original = audio_toolkit::read_wav_file_samples(wav);
    // Relies on speech_copy writing 16 kHz when no rate is given.
    const double seconds = static_cast<double>(original->samples.size()) / 16000.0;
    // MP3 padding may shift the length a little, hence a margin of 120 ms.
    EXPECT_NEAR(static_cast<double>(result->duration_ms), seconds * 1000.0, 120.0);
}

TEST_F(AudioEnhancementJob, ChecksComeInOrderWithTheirTexts) {
    const auto cases = refused_cases("Choose a different output path for the enhanced audio.");
    for (const auto& c : cases) {
        const auto result = run_audio_enhancement(c.input, c.output, std::nullopt);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    // A refused job must not leave a file behind under the name it would have used.
    EXPECT_FALSE(fs::exists(work_dir() / "empty-enhanced.wav"));
}

TEST_F(AudioEnhancementJob, DurationsRoundHalvesAwayFromZero) {
    // 24 samples at 48 kHz and 8 at 16 kHz are both exactly 0.5 ms and round up to 1. 23 samples
    // at 48 kHz are about 0.479 ms and give 0, and 24001 are about 500.02 ms and give 500.
    const struct {
        std::size_t count;
        std::uint32_t rate;
        std::uint64_t ms;
    } cases[] = {
        {24001, 48000, 500}, {24, 48000, 1}, {8, 16000, 1}, {16000, 16000, 1000}, {23, 48000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(processed_duration_ms(c.count, c.rate), c.ms) << c.count << " at " << c.rate;
    }
}

// Compared only as written, these outputs replace the recording with its processed copy.
TEST_F(AudioEnhancementJob, TheInputIsGuardedThroughDotDotAndLinks) {
    const fs::path input = speech_copy(work_dir() / "dir" / "in.wav");
    const std::string original = test::read_file(input);
    // A symbolic link is found out by following it to its target.
    fs::create_symlink(input, work_dir() / "link.wav");
    // A hard link has no target to follow: it is a second, equal name of the same file. Only
    // comparing the identity of the files, not their resolved paths, can detect it.
    fs::create_hard_link(input, work_dir() / "hard.wav");
    const std::string outputs[] = {(work_dir() / "dir" / ".." / "dir" / "in.wav").string(),
                                   (work_dir() / "link.wav").string(),
                                   (work_dir() / "hard.wav").string()};
    for (const auto& output : outputs) {
        // Both jobs are tried with each output, since each has its own entry point and its own
        // wording for the refusal.
        const auto enhanced = run_audio_enhancement(input.string(), output, std::nullopt);
        ASSERT_FALSE(enhanced) << output;
        EXPECT_EQ(enhanced.error(), "Choose a different output path for the enhanced audio.");
        const auto cleaned = run_audio_cleanup(input.string(), output);
        ASSERT_FALSE(cleaned) << output;
        EXPECT_EQ(cleaned.error(), "Choose a different output path for cleaned audio.");
    }
    // After six refused runs the recording must be the same byte for byte, which an error message
    // alone wouldn't prove.
    EXPECT_EQ(test::read_file(input), original);
    // The test creates neither of these paths, so they have to be matched by their normalised
    // spelling.
    EXPECT_TRUE(is_same_file_as_input("a//b/./c.wav", "a/b/c.wav"));
    EXPECT_FALSE(is_same_file_as_input(input, work_dir() / "dir" / "in-enhanced.wav"));
}

TEST_F(AudioEnhancementJob, DeepFilterNetRunsTheSidecarAtTheInputsOwnRate) {
    install_deepfilternet_stand_in();
    // Makes the sidecar's output rate differ from both the input's 22050 and the requested 8000,
    // so the assertions can tell which of the three was used where.
    home_.set_env("DF_OUT_RATE", "24000");
    const fs::path input = speech_copy(work_dir() / "voice.wav", 22050);
    const auto result = enhance(input, EnhanceAudioOptions{"deepfilternet", 8000, std::nullopt});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->model, "deepfilternet");
    EXPECT_EQ(result->sample_rate, 24000u) << "the rate the sidecar wrote";
    EXPECT_EQ(test::read_file(home_.root() / "df-rate.txt"), "22050");
    // The copies of the user's audio are the user's alone, in the session's own folder.
    const std::string runtime = home_.runtime_dir().string();
    // Two files are noted, each with its folder and its mode; 600 lets the owner read and write
    // and nobody else do anything.
    EXPECT_EQ(test::read_file(home_.root() / "df-files.txt"),
              runtime + " 600\n" + runtime + " 600\n");
    EXPECT_EQ(audio_toolkit::read_wav_file_samples(result->output_path)->sample_rate, 24000u);
    EXPECT_TRUE(leftovers().empty());

    // The sidecar can report a failure, finish without writing a file, or write a file without
    // sound. Each has its own message, and the temporary copies must be gone after each of them.
    const struct {
        const char* mode;
        std::string_view error;
    } failures[] = {{"fail", "DeepFilterNet enhancement failed: model exploded"},
                    {"nothing", "DeepFilterNet produced no output file."},
                    {"empty", "DeepFilterNet produced no audio."}};
    for (const auto& f : failures) {
        home_.set_env("DF_MODE", f.mode);
        const auto failed = enhance(input, EnhanceAudioOptions{"df", std::nullopt, std::nullopt});
        ASSERT_FALSE(failed) << f.mode;
        EXPECT_EQ(failed.error(), f.error);
        EXPECT_TRUE(leftovers().empty()) << f.mode;
    }
}

TEST_F(AudioEnhancementJob, DeepFilterNetWithoutAnInterpreterSaysSo) {
    const fs::path input = speech_copy(work_dir() / "voice.wav");
    // Points the explicit interpreter setting at a file that doesn't exist.
    home_.set_env("WIM_DAX_DENOISE_PYTHON", (home_.root() / "no-python").string());
    // The enhancement builds the runtime itself, so no base interpreter may be found either.
    fs::create_directories(home_.root() / "empty-bin");
    // PATH is replaced, not extended, so that a Python installed on the machine running the test
    // can't be found.
    home_.set_env("PATH", (home_.root() / "empty-bin").string());
    const auto failed = enhance(input, EnhanceAudioOptions{"df", std::nullopt, std::nullopt});
    ASSERT_FALSE(failed);
    // Only the start is compared, which leaves room for details after it.
    EXPECT_TRUE(failed.error().starts_with(
        "Could not find a supported Python 3.8-3.11 interpreter to set up the DeepFilterNet "
        "runtime."))
        << failed.error();
    EXPECT_TRUE(leftovers().empty());
}

using ProcessedOutputPath = AudioFilesHome;

TEST_F(ProcessedOutputPath, NamesFollowTheInputsStem) {
    const fs::path b = work_dir() / "a" / "b";
    fs::create_directories(b);
    // A name such as .wav counts as all stem and no extension, so it is kept whole. A stem of
    // nothing but spaces is replaced by audio. A bare relative name stays relative, and the output
    // extension is wav whatever the input's was.
    const struct {
        fs::path input;
        std::string_view suffix;
        fs::path expected;
    } cases[] = {
        {b / "talk.final.mp3", "-enhanced", b / "talk.final-enhanced.wav"},
        {b / ".wav", "-enhanced", b / ".wav-enhanced.wav"},
        {b / "   .mp3", "-enhanced", b / "audio-enhanced.wav"},
        {"talk.wav", "-enhanced", "talk-enhanced.wav"},
        {b / "talk.m4a", "-cleaned", b / "talk-cleaned.wav"},
    };
    for (const auto& c : cases) {
        // The returned object is a temporary, so the name it holds is free again at the end of the
        // statement and can't affect the next case.
        EXPECT_EQ(default_processed_output_path(c.input, c.suffix).path(), c.expected);
    }
    // An empty file is enough to make a name taken, and numbering then starts at 2.
    test::write_file(b / "talk.final-enhanced.wav", "");
    EXPECT_EQ(default_processed_output_path(b / "talk.final.mp3", "-enhanced").path(),
              b / "talk.final-enhanced-2.wav");
    test::write_file(b / "talk-cleaned.wav", "");
    EXPECT_EQ(default_processed_output_path(b / "talk.m4a", "-cleaned").path(),
              b / "talk-cleaned-2.wav");
}

TEST_F(ProcessedOutputPath, AfterAThousandTakenNamesAUuidIsUsed) {
    test::write_file(work_dir() / "rec-enhanced.wav", "");
    // Together with the plain name this takes exactly 1000 names: one without a number and 999
    // numbered from 2 to 1000.
    for (int n = 2; n <= 1000; ++n) {
        test::write_file(work_dir() / ("rec-enhanced-" + std::to_string(n) + ".wav"), "");
    }
    const std::string name =
        default_processed_output_path(work_dir() / "rec.mp3", "-enhanced").path().filename();
    // A UUID is 36 characters long as text. The check is fatal because the lines below index into
    // the name.
    ASSERT_EQ(name.size(), std::string("rec-enhanced-.wav").size() + 36) << name;
    EXPECT_TRUE(name.starts_with("rec-enhanced-")) << name;
    // The prefix is 13 characters long. Within a UUID, offset 8 is the first hyphen and offset 14
    // the digit that gives its version.
    EXPECT_EQ(name[13 + 8], '-') << name;
    EXPECT_EQ(name[13 + 14], '4') << "version 4: " << name;
}

TEST_F(ProcessedOutputPath, ANameHeldByARunningJobCountsAsTaken) {
    const fs::path input = work_dir() / "talk.wav";
    {
        // Both objects must be named and alive together, since each holds its name until it is
        // destroyed. Neither creates the file, so a look at the disk alone would give both the
        // same name.
        const auto first = default_processed_output_path(input, "-enhanced");
        const auto second = default_processed_output_path(input, "-enhanced");
        EXPECT_EQ(first.path(), work_dir() / "talk-enhanced.wav");
        EXPECT_EQ(second.path(), work_dir() / "talk-enhanced-2.wav");
    }
    // The block has ended and no file was written, so the plain name is available again.
    EXPECT_EQ(default_processed_output_path(input, "-enhanced").path(),
              work_dir() / "talk-enhanced.wav")
        << "released when the job ends";

    const fs::path recording = speech_copy(input);
    std::expected<EnhanceAudioFileResult, std::string> results[2];
    std::thread jobs[2];
    // Starts two jobs on the same recording, the case in which choosing a name and writing the
    // file could overlap. Each thread writes only its own slot of results, so no lock is needed,
    // and i is captured by value because the loop goes on changing it.
    for (int i = 0; i < 2; ++i) {
        jobs[i] = std::thread(
            [&, i] { results[i] = run_audio_enhancement(recording, std::nullopt, std::nullopt); });
    }
    // The results may only be read once both threads are joined. Joining before the first
    // assertion also matters because a fatal one leaves the test, and destroying a thread that is
    // still joinable ends the program.
    for (auto& job : jobs) {
        job.join();
    }
    ASSERT_TRUE(results[0]) << results[0].error();
    ASSERT_TRUE(results[1]) << results[1].error();
    // Which job gets the plain name depends on timing, so only the difference between the two
    // names is checked.
    EXPECT_NE(results[0]->output_path, results[1]->output_path);
    EXPECT_TRUE(fs::exists(results[0]->output_path));
    EXPECT_TRUE(fs::exists(results[1]->output_path));
}

}  // namespace
}  // namespace wim_dax::file_transcription
