/*
 * Checks the ONNX session wrapper on a tiny model that doubles its input and counts its elements.
 * Sessions are created from a file, given named inputs and read back by output name and element
 * type, with failures arriving as inference errors rather than exceptions. The last test counts
 * the threads of the process to see how many a session starts when its creator is confined to two
 * processors.
 */
#include "stt/engines/onnx_session.h"

#include <sched.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines {
namespace {

// y = 2 x for float x [1, T]; n = the element count of x as int64.
test::OnnxGraph doubling_model() {
    // The output n is declared with an empty shape, a scalar, and has another element type than y,
    // which lets the tests cover both a tensor without dimensions and a type mismatch.
    test::OnnxGraph graph;
    graph.input("x", "float", {1, "T"})
        .output("y", "float", {1, "T"})
        .output("n", "int64", nlohmann::json::array())
        .constant("two", "float", {1}, {2.0})
        .op("Mul", {"x", "two"}, {"y"})
        .op("Size", {"x"}, {"n"});
    return graph;
}

TEST(OnnxSession, RunsNamedInputsAndReadsOutputsByName) {
    auto session = create_session(doubling_model().file());
    ASSERT_TRUE(session) << session.error().message();
    const std::array<float, 3> x{1.0f, -2.0f, 0.5f};
    SessionInputs inputs;
    inputs.add("x", {1, 3}, std::span<const float>(x));
    const auto outputs = session->run(inputs);
    ASSERT_TRUE(outputs) << outputs.error().message();

    const auto y = outputs->tensor<float>("y");
    ASSERT_TRUE(y);
    EXPECT_EQ(y->shape, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(std::vector<float>(y->values.begin(), y->values.end()),
              (std::vector<float>{2.0f, -4.0f, 1.0f}));
    // A scalar has no dimensions but still holds one value, so index 0 is valid.
    EXPECT_EQ(outputs->tensor<std::int64_t>("n")->values[0], 3);
    EXPECT_EQ(outputs->tensor<float>("logits").error().message(),
              "inference error: Missing output: logits");
    EXPECT_EQ(outputs->tensor<float>("n").error().message(),
              "inference error: output 'n' holds int64 values, not float");
}

TEST(OnnxSession, LogsEveryDeclaredInputAndOutput) {
    // The capture has to exist before the session, because the lines are logged while it is
    // created. A named dimension is shown by its name and a scalar as empty brackets.
    test::LogCapture logs;
    ASSERT_TRUE(create_session(doubling_model().file()));
    EXPECT_EQ(logs.count(log::Level::Info, "Model input: name=x, type=tensor(float) [1, T]"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Model output: name=y, type=tensor(float) [1, T]"), 1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Model output: name=n, type=tensor(int64) []"), 1u);
}

TEST(OnnxSession, FailuresBecomeInferenceErrors) {
    test::TempHome home;
    const auto missing = home.root() / "model.onnx";
    auto absent = create_session(missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().message(),
              "inference error: File at `" + missing.string() + "` does not exist");

    // This file exists, so the failure comes from its content. Only the kind of error is compared,
    // not the wording.
    test::write_file(home.root() / "garbage.onnx", "this is not a model");
    auto garbage = create_session(home.root() / "garbage.onnx");
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind(), EngineErrorKind::Inference);

    auto session = create_session(doubling_model().file(), 1);
    ASSERT_TRUE(session);
    const std::array<float, 3> x{1.0f, 2.0f, 3.0f};
    SessionInputs misshapen;
    // The shape [1, 4] asks for 4 values and only 3 are given. The mismatch is reported by run,
    // with the name of the input.
    misshapen.add("x", {1, 4}, std::span<const float>(x));
    EXPECT_EQ(session->run(misshapen).error().message(),
              "inference error: cannot give the 3 values of input 'x' the shape [1, 4]");
    SessionInputs wrong_name;
    wrong_name.add("audio", {1, 3}, std::span<const float>(x));
    const auto run = session->run(wrong_name);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind(), EngineErrorKind::Inference);
}

std::size_t thread_count() {
    // Linux lists one entry per thread of the process here, so the count covers threads started by
    // libraries too.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// A session made by a thread kept to two processors starts pools of about two threads, not one
// per core of the machine: the pools' threads inherit the two processors and would spin there.
TEST(OnnxSession, APoolHasAThreadPerProcessorTheProcessMayUse) {
    if (std::thread::hardware_concurrency() <= 4)
        GTEST_SKIP() << "the machine has too few cores to tell its count from two";
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::size_t made = 0;
    // The restriction applies to the calling thread and the threads it starts, so a separate
    // thread keeps the test runner's own processors unchanged.
    std::jthread kept([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            // Choosing from the mask read earlier keeps to processors that the process was already
            // allowed to use.
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        const std::size_t threads_before = thread_count();
        auto session = create_session(doubling_model().file());
        ASSERT_TRUE(session) << session.error().message();
        // Counted while the session is still alive, because its pools belong to it. The confined
        // thread is in both counts and cancels out.
        made = thread_count() - threads_before;
    });
    // The join must come before made is read, as the other thread writes it.
    kept.join();
    // Two pools, each of the allowed count less the thread that calls it.
    EXPECT_LE(made, 4u) << "threads started by one session";
}

}  // namespace
}  // namespace wim_dax::stt::engines
