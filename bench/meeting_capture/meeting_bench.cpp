// The mix of a one-hour meeting with both tracks (warm page cache), and the listing of a
// meetings folder of 1,000 meetings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "audio_toolkit/wav_header.h"
#include "commands/meetings/meeting_reading.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_mix.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/random/random.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;

// 57,600,000 frames. Doubled for the byte count in the header this is 115,200,000, which still
// fits in 32 bits.
constexpr std::uint32_t kHourFrames = 16000 * 3600;

// A track of a slow ramp, written in large pieces.
void write_track(const fs::path& path, std::int16_t step) {
    std::ofstream out(path, std::ios::binary);
    out << audio_toolkit::pcm16_mono_wav_header(16000, kHourFrames * 2);
    // One second of audio: 16,000 samples of two bytes. The hour is a whole number of such blocks,
    // so 3,600 writes produce exactly the length that the header announces.
    std::string block(2 * 16000, '\0');
    for (std::uint32_t written = 0; written < kHourFrames; written += 16000) {
        for (std::size_t i = 0; i < 16000; ++i) {
            // The product is cut to 16 bits and wraps around. With step 3 the last sample is 15999
            // * 3 = 47997, stored as -17539. The value depends only on i, so the ramp starts again
            // every second.
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * step));
            // WAV samples are little-endian, so the low byte goes first whatever the byte order of
            // the machine.
            block[2 * i] = static_cast<char>(value & 0xFF);
            block[2 * i + 1] = static_cast<char>(value >> 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

void BM_MixOfAnHourWithBothTracks(benchmark::State& state) {
    test::TempHome home;
    const auto dir = home.root() / "meeting";
    fs::create_directories(dir);
    write_track(dir / "system.wav", 3);
    write_track(dir / "microphone.wav", 5);
    for (auto _ : state) {
        state.PauseTiming();
        // Deleted with the clock stopped, so every pass starts without the previous pass's mix.
        fs::remove(dir / "mix.wav");
        state.ResumeTiming();
        const auto frames = build_meeting_mix(dir, true);
        // Both tracks last the full hour, so any other frame count means the mix lost or added
        // audio.
        if (!frames || *frames != kHourFrames) {
            throw std::runtime_error(frames ? "wrong length" : frames.error());
        }
    }
}
BENCHMARK(BM_MixOfAnHourWithBothTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListingOfAThousandMeetings(benchmark::State& state) {
    test::TempHome home;
    const auto root = *meetings_root_dir();
    for (int i = 0; i < 1000; ++i) {
        const auto session = test::sample_meeting_session(random::uuid_v4(), "ready", i);
        fs::create_directories(root / session.id);
        if (!write_meeting_session(root / session.id, session)) {
            throw std::runtime_error("seeding failed");
        }
    }
    for (auto _ : state) {
        const auto sessions = commands::meetings::list_meetings();
        // The count is checked on every pass, so a listing that leaves meetings out fails instead
        // of looking fast.
        if (!sessions || sessions->size() != 1000) {
            throw std::runtime_error("listing failed");
        }
    }
}
BENCHMARK(BM_ListingOfAThousandMeetings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::meeting_capture
