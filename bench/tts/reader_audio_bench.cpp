// Reader audio: a unit already in the cache answered again, and one 60 s 44.1 kHz stereo
// rendering decoded, mixed to mono, resampled to 24 kHz and written as the unit's WAV.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "audio_toolkit/pcm16_wav_stream.h"
#include "reader_audio_fixture.h"
#include "tts/reader_audio/reader_unit_synthesis.h"
#include "tts/reader_audio/rendered_audio.h"

namespace wim_dax::tts::reader_audio {
namespace {

void BM_ReaderUnitCacheHit(benchmark::State& state) {
    test::ReaderAudioHarness harness;
    // The one tone file stands in for the speech engine's rendering during the first call.
    harness.render_files({test::tone_file(440, 3.0)});
    const ReaderUnitRequest request{
        "3F2A", {"u1", "Hello there.", std::nullopt}, 1.0f, std::nullopt};
    // This untimed call fills the cache, and the loop repeats the identical request to find that
    // entry.
    if (!synthesize_reader_audio_unit(harness.services, request)) {
        state.SkipWithError("the first render failed");
        return;
    }
    for (auto _ : state) {
        const auto hit = synthesize_reader_audio_unit(harness.services, request);
        // A miss would time a rendering instead of a lookup, so the flag is checked on every pass.
        // SkipWithError does not leave the loop by itself, hence the break.
        if (!hit || !hit->cache_hit) {
            state.SkipWithError("not answered from the cache");
            break;
        }
    }
}
BENCHMARK(BM_ReaderUnitCacheHit)->Unit(benchmark::kMillisecond);

void BM_SixtySecondStereoChunkToUnitWav(benchmark::State& state) {
    test::TempHome home;
    // Two channels of 60 s at 44.1 kHz are 5,292,000 input samples, which become 1,440,000 mono
    // samples at 24 kHz.
    const auto chunk = test::tone_file(440, 60.0, 44'100, 2);
    const auto out = home.root() / "unit.wav";
    for (auto _ : state) {
        auto samples = decode_rendered_reader_audio(chunk);
        // Truncate lets every iteration write to the same path again.
        auto writer = audio_toolkit::Pcm16WavStream::create(out, kReaderSampleRate,
                                                            audio_toolkit::WavCreate::Truncate);
        // The order matters: both results are checked before they are dereferenced, and finalize
        // runs only once the samples are written.
        if (!samples || !writer || !write_reader_wav_samples(*writer, *samples) ||
            !writer->finalize()) {
            state.SkipWithError("the chunk was not written");
            break;
        }
    }
}
BENCHMARK(BM_SixtySecondStereoChunkToUnitWav)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::tts::reader_audio
