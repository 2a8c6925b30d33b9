// From the XTest release of the transcribe binding to the paste keystroke reaching a focused GTK
// entry, through the running wim_dax on a private desktop (Xvfb, openbox, a session bus and a
// PulseAudio daemon whose microphone hears a 3 s reading). Each iteration is one push-to-talk
// dictation; the counters split it into the recogniser's time (pocketsphinx, as the app logs
// it) and the app's own overhead: stopping the recording, the pipeline, the paste step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop_session.h"
#include "settings_store_file.h"
#include "support/build_paths.h"
#include "support/gtk_entry_window.h"
#include "support/microphone_playback.h"
#include "support/pulse_daemon.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
namespace test = wim_dax::test;
namespace keys = wim_dax::test::keycodes;

// 2.99 s: "he was not an illness those young man" as the language model hears it.
constexpr const char* kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

struct Recogniser {
    double model_wait_ms = 0;
    double inference_ms = 0;
};

// The recogniser's share of dictation number `index` (from 0), from the pipeline's log line.
std::optional<Recogniser> logged_recogniser(const std::string& output, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t at = output.find("Transcription completed in "); at != std::string::npos;
         at = output.find("Transcription completed in ", at + 1)) {
        const auto line_end = output.find('\n', at);
        const auto timings = output.find("model_wait=", at);
        // The manager's own line of the same name carries no split.
        if (timings == std::string::npos || timings > line_end || seen++ != index)
            continue;
        unsigned long long wait = 0;
        unsigned long long inference = 0;
        if (std::sscanf(output.c_str() + timings, "model_wait=%llums, inference=%llums", &wait,
                        &inference) != 2)
            return std::nullopt;
        return Recogniser{static_cast<double>(wait), static_cast<double>(inference)};
    }
    return std::nullopt;
}

// The figure in milliseconds after `prefix` on the `index`-th line that has it (from 0).
std::optional<double> logged_ms(const std::string& output, std::string_view prefix,
                                std::size_t index) {
    std::size_t at = output.find(prefix);
    for (std::size_t seen = 0; at != std::string::npos && seen < index; ++seen)
        at = output.find(prefix, at + 1);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(output.c_str() + at + prefix.size(), nullptr);
}

class Desktop {
public:
    // Why the desktop or the app could not start; none when both run.
    std::optional<std::string> start() {
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,product_architecture=debug");
        auto server = test::XvfbServer::start();
        if (!server)
            return server.error();
        server_ = std::move(*server);
        auto bus = test::start_session_bus(home_);
        if (!bus)
            return bus.error();
        bus_ = std::move(*bus);
        pulse_ = std::make_unique<test::PulseDaemon>(home_);
        if (!pulse_->ready())
            return pulse_->failure();
        auto openbox = test::start_openbox(home_);
        if (!openbox)
            return openbox.error();
        openbox_ = std::move(*openbox);
        auto client = test::XClient::open();
        if (!client)
            return client.error();
        keyboard_ = std::move(*client);
        test::write_settings_store(home_.data_dir() / "com.tavrolin.wimdax", [](auto& s) {
            test::hidden_pocketsphinx_dictation(s);
            s["paste_delay_ms"] = 0;  // the configured wait before the keystroke is not overhead
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        if (!app_->wait_for_output("Shortcuts initialized successfully", 30s) ||
            !app_->wait_for_output(test::kAppStartedLine, 30s))
            return "wim_dax did not start: " + app_->output();
        window_ = std::make_unique<test::GtkEntryWindow>();
        if (!window_->ready())
            return "the entry window did not start: " + window_->output();
        return std::nullopt;
    }

    ~Desktop() {
        if (window_)
            (void)window_->close();
        if (app_) {
            app_->send_signal(SIGTERM);
            app_->wait(20s);
        }
    }

    // One dictation of the reading; the time from the release to the paste keystroke.
    std::optional<Milliseconds> dictate(std::size_t index) {
        keyboard_->press(keys::kCtrlLeft);
        keyboard_->press(keys::kAltLeft);
        keyboard_->press(keys::kSpace);
        if (!app_->wait_for_output("Recording started in", 10s, index + 1))
            return std::nullopt;
        if (test::run_process(test::microphone_playback(kReading)).exit_code != 0)
            return std::nullopt;
        std::this_thread::sleep_for(300ms);  // the tail of the voice through the capture path
        keyboard_->release(keys::kSpace);
        const auto released = Clock::now();
        keyboard_->release(keys::kAltLeft);
        keyboard_->release(keys::kCtrlLeft);
        if (!window_->saw_key("ctrl+v", 30s, index + 1))
            return std::nullopt;
        const auto pasted = Clock::now();
        if (!app_->wait_for_output(
                "Saved transcription to history (id=" + std::to_string(index + 1) + ")", 10s))
            return std::nullopt;
        return pasted - released;
    }

    std::string output() const { return app_->output(); }

private:
    test::TempHome home_;
    std::unique_ptr<test::XvfbServer> server_;
    std::unique_ptr<test::BackgroundProcess> bus_;
    std::unique_ptr<test::PulseDaemon> pulse_;
    std::unique_ptr<test::BackgroundProcess> openbox_;
    std::unique_ptr<test::XClient> keyboard_;
    std::unique_ptr<test::BackgroundProcess> app_;
    std::unique_ptr<test::GtkEntryWindow> window_;
};

void BM_ReleaseToPastePocketsphinx(benchmark::State& state) {
    Desktop desktop;
    if (auto failed = desktop.start()) {
        state.SkipWithError(failed->c_str());
        return;
    }
    // An untimed first run loads the model.
    if (!desktop.dictate(0)) {
        state.SkipWithError("the first dictation pasted nothing");
        return;
    }
    std::size_t runs = 1;
    double total = 0;
    double recogniser = 0;
    double stop = 0;
    double paste_step = 0;
    double stop_to_paste = 0;
    std::vector<double> overheads;
    for (auto _ : state) {
        const auto elapsed = desktop.dictate(runs);
        const auto timings = logged_recogniser(desktop.output(), runs);
        if (!elapsed || !timings) {
            state.SkipWithError("a dictation pasted nothing");
            return;
        }
        ++runs;
        state.SetIterationTime(elapsed->count() / 1000.0);
        total += elapsed->count();
        recogniser += timings->model_wait_ms + timings->inference_ms;
        overheads.push_back(elapsed->count() - timings->model_wait_ms - timings->inference_ms);
        const std::string output = desktop.output();
        stop +=
            logged_ms(output, "Recording stopped and samples retrieved in ", runs - 1).value_or(0);
        paste_step += logged_ms(output, "Text pasted successfully in ", runs - 1).value_or(0);
        stop_to_paste += logged_ms(output, "stop_to_paste: ", runs - 1).value_or(0);
    }
    const double timed = static_cast<double>(runs - 1);
    state.counters["total_ms"] = total / timed;
    state.counters["recogniser_ms"] = recogniser / timed;
    state.counters["overhead_ms"] = (total - recogniser) / timed;
    // The mean hides the occasional long wait of one run; the median and the worst show it.
    std::sort(overheads.begin(), overheads.end());
    state.counters["median_overhead_ms"] = overheads[overheads.size() / 2];
    state.counters["worst_overhead_ms"] = overheads.back();
    // Two parts of the overhead as the app logs them: the recording's stop and the paste step
    // (clipboard write and keystroke, the keystroke's own pause included).
    state.counters["stop_ms"] = stop / timed;
    state.counters["paste_step_ms"] = paste_step / timed;
    // The app's own clock from the stop of the action to the end of the paste step (the line
    // reads the same whether or not the latency budget was exceeded).
    state.counters["stop_to_paste_ms"] = stop_to_paste / timed;
}

}  // namespace

BENCHMARK(BM_ReleaseToPastePocketsphinx)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
