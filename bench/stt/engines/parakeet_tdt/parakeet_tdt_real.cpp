// One transcription of a 16 kHz mono WAV file with our Parakeet TDT engine on the file made from
// NVIDIA's checkpoint, for scripts/bench-parakeet.sh. Prints the text, the seconds of transcribe
// alone (the model already loaded; features, encoder and decoding) and the process's peak
// resident memory as JSON, with the timed segments. The engine runs on four threads. Given
// PIECE_SECONDS, the recording is cut into pieces of that length, each heard on its own and their
// texts joined, as a program that only hears short clips would hear a long file.
//
//     bench_parakeet_tdt_real MODEL WAV [PIECE_SECONDS]
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "bench/stt/engines/run_report.h"
#include "stt/engines/parakeet_tdt/engine.h"

namespace {

using wim_dax::bench::fail;
using wim_dax::bench::peak_rss_mib;
using wim_dax::stt::engines::parakeet_tdt::ParakeetTdtEngine;

constexpr std::uint32_t kSampleRate = 16000;

struct Heard {
    std::string text;
    nlohmann::json segments = nlohmann::json::array();  // seconds from the recording's start
};

// The recording heard in pieces of `piece` samples (the whole at once when 0).
std::expected<Heard, std::string> heard(ParakeetTdtEngine& engine, std::span<const float> samples,
                                        std::size_t piece) {
    const std::size_t step = piece == 0 ? samples.size() : piece;
    Heard out;
    for (std::size_t begin = 0; begin < samples.size(); begin += step) {
        auto result =
            engine.transcribe(samples.subspan(begin, std::min(step, samples.size() - begin)));
        if (!result)
            return std::unexpected(result.error().message());
        if (!out.text.empty() && !result->text.empty())
            out.text += ' ';
        out.text += result->text;
        const double offset = static_cast<double>(begin) / kSampleRate;
        for (const auto& segment : result->segments.value_or(
                 std::vector<wim_dax::stt::engines::TranscriptionSegment>{})) {
            out.segments.push_back({{"start", offset + segment.start},
                                    {"end", offset + segment.end},
                                    {"text", segment.text}});
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4)
        return fail("Usage: bench_parakeet_tdt_real MODEL WAV [PIECE_SECONDS]");
    std::size_t piece_seconds = 0;
    if (argc == 4) {
        const std::string_view given = argv[3];
        const auto parsed =
            std::from_chars(given.data(), given.data() + given.size(), piece_seconds);
        if (parsed.ec != std::errc{} || parsed.ptr != given.data() + given.size() ||
            piece_seconds == 0)
            return fail(fmt::format("{} is not a whole number of seconds above 0.", given));
    }
    auto wav = wim_dax::audio_toolkit::read_wav_file_samples(argv[2]);
    if (!wav)
        return fail(wav.error());
    if (wav->sample_rate != kSampleRate)
        return fail(fmt::format("{} is not sampled at 16 kHz.", argv[2]));
    auto engine = ParakeetTdtEngine::load(argv[1]);
    if (!engine)
        return fail(engine.error().message());

    const auto started = std::chrono::steady_clock::now();
    const auto text = heard(*engine, wav->samples, piece_seconds * kSampleRate);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!text)
        return fail(text.error());
    const nlohmann::json out{{"text", text->text},
                             {"segments", text->segments},
                             {"seconds", took.count()},
                             {"max_rss_mib", peak_rss_mib()}};
    fmt::print("{}\n", out.dump());
    return 0;
}
