// How soon speech starts: from `speak("Hello world")` with the real espeak-ng to the first
// sample the audio host takes, how fast 100,000 characters and 1 MB are cut into chunks, and
// what rendering one chunk to a file costs beyond the bare renderer.
#include <benchmark/benchmark.h>

#include <thread>

#include "audio_toolkit/playback/audio_playback.h"
#include "platform/audio/headless_audio_host.h"
#include "settings/app_settings.h"
#include "support/temp_home.h"
#include "tts/speech/system_voice.h"
#include "tts/speech/tts_manager.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;
namespace audio = platform::audio;

const audio::DeviceId kSpeaker{"speaker"};

// The system voice on a headless output device that takes audio in real time.
class HeadlessSpeechApp final : public SpeechApp {
public:
    HeadlessSpeechApp() {
        host.add_device(audio::headless_speaker(kSpeaker.value, "Speaker"));
        host.set_default_output(kSpeaker);
    }
    settings::AppSettings get_settings() override {
        auto s = settings::default_settings();
        s.selected_tts_provider_id = "system_builtin";
        s.tts_voice_presets.clear();
        return s;
    }
    bool is_recording() override { return false; }
    std::expected<void, std::string> play_audio_file(const std::filesystem::path& path,
                                                     const std::optional<std::string>& device,
                                                     const std::atomic<bool>& stop,
                                                     float volume) override {
        return audio_toolkit::playback::play_audio_file(host, path, device, volume, stop);
    }

    audio::HeadlessAudioHost host;
};

void BM_SpeakToFirstSample(benchmark::State& state) {
    test::TempHome home;
    auto app = std::make_shared<HeadlessSpeechApp>();
    auto manager = std::make_shared<TtsManager>(app);
    for (auto _ : state) {
        const auto taken = app->host.rendered(kSpeaker).size();
        const auto start = std::chrono::steady_clock::now();
        std::thread speaking([&] { (void)manager->speak({.text = "Hello world"}, "bench-speak"); });
        while (app->host.rendered(kSpeaker).size() == taken) {
            std::this_thread::sleep_for(100us);
        }
        const auto first = std::chrono::steady_clock::now();
        manager->stop_playback();
        speaking.join();
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    }
}
BENCHMARK(BM_SpeakToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// `size` bytes of sentences, with a paragraph break wherever the length so far divides by
// `paragraph_every`.
std::string sentences_of(std::size_t size, std::size_t paragraph_every) {
    std::string text;
    while (text.size() < size) {
        text += "The quick brown fox jumps over the lazy dog again and again. ";
        if (text.size() % paragraph_every == 0) {
            text += "\n\n";
        }
    }
    text.resize(size);
    return text;
}

void BM_SplitSpeechChunks(benchmark::State& state) {
    const std::string text = sentences_of(100'000, 5);
    std::size_t chunks = 0;
    for (auto _ : state) {
        chunks = split_speech_chunks(text).size();
        benchmark::DoNotOptimize(chunks);
    }
    state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_SplitSpeechChunks)->Unit(benchmark::kMillisecond);

void BM_SplitSpeechChunks1MB(benchmark::State& state) {
    const std::string text = sentences_of(1'000'000, 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(split_speech_chunks(text).size());
    }
}
BENCHMARK(BM_SplitSpeechChunks1MB)->Unit(benchmark::kMillisecond);

// One short chunk through render_chunks (settling, the render thread and its channel) beside
// the bare system renderer on the same text; the difference is what the thread adds.
void BM_RenderChunksOneShortChunk(benchmark::State& state) {
    test::TempHome home;
    auto manager = std::make_shared<TtsManager>(std::make_shared<HeadlessSpeechApp>());
    (void)manager->system_voices(manager->app().get_settings());
    for (auto _ : state) {
        auto paths = manager->render_chunks({.text = "Hello world"},
                                            std::make_shared<std::atomic<bool>>(false));
        if (!paths || paths->size() != 1) {
            state.SkipWithError("render failed");
            break;
        }
        std::filesystem::remove(paths->front());
    }
}
BENCHMARK(BM_RenderChunksOneShortChunk)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same with a renderer that answers at once: only settling, the thread and the channel.
void BM_RenderChunksInstantRenderer(benchmark::State& state) {
    test::TempHome home;
    auto engines = speech_engine_table();
    engines.row(TtsEngineKind::System).voices = [](const settings::AppSettings&) {
        return std::expected<std::vector<VoiceInfo>, std::string>(std::vector<VoiceInfo>{});
    };
    engines.row(TtsEngineKind::System).render = [](const ChunkRender&) {
        return std::expected<std::filesystem::path, std::string>("chunk.wav");
    };
    auto manager = std::make_shared<TtsManager>(std::make_shared<HeadlessSpeechApp>(), engines);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->render_chunks(
            {.text = "Hello world"}, std::make_shared<std::atomic<bool>>(false)));
    }
}
BENCHMARK(BM_RenderChunksInstantRenderer)->Unit(benchmark::kMicrosecond);

void BM_BareSystemRendererOneShortChunk(benchmark::State& state) {
    test::TempHome home;
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto path = render_system_voice_wav("Hello world", std::nullopt, cancel, 1.0f);
        if (!path) {
            state.SkipWithError("render failed");
            break;
        }
        std::filesystem::remove(*path);
    }
}
BENCHMARK(BM_BareSystemRendererOneShortChunk)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace wim_dax::tts
