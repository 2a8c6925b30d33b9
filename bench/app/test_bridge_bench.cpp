// One call's round trip over the test bridge of the real wim_dax binary, started headless: the
// invoke sent, routed like a window's call, and its result read back.
#include <benchmark/benchmark.h>

#include <csignal>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

void BM_BridgeRoundTrip(benchmark::State& state) {
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    home.set_env("WIM_DAX_LOG", "warn");
    const auto file = home.root() / "bridge.json";
    home.set_env("WIM_DAX_TEST_BRIDGE", file.string());
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    const auto bridge = nlohmann::json::parse(test::read_file(file), nullptr, false);
    if (!bridge.is_object()) {
        state.SkipWithError("the bridge file was not written");
        return;
    }
    const std::string origin = bridge["origin"];
    test::BridgeClient client(static_cast<std::uint16_t>(std::stoi(origin.substr(17))), origin);
    client.send({{"type", "hello"}, {"token", bridge["token"]}, {"label", "main"}});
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
    app.send_signal(SIGTERM);
    (void)app.wait(20s);
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace wim_dax::app
