// Delivery on a private Xvfb through the X11 clipboard and XTest, with no paste delay:
// Control+V without its fixed 100 ms key pause, and typing 200 characters directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "actions/text_output/deliver_text.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/settings_copy.h"
#include "support/x11_session.h"

namespace {

using namespace wim_dax;
using actions::text_output::TextOutputServices;

// Runs `method` on a fresh X server; the fixed pauses are left out of the measured time.
void measure(benchmark::State& state, settings::PasteMethod method, const std::string& text) {
    auto server = test::XvfbServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    auto clipboard = clipboard::X11Clipboard::open();
    if (!clipboard) {
        state.SkipWithError(clipboard.error().c_str());
        return;
    }
    TextOutputServices services;
    services.clipboard = std::move(*clipboard);
    services.input = std::make_shared<input_synthesis::InputSynthesisState>(
        input_synthesis::xtest_input_synthesis_factory());
    services.sleep = [](std::chrono::milliseconds) {};
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::paste_method(settings) = method;
    settings::field::paste_delay_ms(settings) = 0;
    for (auto _ : state) {
        auto delivered = actions::text_output::deliver_text(text, services, settings, {});
        if (!delivered) {
            state.SkipWithError(delivered.error().c_str());
            return;
        }
    }
}

void BM_CtrlVBeyondKeyPause(benchmark::State& state) {
    measure(state, settings::PasteMethod::CtrlV, "A dictated sentence of ordinary length.");
}

void BM_DirectTyping200Characters(benchmark::State& state) {
    std::string text;
    while (text.size() < 200)
        text += "The quick brown fox jumps over the lazy dog. ";
    text.resize(200);
    measure(state, settings::PasteMethod::Direct, text);
}

}  // namespace

BENCHMARK(BM_CtrlVBeyondKeyPause)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTyping200Characters)->Iterations(100)->Unit(benchmark::kMillisecond);
