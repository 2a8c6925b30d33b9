// What the synthesize route adds around a render: the route over a render that answers at once
// (body, token, text, the queue place, the command thread, the channel and the answer), beside
// the bare render call.
#include <benchmark/benchmark.h>

#include <string>

#include "core/secrets/loopback_token.h"
#include "http_api/library_headers.h"
#include "http_api/route_state.h"
#include "http_api/routes/speak_routes.h"
#include "http_api/speech_synthesis.h"
#include "http_api/token_guard.h"
#include "platform/secrets/memory_secret_store.h"

namespace wim_dax::http_api {
namespace {

// Times the synthesize route against a speech backend that does no work, so what remains is the
// route's own cost. InstantSpeech gives fixed answers through the SpeechSynthesis interface. One
// benchmark calls it directly as the baseline, the other reaches it through synthesize_route with
// a request built by hand. The difference between the two figures is what the route adds.
class InstantSpeech final : public SpeechSynthesis {
public:
    std::expected<void, std::string> speak(tts::SpeakRequest, std::string_view) override {
        return {};
    }
    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        tts::TtsRenderRequest, std::shared_ptr<std::atomic<bool>>) override {
        // Only a path is returned; no file is written here, so no disk work enters either figure.
        return std::vector<std::filesystem::path>{"/data/tts-cache/one.wav"};
    }
    std::expected<std::vector<tts::VoiceInfo>, std::string> available_tts_voices() override {
        return std::vector<tts::VoiceInfo>{};
    }
};

void BM_BareRenderCall(benchmark::State& state) {
    InstantSpeech speech;
    for (auto _ : state) {
        // The request and the flag are made in every pass, so their cost is part of the baseline.
        benchmark::DoNotOptimize(speech.render_chunks({.text = "Render this sentence."},
                                                      std::make_shared<std::atomic<bool>>(false)));
    }
}
BENCHMARK(BM_BareRenderCall)->Unit(benchmark::kMicrosecond);

void BM_SynthesizeRouteAroundAnInstantRender(benchmark::State& state) {
    secrets::MemorySecretStore store;
    auto token = std::make_shared<core::LoopbackToken>(store);
    auto speech = std::make_shared<InstantSpeech>();
    // The speech backend is the only manager supplied; the settings stay empty.
    RouteState route_state(token, {}, {}, {.speech = speech});
    // The header carries the value from the same token object that the route state holds, so the
    // two match.
    const httplib::Headers headers = {{"Content-Type", "application/json"},
                                      {std::string(kTokenHeader), token->get_or_create().value()}};
    const LibraryHeaders seen(headers);
    // The spaces around the text give the route untrimmed input.
    const std::string body = R"({"text":"  Render this sentence.  ","locale":"en-GB"})";
    const ApiRequest request{.method = "POST",
                             .path = "/v1/tts/synthesize",
                             .headers = seen,
                             .body = body,
                             .state = route_state};
    for (auto _ : state) {
        // Called as a plain function, with no server or socket, so network time stays out of the
        // figure.
        const auto answer = synthesize_route(request);
        if (answer.status != 200) {
            // The answer's body becomes the reported error, which shows why the route refused.
            state.SkipWithError(answer.body.c_str());
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_SynthesizeRouteAroundAnInstantRender)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wim_dax::http_api
