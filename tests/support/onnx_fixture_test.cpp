/*
 * Checks the ONNX fixture maker from end to end: a one-node model has to load and compute in ONNX
 * Runtime, the same description has to give the same path, and a description with an unknown
 * operator has to throw. All three tests start from one shared graph description.
 */
#include "support/onnx_fixture.h"

#include <onnxruntime_cxx_api.h>

#include <array>
#include <stdexcept>

#include <gtest/gtest.h>

namespace wim_dax::test {
namespace {

// Computes y = x * 2.5. The JSON library reads a list of pairs that start with a string as an
// object, so the extra braces around the single input, output, initializer and node keep those as
// arrays of objects. The "T" dimension is symbolic, which lets a test choose the length.
const nlohmann::json kScaleModel = {
    {"inputs", {{{"name", "x"}, {"type", "float"}, {"shape", {1, "T"}}}}},
    {"outputs", {{{"name", "y"}, {"type", "float"}, {"shape", {1, "T"}}}}},
    {"initializers", {{{"name", "k"}, {"type", "float"}, {"dims", {1}}, {"values", {2.5}}}}},
    {"nodes", {{{"op", "Mul"}, {"inputs", {"x", "k"}}, {"outputs", {"y"}}}}},
    {"metadata", {{"vocab_size", "4"}, {"model_type", "fixture"}}},
};

TEST(OnnxFixture, ModelRunsInOnnxRuntimeWithItsNamesAndMetadata) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "onnx-fixture-test");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    Ort::Session session(env, onnx_model(kScaleModel).c_str(), options);

    Ort::AllocatorWithDefaultOptions allocator;
    EXPECT_EQ(std::string(session.GetInputNameAllocated(0, allocator).get()), "x");
    EXPECT_EQ(std::string(session.GetOutputNameAllocated(0, allocator).get()), "y");
    const auto metadata = session.GetModelMetadata();
    EXPECT_EQ(std::string(metadata.LookupCustomMetadataMapAllocated("vocab_size", allocator).get()),
              "4");

    std::array<float, 3> input{1.0f, -2.0f, 4.0f};
    const std::array<int64_t, 2> shape{1, 3};
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor refers to `input`'s memory without copying it, so the array has to stay alive
    // until Run returns.
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(),
                                                        shape.data(), shape.size());
    const char* input_names[] = {"x"};
    const char* output_names[] = {"y"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, input_names, &tensor, 1, output_names, 1);
    const float* y = outputs[0].GetTensorData<float>();
    EXPECT_FLOAT_EQ(y[0], 2.5f);
    EXPECT_FLOAT_EQ(y[1], -5.0f);
    EXPECT_FLOAT_EQ(y[2], 10.0f);
}

TEST(OnnxFixture, SameDescriptionGivesTheSameFile) {
    EXPECT_EQ(onnx_model(kScaleModel), onnx_model(kScaleModel));
}

TEST(OnnxFixture, InvalidDescriptionIsReported) {
    // A copy is changed, so the description the other tests share stays as it is.
    nlohmann::json broken = kScaleModel;
    broken["nodes"][0]["op"] = "NoSuchOperator";
    EXPECT_THROW(onnx_model(broken), std::runtime_error);
}

}  // namespace
}  // namespace wim_dax::test
