// A 1 GiB model file from a loopback hub into the installed model folder, and one entry asked
// for through the command's own thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "commands/speech_analysis/speech_analysis_commands.h"
#include "commands/speech_analysis/speech_analysis_model_download.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/random_body.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace commands = wim_dax::commands::speech_analysis;

// Times a whole model download against a scripted hub on the loopback, then a single catalogue
// lookup through the command dispatcher. The download asks the hub for the list of files, their
// sizes and their bodies, and each round starts from an empty home, so the work is the same every
// time. Making and removing that home happens while the clock is paused.
constexpr std::size_t kModelBytes = 1024ull * 1024 * 1024;
constexpr std::string_view kRepo = "mlx-community/diar_sortformer_4spk-v1-fp16";

std::shared_ptr<const std::string> model_body() {
    // The static builds the gigabyte on the first call only; later calls and the hub share that
    // one buffer through the pointer.
    static const auto body = test::random_body(kModelBytes);
    return body;
}

void GigabyteModelFromTheHub(benchmark::State& state) {
    test::FakeHttpServer hub;
    const std::string files = "/" + std::string(kRepo) + "/resolve/main/";
    // The listing names two files, and each needs its own HEAD and GET answers below under the
    // same name.
    hub.on("GET", "/api/models/" + std::string(kRepo),
           test::ScriptedResponse{.body = R"({"siblings":[{"rfilename":"config.json"},)"
                                          R"({"rfilename":"model.safetensors"}]})"});
    // The size must agree with the body served for this file: "{}" is 2 bytes.
    hub.on("HEAD", files + "config.json",
           test::ScriptedResponse{.headers = {{"x-linked-size", "2"}}});
    hub.on("GET", files + "config.json", test::ScriptedResponse{.body = "{}"});
    // The size header sits on the redirect answer itself, which names no target, while the body
    // comes from the GET on the same path.
    hub.on("HEAD", files + "model.safetensors",
           test::ScriptedResponse{.status = 302,
                                  .headers = {{"x-linked-size", std::to_string(kModelBytes)}}});
    hub.on("GET", files + "model.safetensors",
           test::ScriptedResponse{.content_type = "application/octet-stream",
                                  .shared_body = model_body()});
    const auto stt = models::default_stt_model_services(nullptr);
    const commands::SpeechAnalysisRuntimeInstallers installers{
        .gemma_audio = {}, .speech_analysis = {}, .mlx_audio = {}};
    for (auto _ : state) {
        state.PauseTiming();
        // A new home for each round means that the model is not yet installed when the clock
        // starts. The hub's address is set on the home, so it has to be set again each time.
        auto home = std::make_unique<test::TempHome>();
        home->set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        test::EventRecorder events;
        commands::SpeechAnalysisDownloads downloads;
        state.ResumeTiming();
        auto installed = commands::run_speech_analysis_model_download({.events = &events,
                                                                       .stt_models = *stt,
                                                                       .downloads = downloads,
                                                                       .installers = installers},
                                                                      "mlx-sortformer-4spk-v1");
        state.PauseTiming();
        // A call can return a value and still not have installed the model, so both are tested.
        // The value is read only after the check that there is one.
        if (!installed || (*installed)["installed"] != true) {
            state.SkipWithError(installed ? "not installed" : installed.error().c_str());
        }
        home.reset();  // removing the gigabyte is not part of the download
        state.ResumeTiming();
    }
    // Only the big file is counted, not the 2 bytes of config. Three rounds make 3,221,225,472
    // bytes, more than 32 bits hold.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kModelBytes));
}
// Wall time is used because a transfer is largely waiting and work on the hub's side, which the
// CPU time of this thread would leave out.
BENCHMARK(GigabyteModelFromTheHub)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void ModelEntryThroughItsCommandThread(benchmark::State& state) {
    test::TempHome home;
    platform::CommandDispatcher dispatcher;
    // The entry needs neither the history nor the model services.
    (void)commands::register_speech_analysis_commands(
        dispatcher, std::make_shared<const commands::SpeechAnalysisCommandServices>());
    const nlohmann::json arguments = {{"modelId", "pyannote-3-1"}};
    for (auto _ : state) {
        auto entry = dispatcher.invoke("get_speech_analysis_model", "main", arguments);
        benchmark::DoNotOptimize(entry);
    }
}
// The entry is asked for on the command's own thread, so wall time is what includes the hand-over
// and the wait.
BENCHMARK(ModelEntryThroughItsCommandThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace wim_dax::speech_analysis
