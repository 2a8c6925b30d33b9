// The built-in recogniser on Whisper Base with OpenAI's weights: with no language chosen it
// writes what was said in the language it was said in, where it can tell; a language chosen is
// used as it is.
#include "stt/builtin_whisper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/regression/regression_metrics.h"
#include "stt/in_process/engine_loader.h"
#include "support/build_paths.h"
#include "support/log_capture.h"
#include "support/real_whisper.h"
#include "support/spoken_languages.h"
#include "support/wav_peak.h"

namespace wim_dax::stt {
namespace {

namespace fs = std::filesystem;
using cli::regression::word_error_rate;

// Up to one word in five may differ from the reference, which leaves room for small slips in the
// transcript.
constexpr float kWer = 0.2f;
constexpr const char* kJfkWords =
    "and so my fellow americans ask not what your country can do for you ask what you can do for "
    "your country";

std::vector<float> jfk() {
    return test::wav_samples(fs::path(WIM_DAX_SOURCE_DIR) /
                             "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav");
}

class BuiltinWhisperLanguage : public testing::Test {
protected:
    // A failed ASSERT_TRUE here stops the test before its body runs, so whisper_ is not
    // dereferenced while still empty.
    void SetUp() override {
        const auto model = test::real_whisper_model("base", "f16");
        ASSERT_TRUE(model) << model.error();
        // The path is copied into the closure because model is a local that ends with SetUp, while
        // whisper_ lives on through the test.
        whisper_.emplace([path = *model] { return std::optional<fs::path>(path); },
                         in_process::engine_loader());
    }

    // A failed run is recorded by the non-fatal check and read as empty text. That matters to a
    // caller that expects a high error rate: empty text would meet it, yet the test still fails
    // here.
    std::string heard(const std::vector<float>& samples, const char* locale, bool detect) {
        const auto result = whisper_->hear(samples, locale, detect);
        EXPECT_TRUE(result) << result.error();
        return result ? result->text : "";
    }

    // Optional because it can be built only once SetUp knows the model's path.
    std::optional<BuiltinWhisper> whisper_;
};

TEST_F(BuiltinWhisperLanguage, WithNoLanguageChosenTheSpeechIsWrittenInItsOwn) {
    for (const auto& sentence : test::spoken_sentences()) {
        SCOPED_TRACE(sentence.language);
        const auto samples = test::wav_samples(test::spoken_file(sentence));
        // Whatever language a sentence is in, at least one of the two locales is not its own, so
        // text written in the locale's language instead of the spoken one shows up as word errors.
        for (const char* locale : {"en-US", "de-DE"}) {
            const std::string text = heard(samples, locale, true);
            EXPECT_LE(word_error_rate(sentence.text, text), kWer) << locale << ": " << text;
        }
    }
    EXPECT_EQ(cli::regression::normalize_for_match(heard(jfk(), "de-DE", true)), kJfkWords)
        << "English word for word, whatever the locale";
}

TEST_F(BuiltinWhisperLanguage, AChosenLanguageIsUsedAsItIs) {
    const auto& german = test::spoken_sentences().front();
    const auto samples = test::wav_samples(test::spoken_file(german));
    const std::string in_german = heard(samples, "de-DE", false);
    EXPECT_LE(word_error_rate(german.text, in_german), kWer) << in_german;
    // English chosen: Whisper writes English, whatever was said.
    const std::string in_english = heard(samples, "en-US", false);
    // Above half is well clear of kWer, so German text good enough for the check before it could
    // not pass for English.
    EXPECT_GT(word_error_rate(german.text, in_english), 0.5) << in_english;
    EXPECT_EQ(cli::regression::normalize_for_match(heard(jfk(), "en-US", false)), kJfkWords);
}

TEST_F(BuiltinWhisperLanguage, WhereTheLanguageCannotBeToldTheLocalesIsUsed) {
    // A breath of noise, then a mumble far below speech: nothing Whisper can place.
    std::vector<float> murmur(16000 * 2);
    // The fixed seed gives the same noise on every run.
    std::uint32_t state = 7;
    for (float& sample : murmur) {
        // The unsigned product wraps modulo 2^32, which is well defined and keeps the sequence
        // going.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 lie in [0, 1), so samples lie in [-0.001, 0.001). The
        // first state is 1025555898, which gives about -0.00052.
        sample = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.002f;
    }
    test::LogCapture log;
    (void)heard(murmur, "de-DE", true);
    EXPECT_TRUE(log.contains("too unsure: using de")) << "the locale's language";
}

}  // namespace
}  // namespace wim_dax::stt
