// The system voice: espeak-ng's command line, its WAV file, cancellation and failures, and the
// voices it lists.
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "tts/speech/speech_engines.h"
#include "tts/speech/speech_fixture.h"
#include "tts/speech/system_voice.h"
#include "tts/speech/system_voices.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
using test::SpeechHarness;

// Checks speech rendering through espeak-ng and the voice lists that go with it, against both the
// system's own program and a harness. Tests with a plain TempHome and an unchanged PATH run the
// installed program, so it must be present. Those with a SpeechHarness set a delay or a failure
// mode beforehand, then read back the recorded arguments and the cache folder. A real render's
// path goes through read_wav, which condenses the file into WavFacts for the assertions. Each
// render also takes an atomic cancel flag, which one test raises from a second thread.
struct WavFacts {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::int16_t peak = 0;
};

// Reads the fields at the fixed offsets of a plain RIFF header, so the format chunk must come
// first and the header must be complete. The bytes are copied straight into native integers, which
// matches the file's little-endian order on a little-endian machine.
WavFacts read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WavFacts facts;
    std::memcpy(&facts.format, bytes.data() + 20, 2);
    std::memcpy(&facts.channels, bytes.data() + 22, 2);
    std::memcpy(&facts.rate, bytes.data() + 24, 4);
    std::memcpy(&facts.bits, bytes.data() + 34, 2);
    // Samples begin 8 bytes after the chunk's name: four for "data" itself and four for its size.
    // The size is not consulted; the loop runs to the end of the file, and its bound leaves out an
    // odd last byte.
    const auto data = bytes.find("data");
    for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + at, 2);
        facts.peak =
            std::max<std::int16_t>(facts.peak, static_cast<std::int16_t>(std::abs(sample)));
    }
    return facts;
}

TEST(SystemVoice, RealEspeakRendersSpeechIntoTheCache) {
    test::TempHome home;  // the real espeak-ng of the system
    std::atomic<bool> cancel{false};
    const auto wav = render_system_voice_wav("Hello world", std::nullopt, cancel, 1.0f);
    // Stops here on failure, because the lines below dereference the result.
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->parent_path().filename(), "tts-cache");
    EXPECT_EQ(wav->extension(), ".wav");
    const auto facts = read_wav(*wav);
    // Format 1 is uncompressed PCM; together with 16 bits and one channel it is what lets read_wav
    // take each pair of bytes as one sample.
    EXPECT_EQ(facts.format, 1);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.rate, 22050u);
    EXPECT_EQ(facts.bits, 16);
    // A valid header can precede pure silence, so the loudest sample must also rise well above
    // zero; full scale is 32767.
    EXPECT_GT(facts.peak, 1000);
    // A successful render leaves its file in place, so the test deletes it.
    std::filesystem::remove(*wav);
}

TEST(SystemVoice, CommandLineCarriesRateVoiceAndTheTextAfterTheMarker) {
    SpeechHarness harness;
    // The speed is 180 times the tempo, with the tempo held between 0.5 and 2. So 0.25 gives 90
    // rather than 45, 3.0 gives 360 rather than 540, and 1.2 gives 216.
    const struct {
        float tempo;
        std::optional<std::string> voice;
        // Ends with -w, whose value is the output path. That path differs from render to render,
        // so it is checked apart from this list.
        std::vector<std::string> before_path;
    } cases[] = {
        {1.0f, std::nullopt, {"-s", "180", "-w"}},
        {0.25f, std::nullopt, {"-s", "90", "-w"}},
        {3.0f, std::nullopt, {"-s", "360", "-w"}},
        {1.2f, "English (America)", {"-v", "English (America)", "-s", "216", "-w"}},
    };
    std::atomic<bool> cancel{false};
    for (const auto& c : cases) {
        // The text starts with a dash on purpose: without the "--" before it, espeak-ng would take
        // it for an option.
        ASSERT_TRUE(render_system_voice_wav("-5 degrees outside", c.voice, cancel, c.tempo));
    }
    const auto calls = harness.espeak_calls();
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& call = calls[i];
        const auto& expected = cases[i].before_path;
        // Three arguments follow the expected ones: the path, the marker and the text. The
        // voiceless cases thus have 6 in all and the one with a voice has 8. The check must stop
        // the test, since the lines below index up to the last argument.
        ASSERT_EQ(call.size(), expected.size() + 3) << i;
        EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + expected.size()), expected);
        EXPECT_EQ(std::filesystem::path(call[expected.size()]).parent_path(), harness.cache_dir());
        EXPECT_EQ(call[expected.size() + 1], "--");
        EXPECT_EQ(call[expected.size() + 2], "-5 degrees outside");
    }
    EXPECT_EQ(harness.cache_files().size(), 4u);  // every render has a name of its own
}

TEST(SystemVoice, AStopDuringASlowRenderKillsItAndLeavesNoFile) {
    SpeechHarness harness;
    harness.set_espeak_delay("60");
    std::atomic<bool> cancel{false};
    // A plain variable shared by two threads: the stopper writes it, and this thread reads it
    // after the join, which orders the two accesses.
    std::chrono::steady_clock::time_point stopped_at;
    std::thread stopper([&] {
        // Gives the render time to get under way, so that the stop meets a running program and not
        // one yet to start.
        std::this_thread::sleep_for(300ms);
        // Taken before the flag is raised, so the measured span includes the whole wait for the
        // flag to be noticed.
        stopped_at = std::chrono::steady_clock::now();
        cancel = true;
    });
    const auto result = render_system_voice_wav("Slow", std::nullopt, cancel, 1.0f);
    const auto returned = std::chrono::steady_clock::now();
    // Must come before stopped_at is read, and before the thread object is destroyed, since
    // destroying a joinable thread ends the program.
    stopper.join();
    EXPECT_EQ(result.error(), "Story rendering was cancelled.");
    // The flag is read every 20 ms; a hang guard, far below the minute's render.
    EXPECT_LT(returned - stopped_at, 3s);
    EXPECT_TRUE(harness.cache_files().empty());
}

TEST(SystemVoice, FailedRendersSayWhyAndLeaveNoFile) {
    // A failure with a detail puts it after a colon, one without ends at the full stop, and a run
    // that yields no file has a sentence of its own.
    const struct {
        std::string_view mode;
        std::string_view error;
    } cases[] = {
        {"half", "System speech synthesis failed: synthesis broke"},
        {"silent-fail", "System speech synthesis failed."},
        {"no-file", "System speech synthesis did not create an audio file."},
    };
    for (const auto& c : cases) {
        // Made anew for each mode, so the empty cache is judged for that mode's render alone.
        SpeechHarness harness;
        harness.set_espeak_mode(c.mode);
        std::atomic<bool> cancel{false};
        const auto result = render_system_voice_wav("Hello", std::nullopt, cancel, 1.0f);
        EXPECT_EQ(result.error(), c.error) << c.mode;
        EXPECT_TRUE(harness.cache_files().empty()) << c.mode;
    }
}

TEST(SystemVoice, WithoutEspeakTheRenderCannotStart) {
    test::TempHome home;
    // PATH now names a single folder without espeak-ng, so the launch itself fails and the
    // system's error text ends the message.
    home.set_env("PATH", (home.root() / "empty").string());
    std::atomic<bool> cancel{false};
    EXPECT_EQ(render_system_voice_wav("Hello", std::nullopt, cancel, 1.0f).error(),
              "Failed to start system speech synthesis: No such file or directory");
    // Listing the voices starts the same program and fails too; just the start of its sentence is
    // compared.
    EXPECT_TRUE(list_macos_voices().error().starts_with("Failed to enumerate system voices: "));
}

TEST(EngineVoices, SystemVoicesAreTheRowsOfTheVoiceTable) {
    const auto voices = parse_system_voices(
        "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
        " 5  en-029          --/M      English_(Caribbean) gmw/en-029           (en 10)\n"
        " 2  en-us           --/M      English_(America)  gmw/en-US            (en 3)\n"
        " 5  short row\n"
        "\n"
        " 2  en-us           --/M      English_(America)  gmw/en-US\n");
    // Six lines give three voices: the heading, the row with too few columns and the empty line
    // are dropped. The last row lacks the final column and still counts.
    ASSERT_EQ(voices.size(), 3u);
    // Underscores in the table stand for spaces, and the id has the spaces, the same form that
    // follows -v on the command line.
    EXPECT_EQ(voices[0].id, "English (Caribbean)");
    EXPECT_EQ(voices[1], (VoiceInfo{.id = "English (America)",
                                    .label = "English (America)",
                                    .locale = "en-us",
                                    .engine = TtsEngineKind::System,
                                    .installed = true,
                                    .available = true}));
    EXPECT_EQ(voices[2], voices[1]);  // duplicates kept in order
}

TEST(EngineVoices, RealEspeakListsAmericanEnglish) {
    test::TempHome home;
    const auto voices = list_macos_voices();
    ASSERT_TRUE(voices) << voices.error();
    const auto found = std::ranges::find(*voices, "English (America)", &VoiceInfo::id);
    ASSERT_NE(found, voices->end());
    EXPECT_EQ(found->locale, "en-us");
}

TEST(EngineVoices, EnginesWithoutAListGiveNoVoice) {
    SpeechHarness harness;
    const auto engines = speech_engine_table();
    const auto settings = settings::read_copy(*harness.settings);
    for (const auto engine :
         {TtsEngineKind::Sidecar, TtsEngineKind::LfmAudioGguf, TtsEngineKind::VibeVoice}) {
        // The result equals nullopt when the lookup succeeded without a voice; an error would not
        // compare equal. Passing the name of a system voice shows that these engines do not borrow
        // one.
        EXPECT_EQ(resolve_engine_voice(engines, *settings, engine, "en-US", "English (America)"),
                  std::nullopt)
            << engine_json_name(engine);
    }
    const auto system =
        resolve_engine_voice(engines, *settings, TtsEngineKind::System, "en-GB", std::nullopt);
    // Two layers are tested: the lookup did not fail, and it found a voice.
    ASSERT_TRUE(system && *system);
    EXPECT_EQ((*system)->id, "English (America)");  // by language; German comes first
    // Nothing names a voice: espeak-ng speaks its own default, not the first listed one.
    for (const auto& locale : {std::optional<std::string>("auto"), std::optional<std::string>()}) {
        const auto unmatched =
            resolve_engine_voice(engines, *settings, TtsEngineKind::System, locale, std::nullopt);
        ASSERT_TRUE(unmatched) << unmatched.error();
        EXPECT_EQ(*unmatched, std::nullopt) << locale.value_or("no locale");
    }
    // The same request style worked a moment ago, so this failure shows that the voice list is
    // fetched again and not kept from the earlier lookups.
    harness.home.set_env("PATH", (harness.home.root() / "empty").string());
    EXPECT_FALSE(
        resolve_engine_voice(engines, *settings, TtsEngineKind::System, "en", std::nullopt));
}

}  // namespace
}  // namespace wim_dax::tts
