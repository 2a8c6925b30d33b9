// Engine dispatch: the arguments each engine family receives, the translate rule, the prompt,
// error prefixes, segments by mode and the dictionary clean-up.
#include <gtest/gtest.h>

#include "settings/field/custom_filler_words.h"
#include "settings/field/custom_words.h"
#include "settings/field/selected_language.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/settings_copy.h"
#include "stt/engine_dispatch.h"
#include "stt/manager_harness.h"

namespace wim_dax::stt {
namespace {

using namespace testing;
using models::EngineType;
using settings::TranslationOutputMode;
using settings::TranslationRoutePreference;

// Builds a scripted engine for any family and sends it through run_engine. All sample-based
// engines write to one shared script, so calls made by different engines of a test are listed
// together in order. System speech is recorded separately, in the scripted bridge.
struct Engines {
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    ScriptedAppleSpeech apple;

    LoadedEngine of(EngineType type) {
        switch (type) {
            case EngineType::Whisper:
                return {type, std::make_unique<ScriptedWhisper>(script)};
            case EngineType::SenseVoice:
                return {type, std::make_unique<ScriptedSenseVoice>(script)};
            // System speech has no engine object to script: the value holds just the streaming
            // flag, and the recognition itself goes to the bridge that run() passes along.
            case EngineType::AppleSpeech:
            case EngineType::AppleSpeechStreaming:
                return {type, AppleSpeechEngine{type == EngineType::AppleSpeechStreaming}};
            // The remaining families share one scripted engine that takes samples without a
            // language or a prompt.
            default:
                return {type, std::make_unique<ScriptedSamples>(script)};
        }
    }

    std::expected<TranscriptionOutput, std::string> run(
        EngineType type, const settings::SettingsCopy& settings,
        SegmentMode mode = SegmentMode::Always,
        const std::optional<std::vector<std::string>>& prompt = std::nullopt) {
        // A new engine for every call, so nothing carries over between runs except the script. The
        // samples are zeros because the answer comes from the script and not from the audio.
        auto engine = of(type);
        const std::vector<float> samples(1600, 0.0f);
        return run_engine(engine, samples, *settings, mode, prompt, apple);
    }
};

TEST(RunEngine, EachFamilyGetsTheLanguageOfItsRule) {
    struct Case {
        const char* selected;
        std::optional<std::string> whisper;
        std::string sense_voice;
        std::optional<std::string> apple;
    };
    // Whisper gets no language for "auto" and plain "zh" for both Chinese scripts, while an empty
    // setting is passed on as it is. SenseVoice falls back to "auto" for what it is not given
    // here, such as "de" or an empty string. System speech keeps the full tag, so "zh-Hant"
    // arrives unchanged.
    const Case cases[] = {
        {"auto", std::nullopt, "auto", std::nullopt},
        {"zh-Hans", "zh", "zh", "zh-Hans"},
        {"zh-Hant", "zh", "zh", "zh-Hant"},
        {"de", "de", "auto", "de"},
        {"", "", "auto", ""},
        {"yue", "yue", "yue", "yue"},
    };
    for (const auto& c : cases) {
        // Created afresh for each case, so the call numbers below start again at zero.
        Engines engines;
        settings::SettingsCopy settings;
        settings::field::selected_language(*settings) = c.selected;
        ASSERT_TRUE(engines.run(EngineType::Whisper, settings));
        ASSERT_TRUE(engines.run(EngineType::SenseVoice, settings));
        ASSERT_TRUE(engines.run(EngineType::AppleSpeech, settings));
        const auto calls = engines.script->recorded();
        EXPECT_EQ(calls[0].whisper->language, c.whisper) << c.selected;
        EXPECT_EQ(calls[1].language, c.sense_voice) << c.selected;
        EXPECT_TRUE(calls[1].use_itn);
        // Uses at(), which throws if the bridge was never asked, instead of reading past the end.
        EXPECT_EQ(engines.apple.languages.at(0), c.apple) << c.selected;
    }
}

TEST(RunEngine, WhisperTranslatesOnlyForEnglishOutputByItsOwnRoute) {
    struct Case {
        TranslationOutputMode mode;
        const char* target;
        TranslationRoutePreference route;
        bool translate;
    };
    // Translation needs all three at once: translated output, the target "en" and a route other
    // than LocalAi. The last four rows each break one of these conditions, and bilingual output
    // does not count as translated.
    const Case cases[] = {
        {TranslationOutputMode::Translated, "en", TranslationRoutePreference::Auto, true},
        {TranslationOutputMode::Translated, "en", TranslationRoutePreference::WhisperEnglish, true},
        {TranslationOutputMode::Translated, "de", TranslationRoutePreference::Auto, false},
        {TranslationOutputMode::Translated, "en", TranslationRoutePreference::LocalAi, false},
        {TranslationOutputMode::Bilingual, "en", TranslationRoutePreference::Auto, false},
        {TranslationOutputMode::Source, "en", TranslationRoutePreference::WhisperEnglish, false},
    };
    for (const auto& c : cases) {
        settings::SettingsCopy settings;
        settings::field::translation_output_mode(*settings) = c.mode;
        settings::field::translation_target_language(*settings) = c.target;
        settings::field::translation_route_preference(*settings) = c.route;
        // Set to the opposite of the expected answer, so a request that followed this setting
        // would fail in every row.
        settings::field::translate_to_english(*settings) = !c.translate;  // not read
        EXPECT_EQ(whisper_request(*settings, std::nullopt).translate, c.translate) << c.target;
    }
}

TEST(RunEngine, WhisperGetsThePromptWordsAndItsFixedParameters) {
    settings::SettingsCopy settings;
    const auto two = whisper_request(*settings, std::vector<std::string>{"Wim Dax", "Tavrolin"});
    EXPECT_EQ(two.initial_prompt, "Wim Dax, Tavrolin");
    // An empty list gives no prompt at all, the same as no list, rather than an empty string.
    EXPECT_EQ(whisper_request(*settings, std::vector<std::string>{}).initial_prompt, std::nullopt);
    EXPECT_EQ(whisper_request(*settings, std::nullopt).initial_prompt, std::nullopt);
    EXPECT_EQ(two.no_speech_thold, 0.2f);
    EXPECT_EQ(two.n_threads, 0);
    EXPECT_FALSE(two.print_special || two.print_progress || two.print_realtime ||
                 two.print_timestamps);
    EXPECT_TRUE(two.suppress_blank && two.suppress_nst);
}

TEST(RunEngine, EngineFailuresCarryTheFamilyPrefix) {
    // The text is built in layers: the family's prefix, then "inference error: " from the engine's
    // error type, then the scripted message "broken".
    const std::pair<EngineType, const char*> cases[] = {
        {EngineType::Whisper, "Whisper transcription failed: inference error: broken"},
        {EngineType::Parakeet, "Parakeet transcription failed: inference error: broken"},
        {EngineType::Moonshine, "Moonshine transcription failed: inference error: broken"},
        {EngineType::MoonshineStreaming,
         "Moonshine streaming transcription failed: inference error: broken"},
        {EngineType::SenseVoice, "SenseVoice transcription failed: inference error: broken"},
        {EngineType::GigaAM, "GigaAM transcription failed: inference error: broken"},
    };
    for (const auto& [type, text] : cases) {
        Engines engines;
        engines.script->set({.error = "broken"});
        const auto output = engines.run(type, {});
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), text);
    }
    Engines engines;
    // The bridge reports a plain string, so no "inference error: " stands between the prefix and
    // the message. The streaming variant shares its prefix with the ordinary one.
    engines.apple.answer = std::unexpected(std::string("no English model"));
    EXPECT_EQ(engines.run(EngineType::AppleSpeechStreaming, {}).error(),
              "Apple Speech transcription failed: no English model");
}

TEST(RunEngine, SegmentsFollowTheModeAndTheRetractionCue) {
    const std::vector<engines::TranscriptionSegment> segments{{0.0f, 1.0f, " one "}};
    struct Case {
        SegmentMode mode;
        const char* text;
        bool kept;
    };
    // The cue is found anywhere in the text, whatever its case and however many spaces lie between
    // its words. It has to be two words, so "scratchthat" does not count. Never drops the segments
    // even when the cue is there, and Always keeps them without it.
    const Case cases[] = {
        {SegmentMode::Never, "scratch that", false},
        {SegmentMode::OnRetraction, "buy milk", false},
        {SegmentMode::OnRetraction, "buy milk SCRATCH   That", true},
        {SegmentMode::OnRetraction, "oh scratch that please", true},
        {SegmentMode::OnRetraction, "scratchthat", false},
        {SegmentMode::Always, "anything", true},
    };
    for (const auto& c : cases) {
        const auto timed = to_timed_segments(c.mode, c.text, segments);
        EXPECT_EQ(timed.size(), c.kept ? 1u : 0u) << c.text;
    }
    // Always cannot invent segments: an engine that returned none still gives an empty list.
    EXPECT_TRUE(to_timed_segments(SegmentMode::Always, "x", {}).empty());

    Engines engines;
    engines.script->set({.text = "scratch that", .segments = segments});
    const auto output = engines.run(EngineType::Whisper, {}, SegmentMode::OnRetraction);
    ASSERT_TRUE(output);
    // The same rule seen through the whole dispatch: " one " is trimmed, and 0 to 1 second becomes
    // 0 to 1000 ms.
    EXPECT_EQ(output->segments, (std::vector<TimedSegment>{{"one", 0, 1000}}));
    // The recogniser's own words come back in every mode.
    const auto apple = engines.run(EngineType::AppleSpeech, {}, SegmentMode::Never);
    EXPECT_EQ(apple->segments, (std::vector<TimedSegment>{{"apple", 0, 400}}));
}

TEST(RunEngine, SegmentTimesRoundToMillisecondsAndNeverRunBackwards) {
    // Traced in milliseconds: "a" runs from -0.4 to 0.4, which both come out as 0. "b" ends at
    // 500, before its start, so its end is raised to 1000. "c" runs from 1.5 to 2000.6, giving 2
    // and 2001.
    const std::vector<engines::TranscriptionSegment> segments{
        {-0.0004f, 0.0004f, "a"}, {1.0f, 0.5f, "b"}, {0.0015f, 2.0006f, "c"}};
    const auto timed = to_timed_segments(SegmentMode::Always, "", segments);
    // Stops the test here if a segment was dropped, since the checks below index into the list.
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0], (TimedSegment{"a", 0, 0}));
    EXPECT_EQ(timed[1], (TimedSegment{"b", 1000, 1000}));
    // "c" starts at 2 although "b" started at 1000: a segment's end is held to its own start, but
    // segments are not put in order among themselves.
    EXPECT_EQ(timed[2].start_ms, 2u);
    EXPECT_EQ(timed[2].end_ms, 2001u);
}

TEST(RunEngine, TheTextPassesTheDictionaryCleanUpWithChineseFolded) {
    settings::SettingsCopy settings;
    settings::field::custom_words(*settings) = {"Tavrolin"};
    // A near spelling is replaced by the dictionary word, including its capital letter.
    EXPECT_EQ(finalize_transcript_text("hello tavrolyn", *settings), "hello Tavrolin");
    // Emptied so that the checks that follow show the removal of filler words alone.
    settings::field::custom_words(*settings).clear();
    settings::field::selected_language(*settings) = "en";
    EXPECT_EQ(finalize_transcript_text("um so uh yes", *settings), "so yes");
    settings::field::selected_language(*settings) = "zh-Hant";
    // Fillers are removed under "zh-Hant" too, and the characters stay as the engine wrote them
    // rather than being converted to the selected script.
    EXPECT_EQ(finalize_transcript_text("hmm 我们走吧", *settings), "我们走吧");
    settings::field::custom_filler_words(*settings) = std::vector<std::string>{"basically"};
    // A custom list replaces the built-in one instead of adding to it: "basically" goes and "um"
    // stays.
    EXPECT_EQ(finalize_transcript_text("um basically yes", *settings), "um yes");

    Engines engines;
    settings::SettingsCopy english;
    settings::field::selected_language(*english) = "en";
    engines.script->set({.text = "uh hello"});
    // The finishing step is part of run_engine itself, so a sample-based engine's text comes back
    // without its filler.
    EXPECT_EQ(engines.run(EngineType::Parakeet, english)->text, "hello");
    engines.apple.answer = AppleSpeechTranscript{.text = "um world"};
    // System speech answers through the bridge, yet its text passes the same step.
    EXPECT_EQ(engines.run(EngineType::AppleSpeech, english)->text, "world");
}

}  // namespace
}  // namespace wim_dax::stt
