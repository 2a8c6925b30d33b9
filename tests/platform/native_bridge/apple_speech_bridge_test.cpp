// The system speech bridge: real pocketsphinx on a recorded human voice, the input checks in
// their order, and the collector and segment rules through a scripted recogniser.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "llm/platform_calls.h"
#include "pcm16_file.h"
#include "platform/native_bridge/apple_speech.h"
#include "platform/native_bridge/apple_speech_bridge.h"
#include "platform/native_bridge/speech_asset.h"
#include "platform/native_bridge/speech_locale.h"
#include "platform/native_bridge/speech_transcription.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

// Raw samples without a header, so the rate of 16 kHz has to be given wherever this file is used.
const std::filesystem::path kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";
// 7.1 s of a reading; the voice starts at about 0.15 s.
const std::filesystem::path kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

// Lets a unique_ptr release a response through the bridge's own function, also when an assertion
// ends the test early.
struct Freed {
    void operator()(AppleSpeechTranscriptionResponse* r) const {
        free_apple_speech_transcription_response(r);
    }
};
using Record = std::unique_ptr<AppleSpeechTranscriptionResponse, Freed>;

std::string error_of(const Record& record) {
    return record->error != nullptr ? record->error : "";
}

// Returns prepared results and notes how it was called, so the steps around recognition can be
// tested without pocketsphinx or real audio.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    std::vector<std::string> results;
    // Empty until recognize runs, so comparing it with a bool also shows that the recogniser was
    // reached.
    std::optional<bool> progressive;
    // The number of samples after any rate conversion, as the recogniser got them.
    std::size_t heard = 0;

    std::optional<std::string> unavailable_reason() override { return std::nullopt; }
    std::expected<std::vector<std::string>, std::string> recognize(std::span<const float> samples,
                                                                   bool as_progressive) override {
        progressive = as_progressive;
        heard = samples.size();
        return results;
    }
};

// Tests on this fixture need the installed recogniser, its model and the test recordings. A skip
// in SetUp keeps the test body from running, so a machine without them reports skips and not
// failures.
class AppleSpeechBridge : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kGoForward) || is_apple_speech_analyzer_available() != 1) {
            GTEST_SKIP()
                << "pocketsphinx, its US English model or pocketsphinx-testdata is missing";
        }
    }
    test::TempHome home_;
};

TEST_F(AppleSpeechBridge, RecognisesARecordedVoice) {
    const std::vector<float> samples = read_pcm16(kGoForward);
    const Record record(transcribe_with_apple_speech(
        samples.data(), static_cast<std::int32_t>(samples.size()), 16000, "en-US", 0));
    ASSERT_EQ(record->status, 1) << error_of(record);
    EXPECT_EQ(record->error, nullptr);
    const auto payload = nlohmann::json::parse(record->json);
    EXPECT_EQ(payload["text"], "go forward ten meters");
    ASSERT_EQ(payload["segments"].size(), 1u);
    EXPECT_EQ(payload["segments"][0]["start_ms"], 0);
    // A single segment covers the whole audio, its end computed from the sample count and cut to
    // whole milliseconds, as the bridge does; it is not the moment the voice stops.
    EXPECT_EQ(payload["segments"][0]["end_ms"],
              static_cast<std::uint64_t>(samples.size() / 16000.0 * 1000.0));
    EXPECT_EQ(payload["segments"][0]["text"], "go forward ten meters");
}

// One phrase with its times, copied out of the bridge's result. The defaulted comparison lets
// whole vectors be compared, so a run matches only if text and times are all the same.
struct HeardWord {
    std::string text;
    std::uint64_t start_ms;
    std::uint64_t end_ms;
    bool operator==(const HeardWord&) const = default;
};

// GoogleTest finds this by name and uses it to print a phrase in a failure message, for example
// "word@120-480".
void PrintTo(const HeardWord& word, std::ostream* out) {
    *out << word.text << "@" << word.start_ms << "-" << word.end_ms;
}

// The phrases of the recording as the bridge hands them out.
std::vector<HeardWord> words_heard(const std::vector<float>& samples) {
    // The deleter is the bridge's own release function, since the result and its segments are
    // allocated on the bridge's side.
    const std::unique_ptr<AppleSpeechResult, decltype(&apple_speech_result_free)> result(
        apple_speech_transcribe(0, samples.data(), samples.size(), "en-US"),
        &apple_speech_result_free);
    // The message is streamed only if the check fails, which is when the error is not null.
    EXPECT_EQ(result->error, nullptr) << result->error;
    std::vector<HeardWord> words;
    for (std::size_t i = 0; i < result->segment_count; ++i) {
        const auto& segment = result->segments[i];
        // Copies the text into a string, because the segment's memory goes away with the result.
        words.push_back({segment.text, segment.start_ms, segment.end_ms});
    }
    return words;
}

// Checks that the recogniser carries nothing over from one audio to the next. The reading is heard
// once for reference, then three times more with another recording in between, and each time
// phrases and times must equal the first.
TEST_F(AppleSpeechBridge, TheSameWordsAtTheSameTimesWhateverWasHeardBefore) {
    const auto raw = home_.root() / "reading.raw";
    // Writes the reading without its WAV header, because read_pcm16 is also used on plain raw
    // files and a header would be heard as samples.
    ASSERT_EQ(test::run_process(
                  {"sox", kReading.string(), "-t", "raw", "-e", "signed-integer", raw.string()})
                  .exit_code,
              0);
    const std::vector<float> reading = read_pcm16(raw);
    const std::vector<float> go_forward = read_pcm16(kGoForward);
    const auto first = words_heard(reading);
    // The checks below use front and back, which need at least one phrase.
    ASSERT_FALSE(first.empty());
    EXPECT_GT(std::ranges::count(first.front().text, ' '), 10) << "a phrase of the reading";
    EXPECT_LT(first.front().start_ms, 1000u) << "counted from the start of this audio";
    EXPECT_LE(first.back().end_ms, 7100u) << "within the audio";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const auto between = words_heard(go_forward);
        ASSERT_EQ(between.size(), 1u) << "one phrase";
        EXPECT_EQ(between.front().text, "go forward ten meters");
        EXPECT_LT(between.front().start_ms, 1000u);
        EXPECT_EQ(words_heard(reading), first);
    }
}

TEST_F(AppleSpeechBridge, ConvertsOtherRatesFirst) {
    // At 48 kHz the whole voice survives; at 8 kHz the band above 4 kHz is gone, which the
    // recogniser's wideband model mishears (as it does sox's own conversion back to 16 kHz),
    // so there only the conversion itself is checked.
    for (const auto& [rate, exact] :
         std::vector<std::pair<int, bool>>{{48000, true}, {8000, false}}) {
        const auto converted = home_.root() / ("goforward-" + std::to_string(rate) + ".raw");
        // A raw file says nothing about its format, so sox is told rate, encoding, width and
        // channels of the input; the second rate is the one to convert to.
        ASSERT_EQ(test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer",
                                     "-b", "16", "-c", "1", kGoForward.string(), "-t", "raw", "-r",
                                     std::to_string(rate), converted.string()})
                      .exit_code,
                  0);
        const std::vector<float> samples = read_pcm16(converted);
        // The null locale is resolved from the environment, which has to come out as English for
        // this recogniser.
        const Record record(transcribe_with_apple_speech(
            samples.data(), static_cast<std::int32_t>(samples.size()), rate, nullptr, 0));
        ASSERT_EQ(record->status, 1) << rate << ": " << error_of(record);
        const auto payload = nlohmann::json::parse(record->json);
        if (exact) {
            EXPECT_EQ(payload["text"], "go forward ten meters");
        }
        ASSERT_EQ(payload["segments"].size(), 1u) << rate;
        // The end is reckoned from the original count and rate, not from the converted samples, so
        // the conversion can't shift it.
        EXPECT_EQ(payload["segments"][0]["end_ms"],
                  static_cast<std::uint64_t>(samples.size() / static_cast<double>(rate) * 1000.0))
            << rate;
    }
}

TEST_F(AppleSpeechBridge, RealBridgeThroughTheAdapter) {
    const std::vector<float> samples = read_pcm16(kGoForward);
    // The same recording through the adapter that the rest of the program calls, with no locale
    // given; the payload arrives as typed fields instead of JSON.
    const auto payload =
        llm::apple_speech_transcribe(false, samples, std::nullopt, llm::system_platform_bridge());
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->text, "go forward ten meters");
    ASSERT_EQ(payload->segments.size(), 1u);
}

// Rows with several faults show which check comes first. Null samples with "de" report the
// samples, so that check precedes the locale; "de" with no samples and no rate reports the locale,
// so the locale precedes both. "en", "en-US" and "en_GB" all pass the locale check.
TEST_F(AppleSpeechBridge, InputChecksInTheirOrder) {
    // Gives the rows a valid non-null address; the checks fail before its value matters.
    const float one = 0.0f;
    struct Case {
        const char* name;
        const float* samples;
        std::int32_t count;
        std::int32_t rate;
        const char* locale;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"null samples", nullptr, 10, 16000, "de",
         "Apple SpeechAnalyzer received null audio samples."},
        {"no samples", &one, 0, 16000, "en-US", "Audio input is empty."},
        {"negative count", &one, -4, 16000, "en_GB", "Audio input is empty."},
        {"no rate", &one, 1, 0, "en", "Audio sample rate is invalid."},
        {"unsupported locale first", &one, 0, 0, "de",
         "Apple SpeechAnalyzer does not support locale de."},
        {"French", &one, 1, 16000, "fr-FR", "Apple SpeechAnalyzer does not support locale fr-FR."},
    };
    for (const Case& c : cases) {
        const Record record(transcribe_with_apple_speech(c.samples, c.count, c.rate, c.locale, 0));
        EXPECT_EQ(record->status, 0) << c.name;
        // A failure carries no JSON, so callers must look at the status before parsing.
        EXPECT_EQ(record->json, nullptr) << c.name;
        EXPECT_EQ(error_of(record), c.error) << c.name;
    }
}

// With a count of zero the error tells how the locale was taken: an accepted one gets as far as
// "Audio input is empty.", a refused one is named. The encoding is cut off, so de_DE.UTF-8 is
// reported as de_DE, and C and POSIX count as English.
TEST_F(AppleSpeechBridge, CurrentLocaleStandsInForNoneGiven) {
    const float one = 0.0f;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"de_DE.UTF-8", "Apple SpeechAnalyzer does not support locale de_DE."},
        {"C", "Audio input is empty."},
        {"POSIX", "Audio input is empty."},
        {"en_GB.UTF-8", "Audio input is empty."},
    };
    // Both rank above LANG in the usual POSIX order, so a value from the machine running the test
    // would hide the ones set below.
    home_.unset_env("LC_ALL");
    home_.unset_env("LC_MESSAGES");
    for (const auto& [lang, error] : cases) {
        home_.set_env("LANG", lang);
        // Null and the empty string both mean that no locale was given. The cast gives the two
        // entries of the list one common type.
        for (const char* locale : {static_cast<const char*>(nullptr), ""}) {
            EXPECT_EQ(error_of(Record(transcribe_with_apple_speech(&one, 0, 16000, locale, 0))),
                      error)
                << lang;
        }
    }
    home_.unset_env("LANG");
    EXPECT_EQ(is_apple_speech_locale_installed(nullptr), 1) << "unset counts as en-US";
}

TEST_F(AppleSpeechBridge, LocaleInstalledAndMissingModel) {
    EXPECT_EQ(is_apple_speech_locale_installed("en-US"), 1);
    EXPECT_EQ(is_apple_speech_locale_installed("en_GB"), 1);
    EXPECT_EQ(is_apple_speech_locale_installed("fr"), 0);
    // Points the model directory at an empty folder. The model was found just above, so the lookup
    // must read the setting again and not keep an earlier answer.
    const auto empty = home_.override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");
    EXPECT_EQ(is_apple_speech_locale_installed("en-US"), 0);
    const float one = 0.0f;
    // One sample, a valid rate and a supported locale pass every input check, so the missing model
    // is what gets reported.
    const Record record(transcribe_with_apple_speech(&one, 1, 16000, "en-US", 0));
    EXPECT_EQ(error_of(record),
              "The speech recogniser's US English model was not found in " + empty.string() + ".");
}

// Covers what happens between the recogniser's results and the JSON. Each result is trimmed, blank
// ones are dropped and the rest joined by one space, while spaces inside a result stay: " one ",
// "" and "two  three\n" give "one two  three". In progressive mode the last result that isn't
// blank replaces the earlier ones. All blank gives an empty text and no segment.
TEST(AppleSpeechBridgeScripted, CollectorAndSegments) {
    struct Case {
        const char* name;
        std::vector<std::string> results;
        std::int32_t count;
        // Exactly 1 turns progressive mode on; the rows with 2 and -1 show that other non-zero
        // values do not.
        std::int32_t progressive;
        std::string json;
    };
    // The end is count / rate * 1000 cut to whole milliseconds: 48000 samples at 16 kHz give 3000,
    // and 16001 give 1000.06, so 1000. The JSON is compared as text, so the order of the keys and
    // the escaped slash in "a\/b" are part of what callers get.
    const std::vector<Case> cases = {
        {"three seconds",
         {"hello"},
         48000,
         0,
         R"({"text":"hello","segments":[{"start_ms":0,"end_ms":3000,"text":"hello"}]})"},
        {"truncated end",
         {"hello"},
         16001,
         0,
         R"({"text":"hello","segments":[{"start_ms":0,"end_ms":1000,"text":"hello"}]})"},
        {"all blank", {"  ", "\n", ""}, 16000, 0, R"({"text":"","segments":[]})"},
        {"joined by one space",
         {" one ", "", "two  three\n"},
         16000,
         0,
         R"({"text":"one two  three","segments":[{"start_ms":0,"end_ms":1000,"text":"one two  three"}]})"},
        {"progressive keeps the last",
         {"one", "one two", " "},
         16000,
         1,
         R"({"text":"one two","segments":[{"start_ms":0,"end_ms":1000,"text":"one two"}]})"},
        {"2 is not progressive",
         {"one", "one two"},
         16000,
         2,
         R"({"text":"one one two","segments":[{"start_ms":0,"end_ms":1000,"text":"one one two"}]})"},
        {"-1 is not progressive",
         {"a/b"},
         16000,
         -1,
         R"({"text":"a\/b","segments":[{"start_ms":0,"end_ms":1000,"text":"a\/b"}]})"},
    };
    for (const Case& c : cases) {
        ScriptedRecognizer recognizer;
        recognizer.results = c.results;
        // Silence is enough, since the scripted recogniser looks at the number of samples and not
        // at their values.
        const std::vector<float> samples(static_cast<std::size_t>(c.count), 0.0f);
        const Record record(transcribe_with_recognizer(recognizer, samples.data(), c.count, 16000,
                                                       "en-US", c.progressive));
        ASSERT_EQ(record->status, 1) << c.name << ": " << error_of(record);
        EXPECT_EQ(record->json, c.json) << c.name;
        EXPECT_EQ(recognizer.progressive, c.progressive == 1) << c.name;
        EXPECT_EQ(recognizer.heard, samples.size()) << c.name << ": 16 kHz passes unchanged";
    }
}

// From 1 Hz to 16 kHz every sample becomes 16,000, so 200,000 samples would need 3,200,000,000,
// more than a signed 32-bit count can hold. The request has to end with an error instead of
// attempting it.
TEST(AppleSpeechBridgeScripted, RefusesAConversionTooLargeForItsBuffer) {
    ScriptedRecognizer recognizer;
    const std::vector<float> samples(200000, 0.0f);
    const Record record(transcribe_with_recognizer(recognizer, samples.data(), 200000, 1, "en", 0));
    EXPECT_EQ(error_of(record), "Failed to allocate converted Apple Speech audio buffer.");
}

// Release takes null and also a failed response, whose JSON is null.
TEST(AppleSpeechBridgeScripted, ReleaseAcceptsNullAndFailures) {
    free_apple_speech_transcription_response(nullptr);
    free_apple_speech_transcription_response(
        transcribe_with_apple_speech(nullptr, 0, 16000, nullptr, 0));
}

// The speech asset the program installs: a scripted one that hears German and English.
class ScriptedAsset final : public SpeechAsset {
public:
    // The test flips this while the asset is installed, to go from "not ready" to "ready" without
    // installing it again.
    bool is_ready = false;
    std::string heard_locale;
    bool heard_detect = false;

    bool ready() const override { return is_ready; }
    // Matches the beginning of the name, so "de", "de-DE" and "en-US" are served and "fr-FR" is
    // not.
    bool serves(std::string_view locale) const override {
        return locale.starts_with("de") || locale.starts_with("en");
    }
    std::expected<Recognition, std::string> recognize(std::span<const float>,
                                                      std::string_view locale,
                                                      bool detect) override {
        // Keeps the locale and the detect flag of the latest call, for the test to compare with
        // what was asked for.
        heard_locale = locale;
        heard_detect = detect;
        // A fixed answer whose phrase ends at 900 ms, unlike the length of the recording, so its
        // times can be recognised in the result.
        return Recognition{.text = "guten Tag", .phrases = {{"guten Tag", 0, 900}}};
    }
};

// Follows one asset through both states. While it isn't ready, English goes to pocketsphinx and
// German is refused, although serves would accept it. Once ready, it answers for both languages,
// and French is still not available.
TEST_F(AppleSpeechBridge, AReadySpeechAssetAnswersForItsLanguagesAndPocketsphinxBeforeIt) {
    // The test keeps its own share of the asset, because it changes the state and reads the
    // recorded calls after installing it.
    const auto asset = std::make_shared<ScriptedAsset>();
    install_speech_asset(asset);
    const std::vector<float> samples = read_pcm16(kGoForward);
    const auto count = static_cast<std::int32_t>(samples.size());
    // Returns the recognised text, or the error if there is no JSON, so success and refusal can be
    // checked in the same way.
    const auto text_of = [&](const char* locale) {
        const Record record(transcribe_with_apple_speech(samples.data(), count, 16000, locale, 0));
        return record->json != nullptr
                   ? nlohmann::json::parse(record->json)["text"].get<std::string>()
                   : error_of(record);
    };
    // Not ready yet: English is pocketsphinx's, German is refused.
    EXPECT_EQ(is_apple_speech_locale_installed("de-DE"), 0);
    EXPECT_EQ(text_of("en-US"), "go forward ten meters");
    EXPECT_EQ(text_of("de-DE"), "Apple SpeechAnalyzer does not support locale de-DE.");
    // The second entry point refuses in its own words: it names the language and says that English
    // is available until the model is ready.
    AppleSpeechResult* before = apple_speech_transcribe(0, samples.data(), samples.size(), "de");
    EXPECT_STREQ(before->error,
                 "Speech recognition in the language \"de\" is not available; only English can "
                 "be recognised until the Whisper model is ready.");
    apple_speech_result_free(before);

    // Takes effect on the next call, since readiness is asked for again each time.
    asset->is_ready = true;
    EXPECT_EQ(is_apple_speech_locale_installed("de-DE"), 1);
    EXPECT_EQ(is_apple_speech_locale_installed("fr-FR"), 0);
    EXPECT_EQ(text_of("de-DE"), "guten Tag");
    EXPECT_EQ(text_of("en-US"), "guten Tag") << "the asset hears English too once ready";
    EXPECT_EQ(asset->heard_locale, "en-US");
    EXPECT_FALSE(asset->heard_detect) << "a locale asked for is used as it is";
    // Both spellings of "no language" must lead to detection, through either entry point.
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
        // No language asked for: the asset may hear the language spoken, the locale's where
        // it cannot tell.
        asset->heard_detect = false;
        AppleSpeechResult* open = apple_speech_transcribe(0, samples.data(), samples.size(), none);
        EXPECT_EQ(open->error, nullptr);
        EXPECT_TRUE(asset->heard_detect);
        // Detection still gets a locale to fall back on: the one resolved from the environment
        // when none is given.
        EXPECT_EQ(asset->heard_locale, requested_locale(nullptr));
        apple_speech_result_free(open);
        EXPECT_EQ(text_of(none), "guten Tag");
        EXPECT_TRUE(asset->heard_detect) << "through the platform's own entry point too";
    }
    // Asking for "de" again after the open requests shows that detection is off as soon as a
    // language is named.
    AppleSpeechResult* after = apple_speech_transcribe(0, samples.data(), samples.size(), "de");
    ASSERT_EQ(after->error, nullptr);
    EXPECT_FALSE(asset->heard_detect);
    EXPECT_STREQ(after->text, "guten Tag");
    ASSERT_EQ(after->segment_count, 1u);
    // The end comes from the asset's own phrase, not from the length of the audio.
    EXPECT_EQ(after->segments[0].end_ms, 900u);
    apple_speech_result_free(after);
    // The asset is installed for the whole process, so it is taken out again and later tests find
    // pocketsphinx as before.
    install_speech_asset(nullptr);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
