// The recording's two halves at full speed: the sample callback's cost per 1600-frame buffer
// (with the heap allocations it makes), and the storage thread turning two tracks into files
// on a fake capture that delivers as fast as storage takes them. The storage thread's clock
// follows the delivered audio, so it polls (syncs both headers, rewrites "session.json") once
// per second of audio: the heaviest it can be.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/random/random.h"
#include "support/event_recorder.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Every heap allocation of the program is counted.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int32_t kBufferFrames = 1600;  // 100 ms
constexpr std::int64_t kBufferUs = 100'000;

void BM_SampleCallbackPerBuffer(benchmark::State& state) {
    const auto context = next_meeting_context_id();
    auto meeting = std::make_shared<ActiveMeeting>();
    auto receiver = register_meeting_sink(context, meeting);
    // The storage thread's part: take each chunk and let it go.
    std::atomic<std::uint64_t> taken{0};
    std::atomic<bool> finished{false};
    std::thread storage([&] {
        while (!finished.load()) {
            if (receiver.recv_timeout(10ms)) {
                taken.fetch_add(1, std::memory_order_release);
            }
        }
    });
    const std::vector<float> samples(kBufferFrames, 0.25F);
    std::uint64_t allocations = 0;
    std::uint64_t buffers = 0;
    for (auto _ : state) {
        if (buffers - taken.load(std::memory_order_acquire) >= kSampleQueueCapacity - 16) {
            state.PauseTiming();  // the storage thread was held up; no buffer may be lost
            while (buffers - taken.load(std::memory_order_acquire) > 16) {
                std::this_thread::yield();
            }
            state.ResumeTiming();
        }
        const auto before = g_allocations.load(std::memory_order_relaxed);
        meeting_sample_callback(context, kSystemTrack, samples.data(), kBufferFrames,
                                static_cast<std::int64_t>(buffers) * kBufferUs, 48000, 2);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++buffers;
    }
    finished = true;
    storage.join();
    remove_meeting_sink(context);
    if (meeting->dropped_buffers.load() != 0) {
        throw std::runtime_error("a buffer was lost");
    }
    state.counters["allocations_per_buffer"] =
        static_cast<double>(allocations) / static_cast<double>(buffers);
}
BENCHMARK(BM_SampleCallbackPerBuffer);

// Reads the audio time delivered so far.
class DeliveredAudioClock final : public audio_toolkit::recording::MonotonicClock {
public:
    TimePoint now() const override {
        reads.fetch_add(1);
        return start_ + std::chrono::microseconds(delivered_us);
    }
    void wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
              std::optional<TimePoint>) const override {
        ready.wait_for(lock, 1ms);
    }
    std::atomic<std::int64_t> delivered_us{0};
    mutable std::atomic<std::uint64_t> reads{0};

private:
    TimePoint start_ = std::chrono::steady_clock::now();
};

// Delivers `buffers` buffers to each track as fast as the storage thread writes them: it keeps
// at most 128 of the queue's 256 places filled, judged by the sizes of the partial tracks.
class FloodingBridge final : public MeetingCaptureBridge {
public:
    FloodingBridge(fs::path dir, std::int64_t buffers, std::shared_ptr<DeliveredAudioClock> clock)
        : dir_(std::move(dir)), buffers_(buffers), clock_(std::move(clock)) {}

    std::optional<std::string> capabilities() override { return std::nullopt; }
    void request_permissions() override {}
    std::int64_t available_space(const std::string&) override { return 1LL << 40; }
    void* start(std::uint64_t context, std::int32_t, const std::string&, bool,
                MeetingSampleCallback callback) override {
        // Delivery begins once the recording has taken its start instant.
        const auto reads = clock_->reads.load();
        deliverer_ = std::thread([this, context, callback, reads] {
            while (clock_->reads.load() == reads) {
                std::this_thread::yield();
            }
            deliver(context, callback);
        });
        return this;
    }
    std::optional<std::string> status(void*) override {
        return stopped_ ? R"({"state":"stopped","error":null})"
                        : R"({"state":"recording","error":null})";
    }
    void stop(void*) override { stopped_ = true; }
    void release(void*) override {
        released_ = true;
        if (deliverer_.joinable()) {
            deliverer_.join();
        }
    }

    // From the first buffer to the last one written.
    std::chrono::duration<double> elapsed() const { return elapsed_; }
    bool done() const { return done_; }

private:
    std::int64_t written_buffers() const {
        std::int64_t frames = 0;
        for (const char* name : {"system.partial.wav", "microphone.partial.wav"}) {
            std::error_code error;
            const auto size = fs::file_size(dir_ / name, error);
            frames += error || size < 44 ? 0 : static_cast<std::int64_t>((size - 44) / 2);
        }
        return frames / kBufferFrames;
    }

    void deliver(std::uint64_t context, MeetingSampleCallback callback) {
        const std::vector<float> samples(kBufferFrames, 0.25F);
        const auto began = std::chrono::steady_clock::now();
        for (std::int64_t i = 0; i < buffers_; ++i) {
            while (2 * i - written_buffers() > 128 && !released_) {
                std::this_thread::sleep_for(50us);
            }
            for (const auto track : {kSystemTrack, kMicrophoneTrack}) {
                callback(context, track, samples.data(), kBufferFrames, i * kBufferUs, 48000, 2);
            }
            clock_->delivered_us = (i + 1) * kBufferUs;
        }
        while (written_buffers() < 2 * buffers_ && !released_) {
            std::this_thread::sleep_for(50us);
        }
        elapsed_ = std::chrono::steady_clock::now() - began;
        done_ = true;
    }

    fs::path dir_;
    std::int64_t buffers_;
    std::shared_ptr<DeliveredAudioClock> clock_;
    std::thread deliverer_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> released_{false};  // the recording ended, maybe early
    std::atomic<bool> done_{false};
    std::chrono::duration<double> elapsed_{};
};

void BM_StorageThreadWritingTwoTracks(benchmark::State& state) {
    const std::int64_t audio_seconds = state.range(0);
    wim_dax::test::TempHome home;
    double total_audio = 0;
    double total_wall = 0;
    for (auto _ : state) {
        const auto id = random::uuid_v4();
        const auto dir = meetings_root_dir().value() / id;
        fs::create_directories(dir);
        auto session = wim_dax::test::sample_meeting_session(id, "starting");
        if (!write_meeting_session(dir, session)) {
            throw std::runtime_error("seeding failed");
        }
        auto clock = std::make_shared<DeliveredAudioClock>();
        auto bridge = std::make_shared<FloodingBridge>(dir, audio_seconds * 10, clock);
        const MeetingRecordingServices services{
            .bridge = bridge,
            .events = std::make_shared<wim_dax::test::EventRecorder>(),
            .clock = clock};
        auto meeting = std::make_shared<ActiveMeeting>();
        std::thread worker([&] { run_meeting_worker(services, dir, session, meeting); });
        while (!bridge->done() && !meeting->finished) {
            std::this_thread::sleep_for(1ms);
        }
        meeting->stop_requested = true;
        while (!meeting->finished) {  // the stop is seen at the next poll
            clock->delivered_us += kBufferUs;
            std::this_thread::sleep_for(1ms);
        }
        worker.join();
        const auto saved = read_meeting_session(dir);
        if (!saved || saved->state != "recorded" || saved->dropped_buffers != 0) {
            throw std::runtime_error("the recording did not end cleanly");
        }
        state.SetIterationTime(bridge->elapsed().count());
        total_audio += static_cast<double>(audio_seconds);
        total_wall += bridge->elapsed().count();
        fs::remove_all(dir);
    }
    state.counters["times_real_time"] = total_audio / total_wall;
}
BENCHMARK(BM_StorageThreadWritingTwoTracks)
    ->Arg(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace wim_dax::meeting_capture
