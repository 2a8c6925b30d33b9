// The Reader audio cache: its key and file names, the checks of a unit request, rendering a unit
// into one 24 kHz mono WAV, and the word timings answered with it.
#include <cmath>
#include <future>
#include <latch>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/speech_fixture.h"
#include "tts/reader_audio/reader_audio_cache.h"
#include "tts/reader_audio/reader_audio_fixture.h"
#include "tts/reader_audio/reader_unit_synthesis.h"
#include "tts/reader_audio/reader_word_timings.h"
#include "tts/reader_audio/rendered_audio.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using test::ReaderAudioHarness;

// Tests the cache that turns a Reader unit into a WAV file named after the digest of its key and
// answers with the path, the duration and the word timings. Many tests go through the synthesize
// helper on a ReaderAudioHarness, whose renderer hands out prepared audio files and counts its
// calls, so a cache hit shows as a call that never reached the renderer. Others call the key, word
// timing, resampling and mixing functions directly. The preset below serves the key test, with a
// tempo other than 1.0 and two overrides of different kinds.
settings::TtsVoicePreset sample_preset() {
    settings::TtsVoicePreset preset{.id = "tts-preset-a",
                                    .label = "Narrator",
                                    .provider_id = "system_builtin",
                                    .model_id = "espeak",
                                    .voice_id = "English (America)",
                                    .voice_profile_id = std::nullopt,
                                    .voice_label_snapshot = std::nullopt,
                                    .locale_snapshot = "en-US",
                                    .tuning = {}};
    preset.tuning.tempo_rate = 1.25f;
    preset.tuning.advanced_overrides["warmth"] = {0.3f};
    preset.tuning.advanced_overrides["Breath"] = {true};
    return preset;
}

// Hashes with the sha256sum tool, so the expected file name does not rest on the program's own
// digest code. The tool prints 64 hex digits followed by the file name, and only the digits are
// kept. The file must hold the text and nothing more, since even an added newline would change the
// digest.
std::string sha256sum(const fs::path& dir, const std::string& text) {
    const auto file = dir / "key.txt";
    test::write_file(file, text);
    const auto printed = test::run_process({"sha256sum", file.string()}).output;
    return printed.substr(0, 64);
}

TEST(ReaderAudioCache, KeyIsTheCompactTextAndTheFileItsDigest) {
    ReaderAudioHarness harness;
    auto preset = sample_preset();
    // The white space around the unit id, the text, the document id and the language must not
    // reach the key, while the quotes inside the text stay and are escaped. The unit names no
    // preset, so the one in the settings is used.
    const ReaderAudioCacheUnit unit{.id = " u-1 ", .text = " Say \"hi\"\n ", .preset_id = {}};
    // The key is compared as text, so field order, spacing and number spelling all count: changing
    // any of them gives another digest, and files already cached would no longer be found. The
    // overrides appear sorted by name, Breath before warmth, although the preset adds warmth
    // first. The float 0.3f is written as 0.3 and not as the 0.30000001 it becomes when widened to
    // a double.
    const std::string expected =
        R"({"version":"reader-audio-cache-v1","document_id":"3F2A","unit_id":"u-1",)"
        R"("text":"Say \"hi\"","provider_id":"system_builtin","model_id":"espeak",)"
        R"x("voice_id":"English (America)","voice_profile_id":null,"locale_snapshot":"en-US",)x"
        R"("language":"de","playback_rate":1.0,"tuning":{"tempo_rate":1.0,)"
        R"("expressiveness":0.5,"exaggeration":0.5,"randomness":0.7,"guidance":0.5,)"
        R"("stability":0.5,"repetition_penalty":1.2,"style_instructions":null,)"
        R"("advanced_overrides":{"Breath":{"kind":"boolean","value":true},)"
        R"("warmth":{"kind":"number","value":0.3}}}})";

    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::tts_voice_presets(settings) = {preset};
    const auto entry = resolve_reader_audio_cache_entry(settings, " 3F2A", unit, "de ", 1.0f);
    ASSERT_TRUE(entry) << entry.error();
    // The rate of the request replaces the preset's own tempo of 1.25, which is why the expected
    // key holds 1.0 both as playback_rate and as tempo_rate.
    EXPECT_EQ(entry->preset.tuning.tempo_rate, 1.0f);
    // The document id and the unit go in untrimmed here too, so the key function has to trim them
    // itself and not rely on its caller.
    EXPECT_EQ(reader_audio_cache_key(" 3F2A", unit, entry->preset, "de", 1.0f), expected);
    EXPECT_EQ(entry->wav, harness.audio_cache_dir("3F2A") /
                              (sha256sum(harness.home.root(), expected) + ".wav"));

    // JSON has no NaN, so such an override is written as null and the key stays valid JSON.
    // Without a language and a rate, both fields are null and the preset keeps its tempo of 1.25.
    preset.tuning.advanced_overrides["warmth"] = {std::numeric_limits<float>::quiet_NaN()};
    const auto key = reader_audio_cache_key("3F2A", unit, preset, std::nullopt, std::nullopt);
    EXPECT_NE(key.find(R"("warmth":{"kind":"number","value":null})"), std::string::npos) << key;
    EXPECT_NE(key.find(R"("language":null,"playback_rate":null,"tuning":{"tempo_rate":1.25,)"),
              std::string::npos)
        << key;
}

// Holds all six places of the speech command queue until released.
class FullQueue {
public:
    // Starts one thread for each place. Every thread runs a speech command that counts started_
    // down and then blocks on release_, so the constructor returns only once all places are really
    // held.
    FullQueue() : started_(kTtsCommandPlaces) {
        for (std::size_t i = 0; i < kTtsCommandPlaces; ++i) {
            holders_.emplace_back([this] {
                (void)run_speech_command("test-holder", [this] {
                    started_.count_down();
                    release_.wait();
                    return SpeechCommandResult();
                });
            });
        }
        started_.wait();
    }
    // The release has to come before the joins, since a holder ends only after release_ opens.
    // Joining them all here also keeps the latches alive for as long as a thread may use them.
    ~FullQueue() {
        release_.count_down();
        for (auto& holder : holders_) {
            holder.join();
        }
    }

private:
    std::latch started_;
    std::latch release_{1};
    std::vector<std::thread> holders_;
};

TEST(ReaderAudioCache, RateAndLengthAreRefusedBeforeAPlaceIsTaken) {
    ReaderAudioHarness harness;
    // The first text is one character over the limit; a text of exactly 8000 characters is
    // accepted in the sharing test below.
    const struct {
        const char* name;
        std::string text;
        float rate;
        const char* error;
    } cases[] = {
        {"8001 characters", test::repeat_text("a", 8001), 1.0f,
         "A reading part is too long to synthesize (8001 characters); the limit is 8000."},
        {"1e39 is infinite as a 32-bit number", "Hello", static_cast<float>(1e39),
         "Reader playback speed must be a finite number."},
        {"NaN", "Hello", std::numeric_limits<float>::quiet_NaN(),
         "Reader playback speed must be a finite number."},
    };
    FullQueue full;
    for (const auto& c : cases) {
        // The call runs on its own thread so that the wait can be bounded. With every place held,
        // a request that queued before checking its input would not be ready in time.
        auto answer = std::async(std::launch::async, [&] {
            return synthesize_reader_audio_unit(
                harness.services, {"3F2A", {"u1", c.text, std::nullopt}, c.rate, std::nullopt});
        });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.name;
        const auto result = answer.get();
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(harness.renderer->count(), 0u);
}

// A request as the page sends it; the baseline unit unless changed.
struct UnitCall {
    std::string document_id = "3F2A";
    std::string text = "Hello there.";
    // An unset preset id, rate or language stands for a field left out of the request. The cases
    // below tell this apart from a blank string and from a rate of 1.0.
    std::optional<std::string> preset_id;
    std::optional<float> rate;
    std::optional<std::string> language;
};

// The unit id is u1 in every call, so two requests differ only in the fields that UnitCall sets.
std::expected<ReaderAudioUnitRender, std::string> synthesize(ReaderAudioHarness& harness,
                                                             const UnitCall& call) {
    return synthesize_reader_audio_unit(
        harness.services,
        {call.document_id, {"u1", call.text, call.preset_id}, call.rate, call.language});
}

TEST(ReaderAudioCache, UnitRequestsShareOrSplitEntriesAsTheirKeysSay) {
    // The active preset has a tempo of 1.25, so the end of this test can tell the preset's own
    // tempo from a requested one.
    ReaderAudioHarness harness([](nlohmann::json& s) {
        auto preset =
            nlohmann::json::parse(R"({"id":"p1","label":"P","provider_id":"system_builtin",
            "model_id":"espeak","voice_id":null,"voice_profile_id":null,"voice_label_snapshot":null,
            "locale_snapshot":null,"tuning":{"tempo_rate":1.25}})");
        s["tts_voice_presets"] = nlohmann::json::array({preset});
        s["tts_active_preset_id"] = "p1";
    });
    harness.render_files({test::tone_file(440, 0.1)});
    // A shared pair must lead to the same file. Rates are limited to the range 0.5 to 2.0 before
    // the key is built, so 3.0 meets 2.0 and 0.1 meets 0.5, while no rate is null in the key and
    // differs from 1.0. The last case shows that the length limit counts characters and not bytes:
    // 8000 characters of three bytes are 24000 bytes.
    const struct {
        const char* name;
        UnitCall first;
        UnitCall second;
        bool shared;
    } cases[] = {
        {"spaces around the id share the folder and key",
         {.document_id = "3F2A"},
         {.document_id = " 3F2A "},
         true},
        {"the id's case matters", {.document_id = "3F2A"}, {.document_id = "3f2a"}, false},
        {"AUTO is no language", {}, {.language = "AUTO"}, true},
        {"an empty language is none", {}, {.language = ""}, true},
        {"a blank language is none", {}, {.language = "  "}, true},
        {"a blank preset id is none", {}, {.preset_id = "  "}, true},
        {"texts differing in outer white space share", {}, {.text = "\n Hello there.  "}, true},
        {"3.0 plays as 2.0", {.rate = 2.0f}, {.rate = 3.0f}, true},
        {"0.1 plays as 0.5", {.rate = 0.5f}, {.rate = 0.1f}, true},
        {"rate 1.5 and 1.0 are two entries", {.rate = 1.0f}, {.rate = 1.5f}, false},
        {"no rate is not rate 1.0", {}, {.rate = 1.0f}, false},
        {"8000 three-byte characters pass",
         {.text = test::repeat_text("\u20ac", 8000)},
         {.text = test::repeat_text("\u20ac", 8000)},
         true},
    };
    // All cases run on one harness, so the first request of a pair may already be a hit from an
    // earlier case. For that reason only the second one is checked for a hit, and only where the
    // pair is meant to share.
    for (const auto& c : cases) {
        const auto first = synthesize(harness, c.first);
        const auto second = synthesize(harness, c.second);
        ASSERT_TRUE(first && second) << c.name << ": " << (first ? second.error() : first.error());
        EXPECT_EQ(first->path == second->path, c.shared) << c.name;
        EXPECT_TRUE(!c.shared || second->cache_hit) << c.name;
    }

    // The document ABCD has not been used above, so both requests must reach the renderer and
    // raise the count by exactly two.
    const auto count = harness.renderer->count();
    ASSERT_TRUE(synthesize(harness, {.document_id = "ABCD", .rate = 3.0f}));
    ASSERT_TRUE(synthesize(harness, {.document_id = "ABCD"}));
    const auto renders = harness.renderer->renders();
    ASSERT_EQ(renders.size(), count + 2);
    // The limited rate is also what the renderer is told: 3.0 arrives as 2.0, and a request
    // without a rate keeps the preset's 1.25.
    EXPECT_EQ(renders[count].request.preset->tuning.tempo_rate, 2.0f);
    EXPECT_EQ(renders[count + 1].request.preset->tuning.tempo_rate, 1.25f);
    EXPECT_EQ(renders[count].thread_name, "tts-command-reader-cache-synth");
    EXPECT_EQ(renders[count].request.trigger, "reader_audio_cache");
    EXPECT_EQ(renders[count].request.text, "Hello there.");
    // The renderer receives the resolved preset itself with its adjusted tempo, so no id is passed
    // that could lead it back to the stored one.
    EXPECT_FALSE(renders[count].request.preset_id.has_value());
}

TEST(ReaderAudioCache, BadUnitsFailWithTheirOwnText) {
    ReaderAudioHarness harness([](nlohmann::json& s) {
        auto preset =
            nlohmann::json::parse(R"({"id":"p1","label":"P","provider_id":"system_builtin",
            "model_id":"espeak","voice_id":null,"voice_profile_id":null,"voice_label_snapshot":null,
            "locale_snapshot":null,"tuning":{}})");
        s["tts_voice_presets"] = nlohmann::json::array({preset});
    });
    harness.render_files({test::tone_file(440, 0.1)});
    // An unknown preset id is an error even though a stored preset exists, unlike a blank id,
    // which counts as none.
    const struct {
        const char* name;
        UnitCall call;
        const char* error;
    } cases[] = {
        {"33 digits", {.document_id = test::repeat_text("a", 33)}, "Invalid Reader document id."},
        {"empty id", {.document_id = ""}, "Invalid Reader document id."},
        {"a slash", {.document_id = "3F/2A"}, "Invalid Reader document id."},
        {"spaces only", {.text = "   "}, "There is no readable text for this Reader part."},
        {"unknown preset", {.preset_id = "x"}, "Unknown Reader voice preset 'x'."},
    };
    for (const auto& c : cases) {
        const auto result = synthesize(harness, c.call);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    // The renderer now returns no files for a good request. Every request before this one failed,
    // so no cached file can answer in its place.
    harness.render_files({});
    const auto empty = synthesize(harness, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Reader audio generation produced no audio.");
    EXPECT_FALSE(fs::exists(harness.audio_cache_dir("3F2A") / "x"));
    // A failed render must not leave its temporary file in the cache folder.
    EXPECT_TRUE(test::files_ending(harness.audio_cache_dir("3F2A"), ".tmp").empty());
}

// Counts the samples of one channel, so stereo and mono files of equal length and rate give the
// same number.
std::size_t frames(const fs::path& file) {
    return std::stoul(test::soxi(file, "s"));
}

TEST(ReaderAudioCache, ChunksOfAnyLayoutBecomeOne24kMonoWav) {
    ReaderAudioHarness harness;
    // The two chunks differ in both rate and channel count, so mixing and two resampling ratios
    // meet in one output file.
    const auto stereo = test::speech_file("Hello there", {.sample_rate = 44100, .channels = 2});
    const auto mono = test::speech_file("General Kenobi", {.sample_rate = 22050});
    harness.render_files({stereo, mono});

    const auto first = synthesize(harness, {});
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(first->cache_hit);
    EXPECT_EQ(test::soxi(first->path, "r"), "24000");
    EXPECT_EQ(test::soxi(first->path, "c"), "1");
    EXPECT_EQ(test::soxi(first->path, "b"), "16");
    // Each chunk is resampled and rounded on its own before the lengths are added; rounding only
    // the total could be off by a frame. For instance, 44100 stereo frames and 22050 mono frames
    // would each become 24000.
    const auto expected = static_cast<std::size_t>(std::round(frames(stereo) * 24000.0 / 44100)) +
                          static_cast<std::size_t>(std::round(frames(mono) * 24000.0 / 22050));
    EXPECT_EQ(frames(first->path), expected);
    // The division drops the fraction: 24001 frames still count as 1000 ms.
    EXPECT_EQ(first->duration_ms, expected * 1000 / 24000);
    // The chunks are only intermediate files and must be gone once the unit has been written.
    for (const auto& chunk : harness.renderer->handed_out()) {
        EXPECT_FALSE(fs::exists(chunk)) << chunk;
    }
    // The words come from the requested text "Hello there." and not from what the chunks say, so
    // there are two, and the last one ends with the audio.
    EXPECT_EQ(first->words.size(), 2u);
    EXPECT_EQ(first->words.back().end_ms, first->duration_ms);
    EXPECT_FALSE(first->aligned);

    const auto again = synthesize(harness, {});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->cache_hit);
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(harness.renderer->count(), 1u);
}

TEST(ReaderAudioCache, TwoRendersOfOneUnitAtOnceLeaveOneWholeRender) {
    ReaderAudioHarness harness;
    ReaderAudioHarness reference;
    // Each call speaks its own tone in several chunks, so interleaved writers would mix them.
    const auto chunks_of = [](double hertz) {
        return std::vector<fs::path>{test::tone_file(hertz, 0.4), test::tone_file(hertz, 0.2),
                                     test::tone_file(hertz, 0.4)};
    };
    // Holds each render until the other has started, so neither call can find the other's finished
    // file in the cache. If the calls were ever made to run one after the other, the first would
    // wait here forever.
    std::latch both_rendering(2);
    // The first call to arrive gets the 300 Hz chunks and the other the 700 Hz ones, whichever
    // thread that is.
    harness.renderer->sources = [&](std::size_t call) { return chunks_of(call == 0 ? 300 : 700); };
    harness.renderer->during_render = [&](std::size_t) { both_rendering.arrive_and_wait(); };

    auto a = std::async(std::launch::async, [&] { return synthesize(harness, {}); });
    auto b = std::async(std::launch::async, [&] { return synthesize(harness, {}); });
    const auto first = a.get();
    const auto second = b.get();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->path, second->path);

    std::vector<std::vector<std::int16_t>> renders;
    for (const double hertz : {300.0, 700.0}) {
        reference.render_files(chunks_of(hertz));
        // Each tone needs its own document id, because the text and unit are the same and the
        // second tone would otherwise be answered with the first one's cached file.
        const auto alone = synthesize(reference, {.document_id = hertz < 500 ? "A1" : "A2"});
        ASSERT_TRUE(alone) << alone.error();
        renders.push_back(test::read_pcm16_samples(alone->path));
    }
    const auto cached = test::read_pcm16_samples(first->path);
    // Either render may end up as the cached file, but it must match one of them sample for
    // sample. A file that mixes chunks of 300 and 700 Hz matches neither.
    EXPECT_TRUE(cached == renders[0] || cached == renders[1]);
    EXPECT_TRUE(test::files_ending(harness.audio_cache_dir("3F2A"), ".tmp").empty());
}

TEST(ReaderAudioCache, StaleTemporaryFileOfTheUnitIsRemoved) {
    ReaderAudioHarness harness;
    harness.render_files({test::tone_file(440, 0.1)});
    const auto settings = settings::read_copy(*harness.settings);
    // Finds out which file the unit will get without rendering it. The arguments must equal the
    // defaults of UnitCall and the unit id u1, or the later synthesize call would work on another
    // file.
    const auto entry = resolve_reader_audio_cache_entry(
        *settings, "3F2A", {"u1", "Hello there.", std::nullopt}, std::nullopt, std::nullopt);
    ASSERT_TRUE(entry);
    auto stale = entry->wav;
    // The leftover has the name of the unit's WAV with the extension tmp, as if an earlier render
    // had stopped halfway.
    stale.replace_extension("tmp");
    fs::create_directories(stale.parent_path());
    test::write_file(stale, "half");
    ASSERT_TRUE(synthesize(harness, {}));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(entry->wav));
}

TEST(ReaderAudioCache, WordTimingsComeFromAFittingWordFileElseFromTheEstimate) {
    test::TempHome home;
    const auto wav = home.root() / "unit.wav";
    // At 24 kHz these samples last one second, which is the 1000 ms passed to the timing function
    // below.
    test::write_pcm16_wav(wav, std::vector<std::int16_t>(24000));
    const auto words = reader_word_file_path(wav);
    EXPECT_EQ(words, home.root() / "unit.words.json");
    using Words = std::vector<ReaderWordTiming>;
    // The estimate shares the duration by weight: 3 of 14 parts of 1000 ms end "Hi" at 214, and
    // the last word runs to 1000. A word file is used only if it parses, has one record per word
    // and holds whole numbers; otherwise the estimate replaces all of it and aligned is false. In
    // the second case the record from 250 to 200 is raised to the previous end, giving an empty
    // span at 300.
    const struct {
        const char* name;
        std::optional<std::string> word_file;
        Words expected;
        bool aligned;
    } cases[] = {
        {"no word file: weights 3 and 11", std::nullopt,
         Words{{"Hi", 0, 214}, {"there.", 214, 1000}}, false},
        {"records kept in order and never backwards",
         R"([{"start_ms":0,"end_ms":300,"score":1},{"start_ms":250,"end_ms":200}])",
         Words{{"Hi", 0, 300}, {"there.", 300, 300}}, true},
        {"three records for two words",
         R"([{"start_ms":0,"end_ms":1},{"start_ms":1,"end_ms":2},{"start_ms":2,"end_ms":3}])",
         Words{{"Hi", 0, 214}, {"there.", 214, 1000}}, false},
        {"a fractional start", R"([{"start_ms":12.5,"end_ms":300},{"start_ms":300,"end_ms":900}])",
         Words{{"Hi", 0, 214}, {"there.", 214, 1000}}, false},
        {"not JSON", "[{", Words{{"Hi", 0, 214}, {"there.", 214, 1000}}, false},
    };
    for (const auto& c : cases) {
        // Removes the file of the case before, so that a case without a word file really has none.
        std::filesystem::remove(words);
        if (c.word_file) {
            test::write_file(words, *c.word_file);
        }
        // The text holds an ideographic space (U+3000) next to plain ones, and it must split into
        // just "Hi" and "there.", with the punctuation kept.
        const auto timings = reader_word_timings(wav, " Hi\u3000 there. ", 1000);
        EXPECT_EQ(timings.words, c.expected) << c.name;
        EXPECT_EQ(timings.aligned, c.aligned) << c.name;
    }

    // 36000 samples at 24 kHz are 1500 ms. A file that cannot be read as a WAV gives 0 instead of
    // an error.
    test::write_pcm16_wav(wav, std::vector<std::int16_t>(36000));
    EXPECT_EQ(reader_unit_duration_ms(wav), 1500u);
    test::write_file(wav, "not a wav");
    EXPECT_EQ(reader_unit_duration_ms(wav), 0u);
}

TEST(ReaderAudioCache, ResamplingAndMixingFollowTheLinearRule) {
    // The output length is the input length times 24000 divided by the rate, rounded: one sample
    // at 96000 gives 0.25 and so nothing, while one at 48000 gives 0.5, which rounds up to one.
    EXPECT_EQ(resample_reader_audio(std::vector<float>{0.5f}, 96000), std::vector<float>{});
    EXPECT_EQ(resample_reader_audio(std::vector<float>{0.5f}, 48000), std::vector<float>{0.5f});
    EXPECT_EQ(resample_reader_audio(std::vector<float>{0.5f}, 12000),
              (std::vector<float>{0.5f, 0.5f}));
    // Two samples at 12000 become four, read at positions 0, 0.5, 1 and 1.5. The second lies
    // halfway between its neighbours, and the last, past the end of the input, repeats the final
    // sample.
    EXPECT_EQ(resample_reader_audio(std::vector<float>{0.0f, 1.0f}, 12000),
              (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
    // The samples are interleaved, so the first pair averages to 0.5. The last frame has only one
    // of its two samples and is averaged over that one, giving 0.5 and not 0.25.
    EXPECT_EQ(mix_reader_audio_to_mono(std::vector<float>{1.0f, 0.0f, 0.5f}, 2),
              (std::vector<float>{0.5f, 0.5f}));
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
