// The router's own cost per call: name lookup, the job handed to the delivering thread, the
// decoding of the arguments and the one answer, with a body that does nothing. Calls are sent
// in batches, so the figure is the cost of a call, not the wake-up of a sleeping thread; the
// round trip of one call and a task command's answer are measured apart.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "command_frame/router/command_router.h"
#include "command_frame/settings_frame/command_arguments.h"
#include "platform/tasks/task_runtime.h"

namespace {

using namespace wim_dax;
using command_frame::router::CommandRouter;
using command_frame::router::ReplyHandle;
using platform::CommandCall;
using platform::CommandResult;
namespace frame = command_frame::settings_frame;

struct Bench {
    Bench() {
        // A delivering-thread row and a task row, each decoding three arguments.
        for (const char* name : {"change_sound_theme_setting", "get_model_info"}) {
            (void)dispatcher.add(name, [name](const CommandCall& call) -> CommandResult {
                auto text = frame::decode_argument<std::string>(name, call.arguments, "text");
                auto on = frame::decode_argument<bool>(name, call.arguments, "enabled");
                auto scale = frame::decode_argument<float>(name, call.arguments, "scale");
                if (!text || !on || !scale) {
                    return std::unexpected(std::string("bad arguments"));
                }
                return nullptr;
            });
        }
        (void)dispatcher.add("get_app_settings",
                             [](const CommandCall&) -> CommandResult { return nullptr; });
    }

    void call(const char* name, const nlohmann::json& arguments) {
        (void)router.invoke_handler({name, arguments, "main"},
                                    ReplyHandle(name, [this](const CommandResult&) {
                                        answered.fetch_add(1, std::memory_order_release);
                                    }));
    }
    void wait_for(long count) {
        while (answered.load(std::memory_order_acquire) < count) {
            std::this_thread::yield();
        }
    }

    platform::CommandDispatcher dispatcher{command_frame::router::command_names()};
    tasks::TaskRuntime runtime{{.workers = 2}};
    std::atomic<long> answered{0};
    CommandRouter router{{
        .handlers = std::shared_ptr<const platform::CommandDispatcher>(std::shared_ptr<void>(),
                                                                       &dispatcher),
        .spawn_task = [this](std::function<void()> task) { return runtime.spawn(std::move(task)); },
    }};
};

const nlohmann::json kThreeArguments = {{"text", "hello there"}, {"enabled", true}, {"scale", 1.1}};

void batched(benchmark::State& state, const char* name, const nlohmann::json& arguments) {
    Bench bench;
    constexpr long kBatch = 256;
    long sent = 0;
    for (auto _ : state) {
        for (long i = 0; i < kBatch; ++i) {
            bench.call(name, arguments);
        }
        sent += kBatch;
        bench.wait_for(sent);
    }
    // Seconds per call.
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RouterCallThreeArguments(benchmark::State& state) {
    batched(state, "change_sound_theme_setting", kThreeArguments);
}
BENCHMARK(BM_RouterCallThreeArguments)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RouterCallEmptyBody(benchmark::State& state) {
    batched(state, "get_app_settings", nlohmann::json());
}
BENCHMARK(BM_RouterCallEmptyBody)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One call at a time: the delivering thread is woken for each.
void BM_RouterRoundTrip(benchmark::State& state) {
    Bench bench;
    long sent = 0;
    for (auto _ : state) {
        bench.call("change_sound_theme_setting", kThreeArguments);
        bench.wait_for(++sent);
    }
}
BENCHMARK(BM_RouterRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From the dispatch of a task command to its answer, on the shared runtime.
void BM_TaskCommandAnswer(benchmark::State& state) {
    Bench bench;
    long sent = 0;
    for (auto _ : state) {
        bench.call("get_model_info", kThreeArguments);
        bench.wait_for(++sent);
    }
}
BENCHMARK(BM_TaskCommandAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
