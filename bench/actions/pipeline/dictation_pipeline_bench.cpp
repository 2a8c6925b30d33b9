// Release to delivered text: one push-to-talk dictation of the recorded voice per iteration,
// through the real coordinator, action, pipeline and paste step, typed directly into the
// recording synthesis with no paste delay. The counters split each run into the model's wait,
// its inference and the rest, the pipeline's own overhead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "actions/pipeline/end_to_end_fixture.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using namespace wim_dax::actions::pipeline::test;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Timings {
    double model_wait_ms = 0;
    double inference_ms = 0;
};

// The manager's timings of the `index`-th transcription, as the pipeline logs them.
std::optional<Timings> logged_timings(const wim_dax::test::LogCapture& logs, std::size_t index) {
    std::size_t seen = 0;
    for (const auto& record : logs.records()) {
        const auto at = record.message.find("model_wait=");
        if (!record.message.starts_with("Transcription completed in ") || at == std::string::npos ||
            seen++ != index)
            continue;
        unsigned long long wait = 0;
        unsigned long long inference = 0;
        if (std::sscanf(record.message.c_str() + at, "model_wait=%llums, inference=%llums", &wait,
                        &inference) != 2)
            return std::nullopt;
        return Timings{static_cast<double>(wait), static_cast<double>(inference)};
    }
    return std::nullopt;
}

// One dictation; the time from the release to the typed text, none when nothing was typed.
std::optional<Milliseconds> dictate(EndToEndHarness& e, std::size_t index) {
    const auto released = e.push_to_talk(static_cast<int>(index) + 1);
    const auto typed = e.witness.wait_for("type ", index, 0ms);
    if (!released || !typed)
        return std::nullopt;
    return typed->at - *released;
}

void measure(benchmark::State& state, EndToEndHarness& e) {
    e.h.change([](wim_dax::settings::AppSettings& s) {
        wim_dax::settings::field::paste_method(s) = wim_dax::settings::PasteMethod::Direct;
        wim_dax::settings::field::paste_delay_ms(s) = 0;
    });
    wim_dax::test::LogCapture logs;
    // An untimed first run loads the model and says what it hears.
    if (!dictate(e, 0)) {
        state.SkipWithError("the first dictation typed nothing");
        return;
    }
    state.SetLabel(e.witness.wait_for("type ", 0, 0ms)->step);
    std::size_t runs = 1;
    double total = 0;
    double model_wait = 0;
    double inference = 0;
    for (auto _ : state) {
        const auto elapsed = dictate(e, runs);
        const auto timings = logged_timings(logs, runs);
        if (!elapsed || !timings) {
            state.SkipWithError("a dictation typed nothing");
            return;
        }
        ++runs;
        state.SetIterationTime(elapsed->count() / 1000.0);
        total += elapsed->count();
        model_wait += timings->model_wait_ms;
        inference += timings->inference_ms;
    }
    const double timed = static_cast<double>(runs - 1);
    state.counters["total_ms"] = total / timed;
    state.counters["model_wait_ms"] = model_wait / timed;
    state.counters["inference_ms"] = inference / timed;
    state.counters["overhead_ms"] = (total - model_wait - inference) / timed;
}

void BM_ReleaseToTextPocketsphinx(benchmark::State& state) {
    EndToEndHarness e;
    measure(state, e);
}

namespace fixtures = wim_dax::stt::engines::whisper_ggml::test;

// The writer's words, then " w<id>" for every other text token of the multilingual vocabulary:
// whatever text token the random weights pick reads as a word.
std::vector<std::string> every_text_token_a_word() {
    constexpr std::size_t kTextTokens = 50257;
    auto words = fixtures::default_words();
    for (std::size_t id = words.size(); id < kTextTokens; ++id)
        words.push_back(fmt::format(" w{}", id));
    return words;
}

void BM_ReleaseToTextTinyWhisper(benchmark::State& state) {
    EndToEndHarness e;
    // Random weights that pick four text tokens for this recording.
    e.use_whisper_model(
        fixtures::cached_model({}, {.seed = 30, .words = every_text_token_a_word()}));
    measure(state, e);
}

}  // namespace

BENCHMARK(BM_ReleaseToTextPocketsphinx)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseToTextTinyWhisper)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
