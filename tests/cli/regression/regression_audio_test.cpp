/*
 * Follows a clip from WAV file to cleaned text: reading and down-mixing, resampling to 16 kHz,
 * loading an engine, transcribing, and working out the latency figures. The file cases write small
 * WAVs into a temporary home. The engine cases use a ScriptedLoader, which supplies fixed text or
 * a chosen failure and records the options an engine was given. One loader is reused across
 * several transcriptions, so its records are checked right after the call they belong to.
 */
#include "cli/regression/regression_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "audio_toolkit/wav_builder.h"
#include "scripted_engines.h"
#include "settings/field/custom_words.h"
#include "settings/field/selected_language.h"
#include "settings/field/translate_to_english.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using audio_toolkit::audio_test::WavBuilder;

class RegressionAudio : public testing::Test {
protected:
    std::string write(const std::string& name, const WavBuilder& wav) {
        const auto path = home_.root() / name;
        const auto bytes = wav.bytes();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is used.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    test::TempHome home_;
};

TEST_F(RegressionAudio, DownMixAveragesEachGroupAndAShortLastOne) {
    const std::vector<float> interleaved = {0.2f, 0.4f, 0.6f, 1.0f, -1.0f};
    // With two channels the groups are (0.2, 0.4), (0.6, 1.0) and a lone -1.0. The last is divided
    // by the one sample it has, not by the channel count, which would give -0.5.
    EXPECT_EQ(down_mix(interleaved, 2), (std::vector<float>{0.3f, 0.8f, -1.0f}));
    EXPECT_EQ(down_mix(interleaved, 3), (std::vector<float>{0.4f, 0.0f}));
    EXPECT_EQ(down_mix(interleaved, 1), interleaved);
}

TEST_F(RegressionAudio, ResamplerInterpolatesToSixteenKilohertz) {
    // The output length is the input length times 16000 / rate, rounded, and each output sample is
    // read at its index times rate / 16000. Two samples at 8 kHz give four, read at 0, 0.5, 1 and
    // 1.5; the last position lies past the end and repeats the final sample. Five samples at 32
    // kHz give 2.5, rounded to 3. One sample at 48 kHz would round to none, so a minimum of one
    // applies.
    const struct {
        const char* name;
        std::vector<float> input;
        std::uint32_t rate;
        std::vector<float> expected;
    } cases[] = {
        {"48 kHz keeps every third sample",
         {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f},
         48000,
         {0.0f, 0.3f}},
        {"8 kHz interpolates halfway", {0.0f, 1.0f}, 8000, {0.0f, 0.5f, 1.0f, 1.0f}},
        {"a half rounds away from zero", {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}, 32000, {0.0f, 0.4f, 0.8f}},
        {"at least one sample", {0.7f}, 48000, {0.7f}},
        {"16 kHz untouched", {0.1f, -0.2f}, 16000, {0.1f, -0.2f}},
        {"empty untouched", {}, 44100, {}},
    };
    for (const auto& c : cases) {
        const auto out = resample_to_16k(c.input, c.rate);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-6) << c.name << " at " << i;
        }
    }
    // One second of input must stay exactly one second, even though 22050 to 16000 is not a whole
    // ratio.
    EXPECT_EQ(resample_to_16k(std::vector<float>(22050, 0.0f), 22050).size(), 16000u);
    EXPECT_EQ(resample_to_16k(std::vector<float>(7, 0.0f), 44100).size(), 3u) << "2.54 rounds to 3";
}

TEST_F(RegressionAudio, ClipsAreReadByTheirSampleFormat) {
    // The first frame averages 0.5 and -0.5 to zero. Samples are divided by 32768, so the largest
    // positive value stays just below 1.
    const auto stereo16 = write(
        "s16.wav", WavBuilder{.channels = 2, .rate = 16000}.pcm16({16384, -16384, 32767, 32767}));
    EXPECT_EQ(*read_clip_samples(stereo16), (std::vector<float>{0.0f, 32767.0f / 32768.0f}));

    // The divisor for 24 bits is 8388608: 4194304 becomes 0.5, the lowest value becomes exactly
    // -1, and a single step is still kept.
    const auto pcm24 = write("s24.wav", WavBuilder{.bits = 24}.pcm({4194304, -8388608, 1}, 3));
    EXPECT_EQ(*read_clip_samples(pcm24), (std::vector<float>{0.5f, -1.0f, 1.0f / 8388608.0f}));

    const auto float32 = write("f32.wav", WavBuilder{.tag = 3, .bits = 32}.float32({0.25f, -2.0f}));
    EXPECT_EQ(*read_clip_samples(float32), (std::vector<float>{0.25f, -2.0f})) << "not clamped";

    // With zero channels there is no group size to average over, so the reader has to refuse the
    // file with an error that names it.
    const auto silent = write("none.wav", WavBuilder{.channels = 0}.pcm16({1, 2}));
    EXPECT_EQ(read_clip_samples(silent).error(), "WAV file has no channels: " + silent);

    const auto missing = (home_.root() / "missing.wav").string();
    EXPECT_TRUE(read_clip_samples(missing).error().starts_with("Failed to open WAV file '" +
                                                               missing + "': "))
        << read_clip_samples(missing).error();

    // The header announces 8 data bytes but only one 16-bit sample follows. A truncated clip must
    // be an error, not a shorter transcription.
    const auto cut = write("cut.wav", WavBuilder{.data_size = 8}.pcm16({1}));
    EXPECT_TRUE(read_clip_samples(cut).error().starts_with("Failed reading WAV int samples: "))
        << read_clip_samples(cut).error();
}

TEST_F(RegressionAudio, LatencyIsWholeMillisecondsAndTheFactorNeedsAPositiveDuration) {
    using std::chrono::microseconds;
    // Fractions are cut off, not rounded: 1234.9 ms gives 1234. The result is unsigned, so a
    // negative span has to be held at 0 or it would wrap to a huge latency.
    EXPECT_EQ(whole_milliseconds(microseconds(1'234'900)), 1234u);
    EXPECT_EQ(whole_milliseconds(microseconds(999)), 0u);
    EXPECT_EQ(whole_milliseconds(microseconds(-5'000)), 0u) << "a clock that went backwards";
    EXPECT_EQ(real_time_factor(1234, 2.5f), 1.234f / 2.5f);
    // The factor is processing seconds over clip seconds. Pinning the exact float as well exposes
    // a change in the precision or order of the arithmetic.
    EXPECT_EQ(real_time_factor(1234, 2.5f), 0.49359998f);
    EXPECT_EQ(real_time_factor(10, 0.0f), std::nullopt);
    EXPECT_EQ(real_time_factor(10, -1.0f), std::nullopt);
}

TEST_F(RegressionAudio, LanguagesAsEachStepTakesThem) {
    // Whisper takes the selected code unchanged, except that exactly "auto" becomes no language;
    // "Auto" is passed on because the comparison is case sensitive. SenseVoice gets both Chinese
    // variants as "zh", and codes such as "de" fall back to "auto". In the cleaned text "um" goes
    // only for English, while "hmm" goes for every row but "auto".
    const struct {
        const char* selected;
        std::optional<std::string> whisper;
        const char* sense_voice;
        const char* cleaned;  // "hmm um ok" without the fillers of the language; none for "auto"
    } cases[] = {
        {"auto", std::nullopt, "auto", "hmm um ok"},
        {"zh-Hant", "zh-Hant", "zh", "um ok"},
        {"zh-Hans", "zh-Hans", "zh", "um ok"},
        {"zh", "zh", "zh", "um ok"},
        {"yue", "yue", "yue", "um ok"},
        {"en", "en", "en", "ok"},
        {"de", "de", "auto", "um ok"},
        {"Auto", "Auto", "auto", "um ok"},
    };
    regression_test::ScriptedLoader loader("hmm um ok");
    auto whisper = load_regression_engine("m.bin", models::EngineType::Whisper, loader);
    auto sense_voice = load_regression_engine("dir", models::EngineType::SenseVoice, loader);
    for (const auto& c : cases) {
        settings::SettingsCopy settings;
        settings::field::selected_language(*settings) = c.selected;
        // Empty audio is enough, since the scripted engine supplies the text. A failed
        // transcription would compare unequal here.
        EXPECT_EQ(transcribe_regression_samples(*settings, *whisper, {}), c.cleaned) << c.selected;
        EXPECT_EQ(loader.calls.whisper->language, c.whisper) << c.selected;
        ASSERT_TRUE(transcribe_regression_samples(*settings, *sense_voice, {}));
        EXPECT_EQ(loader.calls.sense_voice_language, c.sense_voice) << c.selected;
    }
}

TEST_F(RegressionAudio, EnginesReceiveTheRunsOptionsAndTheTextIsCleaned) {
    regression_test::ScriptedLoader loader("um hello wisper world");
    auto whisper = load_regression_engine("m.bin", models::EngineType::Whisper, loader);
    ASSERT_TRUE(whisper) << whisper.error();
    EXPECT_EQ(loader.calls.whisper_load->gpu_device, -1);
    EXPECT_TRUE(loader.calls.whisper_load->use_gpu);

    settings::SettingsCopy settings;
    settings::field::selected_language(*settings) = "zh-Hant";
    settings::field::translate_to_english(*settings) = true;
    settings::field::custom_words(*settings) = {"whisper"};
    const auto text = transcribe_regression_samples(*settings, *whisper, {0.5f, -0.5f});
    ASSERT_TRUE(text) << text.error();
    // This refers into the loader's record, so it has to be read before the next Whisper
    // transcription replaces the values.
    const auto& params = *loader.calls.whisper;
    EXPECT_EQ(params.language, "zh-Hant");
    EXPECT_FALSE(params.initial_prompt) << "custom words are not a prompt here";
    EXPECT_FLOAT_EQ(params.no_speech_thold, 0.2f);
    EXPECT_EQ(params.n_threads, 0);
    EXPECT_TRUE(params.translate && params.suppress_blank && params.suppress_nst);
    EXPECT_FALSE(params.print_special || params.print_progress || params.print_realtime ||
                 params.print_timestamps);
    EXPECT_EQ(loader.calls.samples.back(), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(*text, "um hello whisper world") << "custom words; no Chinese fillers to remove";

    // The scripted text is the same as before; only the language differs, and now the leading "um"
    // is dropped.
    settings::field::selected_language(*settings) = "en";
    EXPECT_EQ(*transcribe_regression_samples(*settings, *whisper, {}), "hello whisper world");

    settings::field::selected_language(*settings) = "auto";
    auto sense_voice = load_regression_engine("dir", models::EngineType::SenseVoice, loader);
    ASSERT_TRUE(transcribe_regression_samples(*settings, *sense_voice, {}));
    EXPECT_EQ(loader.calls.sense_voice_language, "auto");
    EXPECT_TRUE(loader.calls.sense_voice_itn);
    // The previous Whisper call recorded "en", so an empty language here also shows that the
    // option is set afresh for each transcription.
    ASSERT_TRUE(transcribe_regression_samples(*settings, *whisper, {}));
    EXPECT_FALSE(loader.calls.whisper->language) << "auto means none";
}

TEST_F(RegressionAudio, EngineFailuresNameTheFamily) {
    const struct {
        models::EngineType type;
        const char* family;
    } families[] = {
        {models::EngineType::Whisper, "Whisper"},
        {models::EngineType::Parakeet, "Parakeet"},
        {models::EngineType::Moonshine, "Moonshine"},
        {models::EngineType::MoonshineStreaming, "Moonshine streaming"},
        {models::EngineType::SenseVoice, "SenseVoice"},
        {models::EngineType::GigaAM, "GigaAM"},
    };
    // The expected tails come from EngineError itself, so this test fixes only the prefix and the
    // family name, not the wording of the engine errors.
    const auto not_found = stt::engines::EngineError::model_not_found("/m/x").message();
    const auto broke = stt::engines::EngineError::inference("decoder broke").message();
    regression_test::ScriptedLoader loader;
    for (const auto& f : families) {
        // The scripted path differs from the folder passed to the load, so the expected message
        // can only come from the loader's own error.
        loader.load_failure = "/m/x";
        EXPECT_EQ(load_regression_engine(home_.root(), f.type, loader).error(),
                  std::string("Failed to load ") + f.family + " model: " + not_found);
        // The load failure must be cleared or the second load would fail too. transcribe_failure
        // may stay set for the next family, because loading fails there before any transcription.
        loader.load_failure.reset();
        loader.transcribe_failure = "decoder broke";
        auto engine = load_regression_engine(home_.root(), f.type, loader);
        ASSERT_TRUE(engine) << f.family;
        EXPECT_EQ(transcribe_regression_samples(*settings::SettingsCopy(), *engine, {0.1f}).error(),
                  std::string(f.family) + " transcription failed: " + broke);
    }
}

}  // namespace
}  // namespace wim_dax::cli::regression
