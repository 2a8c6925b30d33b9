// From a press to an open recording through the coordinator thread and the dictation action
// (a recorder that opens at once), and one front-application lookup under a private Xvfb.

#include <thread>

#include <benchmark/benchmark.h>

#include "actions/dictation/dictation_fixture.h"
#include "coordinator/coordinator_thread.h"
#include "platform/front_app/x11_front_app.h"
#include "settings/field/audio_feedback.h"
#include "support/x11_session.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;

// Yielding keeps a sleep's delay out of the timed span. There is no time limit, so another thread
// must make the condition true.
void spin_until(const std::function<bool()>& done) {
    while (!done()) {
        std::this_thread::yield();
    }
}

void BM_PressToRecording(benchmark::State& state) {
    actions::dictation::test::DictationHarness harness;
    harness.change([](auto& s) { settings::field::audio_feedback(s) = false; });
    // Every press is far from the last one: no debounce.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
    // Each reading adds 100 ms before it returns: the first gives 100, the next 200. The counter
    // is atomic and shared, so the callback co-owns it and may run on another thread.
    auto coordinator = coordinator::ChannelTranscriptionCoordinator::create(
        {.app = harness.app, .now = [clock] {
             return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*clock += 100));
         }});
    if (!coordinator) {
        state.SkipWithError(coordinator.error().c_str());
        return;
    }
    std::size_t runs = 0;
    for (auto _ : state) {
        (*coordinator)->send_input("transcribe", "ctrl+space", true, false);
        spin_until([&] { return harness.recorder->is_recording(); });
        // Stopping is kept out of the time: only the first press up to is_recording() counts.
        state.PauseTiming();
        (*coordinator)->send_input("transcribe", "ctrl+space", true, false);
        // Raised before the wait, so that the first iteration waits for one pipeline and the
        // second for two.
        ++runs;
        spin_until([&] { return harness.pipelines().size() == runs; });
        harness.recorder->finish_recording();
        (*coordinator)->notify_processing_finished();
        state.ResumeTiming();
    }
    coordinator->reset();
    harness.settle();
}
// Wall time, because part of the measured work happens on the coordinator's thread.
BENCHMARK(BM_PressToRecording)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseRealTime();

void BM_FrontApplicationLookup(benchmark::State& state) {
    auto server = test::XvfbServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    auto client = test::XClient::open();
    if (!client) {
        state.SkipWithError(client.error().c_str());
        return;
    }
    (*client)->activate_new_window("WimDaxProbe");
    // Built once the server and its window exist, and outside the loop, so its construction is not
    // timed. The server is declared first and so destroyed last.
    platform::front_app::X11FrontApp x11;
    for (auto _ : state) {
        auto front = x11.front_window();
        benchmark::DoNotOptimize(front);
    }
}
BENCHMARK(BM_FrontApplicationLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wim_dax
