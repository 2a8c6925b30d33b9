// How long a key press typed with XTest takes to reach handle_shortcut_event on a private Xvfb,
// through the shell back end and through the in-app back end (whose manager thread waits up to
// 10 ms for a command between hotkey events). Each reports the median and the worst of 200.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/x11/x11_key_source.h"
#include "platform/x11/x11_shortcut_service.h"
#include "shortcut/shell_backend.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::shortcut {
namespace {

using Clock = std::chrono::steady_clock;

using namespace wim_dax::test::keycodes;

// Notes when each press reaches the dispatch.
class TimingCoordinator final : public TranscriptionCoordinator {
public:
    void send_input(const std::string&, const std::string&, bool is_pressed, bool) override {
        std::lock_guard lock(mutex_);
        (is_pressed ? presses_ : releases_) += 1;
        last_press_ = is_pressed ? Clock::now() : last_press_;
        arrived_.notify_all();
    }

    // Waits for press number `presses` (and the release before it); its arrival time.
    std::optional<Clock::time_point> wait_for_press(int presses) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(2),
                               [&] { return presses_ >= presses; })) {
            return std::nullopt;
        }
        return last_press_;
    }
    bool wait_for_release(int releases) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(2),
                                 [&] { return releases_ >= releases; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int presses_ = 0;
    int releases_ = 0;
    Clock::time_point last_press_;
};

// Types Alt+Space for every iteration and times the press of Space.
void measure(benchmark::State& state, test::ShortcutApp& app) {
    auto coordinator = std::make_shared<TimingCoordinator>();
    app.app().coordinator.set(coordinator);
    auto client = wim_dax::test::XClient::open();
    if (!client) {
        state.SkipWithError(client.error().c_str());
        return;
    }
    std::vector<double> millis;
    int round = 0;
    for (auto _ : state) {
        ++round;
        (*client)->press(kAltLeft);
        const auto start = Clock::now();
        (*client)->press(kSpace);
        const auto arrived = coordinator->wait_for_press(round);
        (*client)->release(kSpace);
        (*client)->release(kAltLeft);
        if (!arrived || !coordinator->wait_for_release(round)) {
            state.SkipWithError("a press did not reach the dispatch");
            return;
        }
        const std::chrono::duration<double> took = *arrived - start;
        state.SetIterationTime(took.count());
        millis.push_back(took.count() * 1000.0);
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["worst_ms"] = millis.back();
}

settings::ShortcutBinding transcribe_binding() {
    return {"transcribe", "", "", "option+space", "option+space"};
}

void BM_ShellPressToDispatch(benchmark::State& state) {
    auto server = wim_dax::test::XvfbServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    auto service = platform::x11::open_global_shortcut_service();
    test::ShortcutApp app({.shell_service = service.get()});
    if (!register_shell_shortcut(app.app(), transcribe_binding())) {
        state.SkipWithError("option+space could not be registered");
        return;
    }
    measure(state, app);
}

void BM_TolvaKeysPressToDispatch(benchmark::State& state) {
    auto server = wim_dax::test::XvfbServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    test::ShortcutApp app({.key_input = std::make_shared<platform::x11::X11KeyBackend>()});
    auto backend = TolvaKeysState::start(app.app());
    if (!backend || !(*backend)->register_shortcut(transcribe_binding())) {
        state.SkipWithError("the in-app back end could not start");
        return;
    }
    measure(state, app);
}

BENCHMARK(BM_ShellPressToDispatch)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TolvaKeysPressToDispatch)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::shortcut
