// The token guard once its cache is filled, a guarded request answered on a kept-alive
// connection, and the largest body decoded.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <stdexcept>

#include "app/secrets/loopback_token.h"
#include "http_api/body_decoder.h"
#include "http_api/body_fields.h"
#include "http_api/http_api_server.h"
#include "http_api/token_guard.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/event_recorder.h"
#include "support/free_ports.h"

namespace wim_dax::http_api {
namespace {

struct FilledGuard {
    secrets::MemorySecretStore store;
    std::shared_ptr<app::LoopbackToken> token = std::make_shared<app::LoopbackToken>(store);
    RouteState state{token, {}};
    std::string value = token->get_or_create().value();
};

void BM_CheckTokenCached(benchmark::State& state) {
    FilledGuard guard;
    const httplib::Headers headers = {
        {"Host", "127.0.0.1:8978"}, {"Accept", "*/*"}, {std::string(kTokenHeader), guard.value}};
    const std::string body;
    const ApiRequest request{.method = "GET",
                             .path = "/v1/readiness",
                             .headers = headers,
                             .body = body,
                             .state = guard.state};
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_token(request));
    }
}
BENCHMARK(BM_CheckTokenCached);

void BM_GuardedRoundTripKeptAlive(benchmark::State& state) {
    FilledGuard guard;
    wim_dax::test::EventRecorder events;
    HttpApiServerSlot slot(events, guard.state);
    const auto port = wim_dax::test::free_loopback_ports(1).front();
    start_server(slot, port);
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl does
    const httplib::Headers headers = {{std::string(kTokenHeader), guard.value}};
    for (auto _ : state) {
        auto reply = client.Post("/v1/dictionary/corrections/toggle", headers,
                                 R"({"id":7,"active":false})", "application/json");
        if (!reply || reply->status != 503) {
            throw std::runtime_error("the guarded request was not answered");
        }
    }
    stop_server(slot);
}
BENCHMARK(BM_GuardedRoundTripKeptAlive)->Unit(benchmark::kMicrosecond);

// A toggle body of the whole 128 MiB the server accepts, most of it one ignored member.
void BM_DecodeLargestBody(benchmark::State& state) {
    const std::string head = R"({"id":7,"active":true,"padding":")";
    std::string body = head;
    body.append(134'217'728 - head.size() - 2, 'x');
    body += "\"}";
    for (auto _ : state) {
        std::int64_t id = 0;
        bool active = false;
        const history::JsonField fields[] = {
            {"id", true, history::into(id, read_json_i64)},
            {"active", true, history::into(active, history::read_json_bool)}};
        if (!decode_body("application/json", body, fields) || id != 7 || !active) {
            throw std::runtime_error("the body was not decoded");
        }
    }
}
BENCHMARK(BM_DecodeLargestBody)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::http_api
