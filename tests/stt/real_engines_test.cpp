// Real engines through the manager: a tiny ggml Whisper file, and the pocketsphinx recogniser
// behind the system speech bridge with espeak-ng speech and a recorded human voice.
#include <gtest/gtest.h>

#include <fstream>

#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "stt/engines/whisper/whisper_engine.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/in_process/engine_loader.h"
#include "stt/manager_harness.h"
#include "support/speech_fixture.h"

namespace wim_dax::stt {
namespace {

using namespace testing;

// Runs the manager with the real engine loader in place of the scripted one, while the model
// lookup and settings still come from ManagerHarness. Tests add a model row and select it, then
// call transcribe() without loading anything themselves.
struct RealHarness {
    RealHarness() {
        auto options = h.options();
        options.engine_loader = in_process::engine_loader();
        options.apple_speech = nullptr;  // the platform bridge
        options.clock = system_manager_clock();
        manager.emplace(*TranscriptionManager::create(options));
    }

    std::expected<TranscriptionResult, std::string> transcribe(std::vector<float> samples) {
        return manager->transcribe(std::make_shared<const std::vector<float>>(std::move(samples)),
                                   *h.current(), std::nullopt);
    }

    ManagerHarness h;
    std::optional<TranscriptionManager> manager;
};

// Reads headerless 16-bit samples in the machine's byte order and scales them to -1 up to just
// below 1: -32768 becomes -1.0 and 16384 becomes 0.5. A file that cannot be opened gives an empty
// vector rather than an error, so callers check for that. An odd last byte is dropped because its
// read fails.
std::vector<float> read_pcm16(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    std::int16_t value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) {
        samples.push_back(static_cast<float>(value) / 32768.0f);
    }
    return samples;
}

TEST(TranscriptionManager, WhisperFileLoadsAndTranscribesAsTheEngineDoes) {
    RealHarness r;
    // A seed whose random weights say something for this speech.
    const auto model = engines::whisper_ggml::test::cached_model({}, {.seed = 5});
    // copy_file does not create directories, so the models directory has to exist first.
    std::filesystem::create_directories(r.h.lookup->models_dir());
    std::filesystem::copy_file(model, r.h.lookup->models_dir() / "tiny.bin");
    // The filename must match the copy made above, as the row names the file that is to be loaded.
    r.h.lookup->put({.id = "tiny", .name = "Tiny", .filename = "tiny.bin", .is_downloaded = true});
    r.h.change([](auto& s) {
        settings::field::selected_model(s) = "tiny";
        settings::field::selected_language(s) = "en";
    });
    const auto speech = test::speech_samples("hello world");

    const auto result = r.transcribe(speech);
    ASSERT_TRUE(result) << result.error();
    // Nothing called load_model, so this shows that transcribing loaded the selected model.
    EXPECT_EQ(r.manager->get_current_model(), "tiny");

    // A second engine on the same weights, used without the manager, supplies the expected text.
    // Random weights have no known transcript to compare with.
    auto direct = engines::whisper::WhisperEngine::load(model, {.use_gpu = false});
    ASSERT_TRUE(direct);
    // The request comes from the same settings as the manager's, so both decodes run with the same
    // language and parameters.
    const auto expected = direct->transcribe(speech, whisper_request(*r.h.current(), std::nullopt));
    ASSERT_TRUE(expected);
    // Two empty texts would compare equal and prove nothing about the manager.
    ASSERT_FALSE(expected->text.empty()) << "the fixture's output must say something";
    // The engine's raw text goes through the same finishing step that the manager applies before
    // the two are compared.
    EXPECT_EQ(result->text, finalize_transcript_text(expected->text, *r.h.current()));
}

// Adds a row of the system speech type and selects it. The row names no file, because this engine
// is reached through the platform bridge and not through a model file in the models directory.
struct PocketsphinxHarness : RealHarness {
    PocketsphinxHarness() {
        h.lookup->put({.id = "apple-speech",
                       .name = "System Speech",
                       .engine_type = models::EngineType::AppleSpeech});
        h.change([](auto& s) {
            settings::field::selected_model(s) = "apple-speech";
            settings::field::selected_language(s) = "en-US";
        });
    }
};

TEST(TranscriptionManager, PocketsphinxHearsEspeakSpeechWithWordTimes) {
    PocketsphinxHarness p;
    // Half a second of padding on both sides keeps the words away from the edges of the audio.
    const auto speech =
        test::speech_samples("hello world", {.pad_before_seconds = 0.5, .pad_after_seconds = 0.5});
    const auto result = p.transcribe(speech);
    ASSERT_TRUE(result) << result.error();
    // Only one of the two words is required, so the test does not depend on how "hello" is heard.
    EXPECT_NE(result->text.find("world"), std::string::npos) << result->text;
    ASSERT_FALSE(result->segments.empty());
    std::uint64_t previous_end = 0;
    for (const auto& word : result->segments) {
        EXPECT_FALSE(word.text.empty());
        // Pocketsphinx marks silence and noise with entries such as <sil> and [NOISE], which must
        // not reach the caller as words.
        EXPECT_FALSE(word.text.starts_with("<") || word.text.starts_with("[")) << word.text;
        // Words may touch but not overlap. The starting value of zero lets the first word begin
        // anywhere.
        EXPECT_LE(previous_end, word.start_ms) << word.text;
        EXPECT_LE(word.start_ms, word.end_ms);
        // The last word may end up to 20 ms past the audio's length.
        EXPECT_LE(word.end_ms, result->audio_ms + 20);
        previous_end = word.end_ms;
    }
}

TEST(TranscriptionManager, PocketsphinxTranscribesARecordedVoice) {
    PocketsphinxHarness p;
    const auto recording = read_pcm16("/usr/share/pocketsphinx/test/data/goforward.raw");
    // An unreadable file shows up here as an empty recording, before it could look like a
    // recognition failure.
    ASSERT_FALSE(recording.empty());
    const auto result = p.transcribe(recording);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "go forward ten meters");
}

// Each recording is heard on its own: what the recogniser heard before leaves no trace.
TEST(TranscriptionManager, PocketsphinxHearsARecordingAlikeWhateverCameBefore) {
    PocketsphinxHarness p;
    const auto recording = read_pcm16("/usr/share/pocketsphinx/test/data/goforward.raw");
    // The first two cases are two seconds long at 16 kHz, one of exact zeros and one of a tiny
    // constant level; the third is real speech. One manager serves all three, so whatever a case
    // leaves behind would also carry into the next.
    const struct {
        const char* name;
        std::vector<float> before;
    } cases[] = {{"digital silence", std::vector<float>(32'000, 0.0f)},
                 {"a quiet hum", std::vector<float>(32'000, 0.001f)},
                 {"the same recording", recording}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is ignored, but the call must succeed, or nothing would have been heard before
        // the recording under test.
        ASSERT_TRUE(p.transcribe(c.before));
        const auto result = p.transcribe(recording);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->text, "go forward ten meters");
    }
}

TEST(TranscriptionManager, PocketsphinxGivesNothingForSilenceAndRefusesOtherLanguages) {
    PocketsphinxHarness p;
    const auto silence = p.transcribe(std::vector<float>(24'000, 0.0f));
    ASSERT_TRUE(silence) << silence.error();
    // A second and a half of silence is a success with an empty text, not an error.
    EXPECT_EQ(silence->text, "");
    EXPECT_TRUE(silence->segments.empty());

    // The language changes after the engine has already been used, so it has to be checked for
    // each transcription and not just at loading.
    p.h.change([](auto& s) { settings::field::selected_language(s) = "de"; });
    const auto german = p.transcribe(test::speech_samples("hello"));
    ASSERT_FALSE(german);
    EXPECT_TRUE(german.error().starts_with("Apple Speech transcription failed: "))
        << german.error();
    // The message names the refused language in quotes, so the user can tell which setting caused
    // it.
    EXPECT_NE(german.error().find("\"de\""), std::string::npos);
}

TEST(TranscriptionManager, PocketsphinxWithoutItsModelCannotBeLoaded) {
    PocketsphinxHarness p;
    // Set before this harness loads anything, so no recogniser from an earlier load can answer in
    // its place.
    p.h.home.override_dir("WIM_DAX_POCKETSPHINX_MODEL_DIR");
    const auto loaded = p.manager->load_model("apple-speech");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Model not downloaded");
}

}  // namespace
}  // namespace wim_dax::stt
