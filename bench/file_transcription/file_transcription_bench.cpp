// File transcription's own costs: resampling ten minutes of 44.1 kHz audio to 16 kHz, decoding
// ten minutes of MP3 through ffmpeg, and listing a watched folder of 1000 media files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "commands/file_transcription/watch_folder_files.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "file_transcription/resample.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::file_transcription {
namespace {

// Times three costs apart from each other: a resample, an ffmpeg decode and a folder listing. Each
// function first builds its input, in memory or in a temporary home, and only the loop over state
// is timed, so the setup stays out of the figures. Results go to DoNotOptimize, which keeps the
// compiler from dropping the work as unused.
void ResampleTenMinutesAt44k(benchmark::State& state) {
    std::vector<float> input(44100 * 600);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = std::sin(static_cast<float>(i) * 0.01f);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(resample_to_16k(input, 44100));
    }
}
BENCHMARK(ResampleTenMinutesAt44k)->Unit(benchmark::kMillisecond);

void DecodeTenMinutesOfMp3(benchmark::State& state) {
    test::TempHome home;
    const auto mp3 = home.root() / "ten-minutes.mp3";
    // The generated tone is made stereo by -ac 2, so the decoder gets two channels to read;
    // -nostdin keeps ffmpeg from reading the terminal.
    const auto made = test::run_process({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                                         "-i", "sine=frequency=440:duration=600:sample_rate=44100",
                                         "-ac", "2", mp3.string()});
    if (made.exit_code != 0) {
        throw std::runtime_error(made.output);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_audio_with_ffmpeg("ffmpeg", mp3, 16000));
    }
}
// A fixed count of three stops the library from choosing its own number of repeats for so slow a
// call.
BENCHMARK(DecodeTenMinutesOfMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

void ListAThousandMediaFiles(benchmark::State& state) {
    test::TempHome home;
    const auto folder = home.root() / "watched";
    for (int i = 0; i < 1000; ++i) {
        // The remainder spreads the files over ten subfolders of 100 each: i = 123 gives
        // sub3/123.mp3.
        const auto file = folder / ("sub" + std::to_string(i % 10)) / (std::to_string(i) + ".mp3");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    const settings::WatchFolderConfig config{.id = "bench", .path = folder.string()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(commands::file_transcription::list_media_files(config));
    }
}
BENCHMARK(ListAThousandMediaFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::file_transcription
