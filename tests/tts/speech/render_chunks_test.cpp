// Text rendered to one WAV file per chunk: the values in force, the order of the files, the
// cancel flag, failures and the runtime started before a Sidecar render.
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_rate.h"
#include "settings/field/tts_voice_presets.h"
#include "support/log_capture.h"
#include "tts/speech/speech_fixture.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

using test::SpeechHarness;
namespace fs = std::filesystem;

// The flag is shared, so a test can keep its own handle and set it while render_chunks is still
// running. It starts as not cancelled.
StopFlag fresh_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// A text of `paragraphs` paragraphs of about 600 characters each.
std::string long_text(std::size_t paragraphs) {
    std::string text;
    for (std::size_t p = 0; p < paragraphs; ++p) {
        for (int s = 0; s < 12; ++s) {
            text += "Paragraph " + std::to_string(p) + " says hello to the reader. ";
        }
        // The blank line marks the end of a paragraph. The last paragraph gets one too, so the
        // text ends in two line breaks.
        text += "\n\n";
    }
    return text;
}

// What a renderer was given for one chunk.
struct RenderCall {
    std::string chunk;
    std::string provider;
    // The locale as it reaches the renderer, after the manager has normalised it.
    std::optional<std::string> locale;
    std::optional<std::string> voice_id;
    std::optional<std::string> model;
    float tempo = 0.0f;
    float prepared_rate = 0.0f;  // the settings copy's tts_rate the preparation saw
    // The usage count of the chunk's model, read while the chunk is being rendered. It shows
    // whether the manager holds the model as in use at that moment.
    std::size_t model_uses = 0;
};

// The system engine with a preparation and a renderer that record what they were given; the
// renderer writes a real file through the stand-in espeak-ng.
class RecordingEngine {
public:
    // Copies the engine table, wraps the System row and only then has the harness build a manager
    // from it. Both lambdas capture this, so the object has to stay in place while its manager
    // renders; the mutex member already rules out copying and moving.
    explicit RecordingEngine(SpeechHarness& harness) {
        table_ = speech_engine_table();
        auto& row = table_.row(TtsEngineKind::System);
        // Remembers the rate in the settings it is handed. The renderer copies that value into
        // each later call, so a call shows the rate of the latest preparation.
        row.prepare = [this](const EnginePreparation& p) -> std::expected<std::any, std::string> {
            std::lock_guard lock(mutex_);
            prepared_rate_ = settings::field::tts_rate(p.settings);
            return std::any(1);
        };
        // The capture copies the row's original renderer before the assignment replaces it.
        // Calling row.render from inside the lambda instead would call the lambda itself without
        // end.
        row.render = [this, real = row.render](const ChunkRender& r) {
            {
                // The lock ends with this block, before the real render and the hook. The hook's
                // argument comes from calls(), which takes the same non-recursive mutex, so
                // holding it longer would deadlock.
                std::lock_guard lock(mutex_);
                calls_.push_back(
                    {.chunk = std::string(r.chunk),
                     .provider = std::string(r.provider),
                     .locale = r.locale,
                     .voice_id = r.voice_id,
                     .model = r.model,
                     .tempo = r.tuning.tempo_rate,
                     .prepared_rate = prepared_rate_,
                     .model_uses = manager_->model_usage()->usage_count(r.model.value_or(""))});
            }
            auto file = real(r);
            // Runs once the real renderer has returned, with the number of calls so far, so a test
            // can act exactly between two chunks. An unset hook is skipped.
            if (after_render_call) {
                after_render_call(calls().size());
            }
            return file;
        };
        // Comes last, because the manager must be given the table with both replacements in it.
        manager_ = harness.manager(table_);
    }

    std::shared_ptr<TtsManager> manager() const { return manager_; }
    // Returns a copy made under the lock, so a test can walk through it while further calls are
    // being recorded.
    std::vector<RenderCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Set this before render_chunks is called; the argument is 1 after the first chunk.
    std::function<void(std::size_t)> after_render_call;

private:
    SpeechEngineTable table_;
    std::shared_ptr<TtsManager> manager_;
    // Guards prepared_rate_ and calls_. It is mutable because the const method calls() has to lock
    // it.
    mutable std::mutex mutex_;
    float prepared_rate_ = 0.0f;
    std::vector<RenderCall> calls_;
};

// The model id is derived from the preset id, so a recorded model tells which preset was used:
// preset "B" gives "model-B".
settings::TtsVoicePreset system_preset(std::string id, std::string voice, float tempo = 1.0f) {
    settings::TtsVoicePreset preset{.id = id,
                                    .label = id,
                                    .provider_id = "system_builtin",
                                    .model_id = "model-" + id,
                                    .voice_id = std::move(voice)};
    preset.tuning.tempo_rate = tempo;
    return preset;
}

// The rendered files belong to the caller, so each test that receives paths clears them up with
// this. A path that is already gone is no error for fs::remove.
void remove_all(const std::vector<fs::path>& paths) {
    for (const auto& path : paths) {
        fs::remove(path);
    }
}

TEST(RenderChunks, RealEspeakGivesOneOwnedWavPerChunkInOrder) {
    SpeechHarness harness;
    harness.home.set_env("PATH", "/usr/bin:/bin");  // the system's own espeak-ng
    // A paragraph with a one-digit number is 12 sentences of 38 characters plus two line breaks,
    // 458 in all. Seven of them make 3206, just above the limit checked next.
    const auto text = long_text(7);
    ASSERT_GT(text.size(), 3000u);
    // Splitting the text here with the same function gives the number of files to expect, so the
    // test does not depend on a fixed chunk size.
    const auto chunks = split_speech_chunks(text);
    ASSERT_GE(chunks.size(), 3u);
    const auto paths = harness.manager()->render_chunks({.text = text}, fresh_flag());
    ASSERT_TRUE(paths) << paths.error();
    ASSERT_EQ(paths->size(), chunks.size());
    for (const auto& path : *paths) {
        std::ifstream in(path, std::ios::binary);
        // In a plain PCM WAV file the header takes 44 bytes, with the channel count at offset 22,
        // the sample rate at 24 and the bits per sample at 34.
        std::string header(44, '\0');
        in.read(header.data(), 44);
        std::uint16_t channels = 0;
        std::uint16_t bits = 0;
        std::uint32_t rate = 0;
        // WAV numbers are little-endian, so copying the bytes straight into an integer gives the
        // right value on a little-endian machine. memcpy also avoids a misaligned read from the
        // string's buffer.
        std::memcpy(&channels, header.data() + 22, 2);
        std::memcpy(&rate, header.data() + 24, 4);
        std::memcpy(&bits, header.data() + 34, 2);
        EXPECT_EQ(header.substr(0, 4), "RIFF");
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, 22050u);
        EXPECT_EQ(bits, 16);
        EXPECT_GT(fs::file_size(path), 10'000u);  // speech, not a stub
    }
    remove_all(*paths);
}

// The chunks must reach the renderer in the order the splitter gives them, with one file for each.
// The files must still exist after the call returns.
TEST(RenderChunks, ChunksAreRenderedInOrderAndTheFilesStayWithTheCaller) {
    SpeechHarness harness;
    RecordingEngine engine(harness);
    const auto text = long_text(5);
    const auto paths = engine.manager()->render_chunks({.text = text}, fresh_flag());
    ASSERT_TRUE(paths) << paths.error();
    std::vector<std::string> rendered;
    for (const auto& call : engine.calls()) {
        rendered.push_back(call.chunk);
    }
    EXPECT_EQ(rendered, split_speech_chunks(text));
    ASSERT_EQ(paths->size(), rendered.size());
    for (const auto& path : *paths) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    // Rendering to files must not send anything to playback.
    EXPECT_EQ(harness.app->played().size(), 0u);
    remove_all(*paths);
}

// Both cases are successes with an empty list, not errors, and the engine's program is never run.
TEST(RenderChunks, BlankTextAndEarlyCancelGiveNoFiles) {
    SpeechHarness harness;
    auto manager = harness.manager();
    const auto blank = manager->render_chunks({.text = "   "}, fresh_flag());
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
    EXPECT_TRUE(harness.espeak_calls().empty());

    auto cancelled = fresh_flag();
    // Set before the call, so the flag has to be looked at before the first chunk is started.
    cancelled->store(true);
    const auto none = manager->render_chunks({.text = "Hello there."}, cancelled);
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(harness.espeak_calls().empty());
}

// A cancel midway is not a failure: the call succeeds and hands over the files finished so far.
TEST(RenderChunks, CancelAfterTheSecondOfFiveChunksKeepsTheTwoPaths) {
    SpeechHarness harness;
    RecordingEngine engine(harness);
    auto cancel = fresh_flag();
    engine.after_render_call = [&](std::size_t calls) {
        // The hook sets the flag after chunk 2 has been written, so chunk 2 still counts and chunk
        // 3 must not start.
        if (calls == 2) {
            cancel->store(true);
        }
    };
    std::string text;
    // Each paragraph is 1000 times one letter. That is long enough for the splitter to keep the
    // paragraphs apart, which the assertion below confirms.
    for (char letter : std::string("abcde")) {
        text += std::string(1000, letter) + "\n\n";
    }
    ASSERT_EQ(split_speech_chunks(text).size(), 5u);
    const auto paths = engine.manager()->render_chunks({.text = text}, cancel);
    ASSERT_TRUE(paths) << paths.error();
    ASSERT_EQ(paths->size(), 2u);
    EXPECT_EQ(engine.calls().size(), 2u);
    EXPECT_EQ(harness.espeak_calls().size(), 2u) << "the stand-in spoke only the first two";
    for (const auto& path : *paths) {
        EXPECT_GT(fs::file_size(path), 0u) << path;
    }
    remove_all(*paths);
}

// The third of four chunks fails, so the program runs three times and the fourth chunk is never
// tried. The files of the first two are deleted, because a failed call returns no paths by which
// the caller could remove them.
TEST(RenderChunks, AFailingChunkIsTheResultAndTheEarlierFilesAreGone) {
    SpeechHarness harness;
    const std::string text = std::string(1000, 'a') + "\n\n" + std::string(1000, 'b') + "\n\n" +
                             std::string(996, 'c') + "FAIL\n\n" + std::string(1000, 'd');
    const auto paths = harness.manager()->render_chunks({.text = text}, fresh_flag());
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error(), "System speech synthesis failed: render failed at FAIL");
    EXPECT_EQ(harness.espeak_calls().size(), 3u);
    EXPECT_TRUE(harness.cache_files().empty());
}

// Checks the order of precedence: inline preset, then preset id, then active preset, then the
// first saved one. A voice in the request replaces only the preset's voice; model and tuning still
// come from the preset.
TEST(RenderChunks, ThePresetInForceSteersProviderModelVoiceAndTuning) {
    const struct {
        std::string name;
        TtsRenderRequest request;
        bool active_saved;
        std::string model;
        std::optional<std::string> voice;
        // The tempo handed to the renderer, taken from the preset's tuning without change, even at
        // 3.0.
        float tempo;
        // The tts_rate in the settings copy given to the preparation. It follows the preset too,
        // but the inline preset's 3.0 arrives there as 2.0, while 0.7 stays 0.7.
        float copy_rate;
    } cases[] = {
        {"the inline preset beats the preset id",
         {.text = "Hi.", .preset_id = "B", .preset = system_preset("inline", "German", 3.0f)},
         true,
         "model-inline",
         "German",
         3.0f,
         2.0f},
        {"the preset id beats the active preset",
         {.text = "Hi.", .preset_id = "B"},
         true,
         "model-B",
         "Bee",
         0.7f,
         0.7f},
        {"the active preset", {.text = "Hi."}, true, "model-C", "Cee", 1.0f, 1.0f},
        {"the first preset when none is active",
         {.text = "Hi."},
         false,
         "model-A",
         "Ay",
         1.0f,
         1.0f},
        {"the request's voice beats the preset's",
         {.text = "Hi.", .voice_id = " Own ", .preset_id = "B"},
         true,
         "model-B",
         " Own ",
         0.7f,
         0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechHarness harness;
        harness.settings->update_settings([&](settings::AppSettings& s) {
            settings::field::tts_voice_presets(s) = {system_preset("A", "Ay"),
                                                     system_preset("B", "Bee", 0.7f),
                                                     system_preset("C", "Cee")};
            // No saved preset has the id "gone", so that case has to fall back to the first
            // preset, A.
            settings::field::tts_active_preset_id(s) =
                c.active_saved ? std::optional<std::string>("C") : "gone";
        });
        RecordingEngine engine(harness);
        const auto paths = engine.manager()->render_chunks(c.request, fresh_flag());
        ASSERT_TRUE(paths) << paths.error();
        ASSERT_EQ(engine.calls().size(), 1u);
        const auto call = engine.calls()[0];
        EXPECT_EQ(call.provider, "system_builtin");
        EXPECT_EQ(call.model, c.model);
        // The request's voice " Own " must arrive with its spaces, unlike a locale, which is
        // trimmed.
        EXPECT_EQ(call.voice_id, c.voice);
        EXPECT_FLOAT_EQ(call.tempo, c.tempo);
        EXPECT_FLOAT_EQ(call.prepared_rate, c.copy_rate);
        // The count is 1 during the render and back to 0 once render_chunks has returned, so the
        // hold on the model lasts only for the call.
        EXPECT_EQ(call.model_uses, 1u);
        EXPECT_EQ(engine.manager()->model_usage()->usage_count(c.model), 0u);
        remove_all(*paths);
    }
}

// Without a preset the tempo comes from tts_rate. The locale " en_US " loses its spaces and gets a
// hyphen, and one made only of spaces counts as none.
TEST(RenderChunks, WithoutPresetsTheDefaultTuningAndTheNormalisedLocaleApply) {
    const struct {
        std::optional<std::string> locale;
        std::optional<std::string> expected;
    } cases[] = {{" en_US ", "en-US"}, {"   ", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SpeechHarness harness;
        harness.settings->update_settings([](settings::AppSettings& s) {
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
            // 0.2 is below the lowest tempo, so the renderer must receive 0.5.
            settings::field::tts_rate(s) = 0.2f;
        });
        // Makes sure the saved list is really empty, since a preset left in it would bring its own
        // tuning and hide the default.
        ASSERT_TRUE(settings::field::tts_voice_presets(*harness.settings).empty());
        RecordingEngine engine(harness);
        const auto paths =
            engine.manager()->render_chunks({.text = "Hi.", .locale = c.locale}, fresh_flag());
        ASSERT_TRUE(paths) << paths.error();
        ASSERT_EQ(engine.calls().size(), 1u);
        EXPECT_EQ(engine.calls()[0].locale, c.expected);
        EXPECT_FLOAT_EQ(engine.calls()[0].tempo, 0.5f);
        remove_all(*paths);
    }
}

// Optional values appear in the log as Some("...") or None, and the expected text depends on that
// exact form.
TEST(RenderChunks, TheLogLineNamesChunksEngineVoicePresetAndTrigger) {
    SpeechHarness harness;
    // Created before the first render so that its log line is caught.
    test::LogCapture log;
    const auto paths = harness.manager()->render_chunks({.text = "One.",
                                                         .voice_id = "German",
                                                         .preset = system_preset("p1", "German"),
                                                         .trigger = "local_api_tts_synthesize"},
                                                        fresh_flag());
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_TRUE(
        log.contains("Rendering 1 story chunk(s) with System engine, voice Some(\"German\"), "
                     "preset Some(\"p1\"), trigger Some(\"local_api_tts_synthesize\")"));
    const auto untold = harness.manager()->render_chunks({.text = "Two."}, fresh_flag());
    ASSERT_TRUE(untold) << untold.error();
    // The first render named a trigger, so this text can only come from the second one.
    EXPECT_TRUE(log.contains(", trigger None"));
    remove_all(*untold);
    remove_all(*paths);
}

// The harness has no LFM model files, so the call must end with the message about the missing
// model. The usage count of the model must be 0 afterwards.
TEST(RenderChunks, AMissingLfmAudioModelFailsBeforeAnyChunk) {
    SpeechHarness harness;
    harness.settings->update_settings([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {{.id = "lfm",
                                                  .label = "LFM",
                                                  .provider_id = "lfm_audio_gguf",
                                                  .model_id = "lfm2.5-audio"}};
        settings::field::tts_active_preset_id(s) = "lfm";
    });
    const auto manager = harness.manager();
    const auto result = manager->render_chunks({.text = "Hi."}, fresh_flag());
    EXPECT_EQ(result.error(),
              "LFM Audio GGUF model is not installed. Download it from Model Hub before selecting "
              "it.");
    EXPECT_EQ(manager->model_usage()->usage_count("lfm2.5-audio"), 0u);
}

// Kokoro needs the speech runtime and local_sidecar_api the configured back end. In both cases the
// availability check comes first and the render last. When the start fails, its error is the
// result and no render step follows.
TEST(RenderChunks, ASidecarRenderReadiesItsServerBeforeTheFirstChunk) {
    const struct {
        std::string provider;
        std::optional<std::string> failure;
        std::vector<std::string> steps;
        std::optional<std::string> error;
    } cases[] = {
        {"kokoro", std::nullopt, {"check kokoro", "speech runtime", "render"}, std::nullopt},
        {"local_sidecar_api",
         std::nullopt,
         {"check local_sidecar_api", "configured back end", "render"},
         std::nullopt},
        {"kokoro",
         "Speech runtime failed to start",
         {"check kokoro", "speech runtime"},
         "Speech runtime failed to start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        SpeechHarness harness([&](nlohmann::json& s) {
            // An empty preset list leaves the choice of engine to the selected provider id.
            s["tts_voice_presets"] = nlohmann::json::array();
            s["selected_tts_provider_id"] = c.provider;
        });
        // The sidecar, the availability check and the renderer all append to this one vector, so a
        // single comparison covers the order across the three.
        std::vector<std::string> steps;
        auto sidecar = std::make_shared<test::RecordingSidecar>(steps);
        sidecar->failure = c.failure;
        harness.app->sidecar = sidecar;
        auto engines = speech_engine_table();
        // Reports the runtime as available whatever is installed, so the outcome depends only on
        // the start that follows.
        engines.check_runtime_available = [&](const settings::AppSettings&,
                                              std::string_view provider,
                                              const std::optional<std::string>&) {
            steps.push_back("check " + std::string(provider));
            return std::expected<void, std::string>{};
        };
        engines.row(TtsEngineKind::Sidecar).render =
            [&](const ChunkRender&) -> std::expected<fs::path, std::string> {
            steps.push_back("render");
            // Fails on purpose: no file is written that would need removing, and the text "stop
            // here" proves that the render was reached.
            return std::unexpected(std::string("stop here"));
        };
        const auto result = harness.manager(engines)->render_chunks({.text = "Hi."}, fresh_flag());
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(result.error(), c.error.value_or("stop here"));
    }
}

}  // namespace
}  // namespace wim_dax::tts
