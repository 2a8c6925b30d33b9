// One call's round trip over the test bridge of the real wim_dax binary, started headless: the
// invoke sent, routed like a window's call, and its result read back.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "support/build_paths.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"

namespace wim_dax::app {
namespace {

void BM_BridgeRoundTrip(benchmark::State& state) {
    test::TempHome home;
    test::TestBridgeApp app(WIM_DAX_BINARY, home, home.root() / "bridge.json");
    if (!app.ready() || !app.bridge().is_object()) {
        state.SkipWithError("the application offered no bridge");
        return;
    }
    test::BridgeClient client(app.port(), app.origin());
    client.send({{"type", "hello"}, {"token", app.bridge()["token"]}, {"label", "main"}});
    if (!client.receive().message) {
        state.SkipWithError("the bridge did not answer the hello");
        return;
    }
    int id = 0;
    for (auto _ : state) {
        client.send({{"type", "invoke"}, {"id", ++id}, {"cmd", "get_app_dir_path"}});
        const auto answer = client.receive();
        if (!answer.message || (*answer.message)["status"] != "ok") {
            state.SkipWithError("the call failed");
            break;
        }
    }
    (void)app.quit();
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace wim_dax::app
