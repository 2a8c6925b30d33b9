// The bridge's own cost per delivered buffer, on a private PulseAudio daemon: from the sound
// server's read callback to the return of the capture's callback (which only counts). paplay
// plays a tone for the one-application capture; the counters are microseconds per 10 ms buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/native_bridge/meeting_capture/capture_test_kit.h"
#include "platform/native_bridge/meeting_capture/meeting_capture_handle.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

// Notes when each buffer left the server's callback; the capture's callback takes them in order.
class Arrivals {
public:
    // Called from buffer_arrived before the buffer goes on to the capture, so the entry is already
    // queued when the callback for that buffer looks for it. `at` is the buffer's own arrival
    // stamp, not the time of this call.
    void arrived(std::int32_t track, Clock::time_point at) {
        std::lock_guard lock(mutex_);
        pending_[track].push_back(at);
    }
    // Pairs the callback with the oldest arrival still waiting on the same track. The pairing is
    // by order alone, so a cost is right only while each buffer of a track leads to one callback,
    // in order. A callback with nothing waiting adds no sample.
    void delivered(std::int32_t track) {
        // Read before the lock is taken, so that waiting for the mutex is not counted as delivery
        // time.
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        auto& queue = pending_[track];
        if (!queue.empty()) {
            costs_us_.push_back(
                std::chrono::duration<double, std::micro>(now - queue.front()).count());
            queue.pop_front();
        }
    }
    // Returns a copy made under the lock, so the caller can work on it without holding up the
    // callbacks.
    std::vector<double> costs() {
        std::lock_guard lock(mutex_);
        return costs_us_;
    }

private:
    std::mutex mutex_;
    // One queue per track, so that an arrival on one track is never paired with a callback of
    // another. The first use of a track number makes its queue.
    std::map<std::int32_t, std::deque<Clock::time_point>> pending_;
    std::vector<double> costs_us_;
};

class TimedEvents final : public CaptureEvents {
public:
    // Shares ownership of the real events but only borrows `arrivals`, which must outlive the
    // stream that reports here.
    TimedEvents(std::shared_ptr<CaptureEvents> real, Arrivals& arrivals)
        : real_(std::move(real)), arrivals_(arrivals) {}
    void buffer_arrived(CapturedBuffer buffer) override {
        // The track and arrival time have to be read before the next line moves the buffer away.
        arrivals_.arrived(buffer.track, buffer.arrival);
        real_->buffer_arrived(std::move(buffer));
    }
    void stopped_by_system(std::string message) override {
        real_->stopped_by_system(std::move(message));
    }

private:
    std::shared_ptr<CaptureEvents> real_;
    Arrivals& arrivals_;
};

class TimedBackend final : public ForwardingBackend {
public:
    explicit TimedBackend(Arrivals& arrivals) : arrivals_(arrivals) {}
    // Only the events are swapped for the timing wrapper; the content and track plans go to the
    // forwarding back end as they came, so the capture itself runs as usual.
    std::unique_ptr<CaptureStream> make_stream(const CaptureContent& content,
                                               std::vector<CaptureTrackPlan> tracks,
                                               std::shared_ptr<CaptureEvents> events) override {
        return ForwardingBackend::make_stream(
            content, std::move(tracks),
            std::make_shared<TimedEvents>(std::move(events), arrivals_));
    }

private:
    Arrivals& arrivals_;
};

void on_samples(std::uint64_t context, std::int32_t track, const float*, std::int32_t, std::int64_t,
                std::int32_t, std::int32_t) {
    // The context is the address of the benchmark's Arrivals, passed as an integer through the C
    // interface and turned back here.
    reinterpret_cast<Arrivals*>(static_cast<std::uintptr_t>(context))->delivered(track);
}

double percentile(std::vector<double> values, double share) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(share * (values.size() - 1))];
}

void BM_MeetingBufferDelivery(benchmark::State& state) {
    test::TempHome home;
    test::PulseDaemon daemon(home);
    if (!daemon.ready()) {
        state.SkipWithError(daemon.failure().c_str());
        return;
    }
    // The tone has to be playing before the capture starts, because its process id selects the
    // application to capture.
    PlayingTone tone;
    if (!tone.wait_until_playing()) {
        state.SkipWithError("paplay did not start");
        return;
    }
    const bool with_microphone = state.range(0) != 0;
    // Declared outside the loop so that it outlives each capture, whose callback context and
    // timing back end both point to it.
    Arrivals arrivals;
    for (auto _ : state) {
        void* handle =
            start_meeting_capture({.context = reinterpret_cast<std::uintptr_t>(&arrivals),
                                   .process_id = tone.pid(),
                                   .include_microphone = with_microphone,
                                   .callback = on_samples},
                                  {.backend = std::make_shared<TimedBackend>(arrivals)});
        if (!reaches(handle, "recording")) {
            state.SkipWithError("the capture did not start");
            return;
        }
        // At 10 ms a buffer this gives about 500 samples per track. The sleep is part of the
        // iteration's time, so the result lies in the counters and not in the benchmark's own
        // seconds.
        std::this_thread::sleep_for(5s);
        meeting_capture_stop_apple(handle);
        final_status(handle);
        // Released last, because the stop and the final status still use the handle.
        meeting_capture_release_apple(handle);
    }
    const auto costs = arrivals.costs();
    // Without a sample the mean would divide by zero and percentile would read outside its vector.
    if (costs.empty()) {
        state.SkipWithError("no buffer arrived");
        return;
    }
    double total = 0.0;
    for (const double cost : costs) {
        total += cost;
    }
    state.counters["buffers"] = static_cast<double>(costs.size());
    state.counters["mean_us"] = total / costs.size();
    state.counters["p50_us"] = percentile(costs, 0.5);
    state.counters["p99_us"] = percentile(costs, 0.99);
    state.counters["max_us"] = percentile(costs, 1.0);
}
// Argument 0 captures the application alone and 1 adds the microphone. A single iteration is
// enough, since it already holds hundreds of buffers.
BENCHMARK(BM_MeetingBufferDelivery)
    ->ArgName("microphone")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace wim_dax::platform::native_bridge
