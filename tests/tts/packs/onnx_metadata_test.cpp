// Metadata added to an ONNX model by appending to the file is what ONNX Runtime reads from it,
// keys the model has keep their value, and a file that is no model is refused.
#include "tts/packs/onnx_metadata.h"

#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "support/onnx_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// The graph computes y = x * 2 on floats, so it is small but loads in a real session. It already
// carries sample_rate 16000, the key the first test tries to add again with another value.
const nlohmann::json kModel = {
    {"inputs", {{{"name", "x"}, {"type", "float"}, {"shape", {1, "T"}}}}},
    {"outputs", {{{"name", "y"}, {"type", "float"}, {"shape", {1, "T"}}}}},
    {"initializers", {{{"name", "k"}, {"type", "float"}, {"dims", {1}}, {"values", {2.0}}}}},
    {"nodes", {{{"op", "Mul"}, {"inputs", {"x", "k"}}, {"outputs", {"y"}}}}},
    {"metadata", {{"sample_rate", "16000"}}},
};

std::string runtime_value(const fs::path& model, const char* key) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "onnx-metadata-test");
    Ort::Session session(env, model.c_str(), Ort::SessionOptions());
    Ort::AllocatorWithDefaultOptions allocator;
    auto value = session.GetModelMetadata().LookupCustomMetadataMapAllocated(key, allocator);
    return value ? std::string(value.get()) : std::string("<none>");
}

class OnnxModelMetadata : public ::testing::Test {
protected:
    // Each test works on its own copy because the tests change the file in place. The member
    // initializers have run by the time this body does, so the target path is ready.
    OnnxModelMetadata() { fs::copy_file(test::onnx_model(kModel), model); }

    // Must stay declared above the model path, whose initializer calls home.root().
    test::TempHome home;
    fs::path model = home.root() / "voice.onnx";
};

TEST_F(OnnxModelMetadata, AddedEntriesAreWhatOnnxRuntimeReads) {
    ASSERT_TRUE(add_onnx_metadata(
        model,
        {{"model_type", "vits"}, {"sample_rate", "22050"}, {"voice", "en-us"}, {"language", ""}}));
    EXPECT_EQ(runtime_value(model, "model_type"), "vits");
    EXPECT_EQ(runtime_value(model, "voice"), "en-us");
    EXPECT_EQ(runtime_value(model, "language"), "");
    EXPECT_EQ(runtime_value(model, "sample_rate"), "16000") << "the model's own value stays";
    const auto read = read_onnx_metadata(model);
    ASSERT_TRUE(read) << read.error();
    // Comparing the whole map also catches a key that nobody asked for.
    EXPECT_EQ(*read, (std::map<std::string, std::string>{{"language", ""},
                                                         {"model_type", "vits"},
                                                         {"sample_rate", "16000"},
                                                         {"voice", "en-us"}}));
}

TEST_F(OnnxModelMetadata, AddingTheSameEntriesAgainChangesNothing) {
    const OnnxMetadata entries{{"model_type", "vits"}, {"comment", "piper"}};
    ASSERT_TRUE(add_onnx_metadata(model, entries));
    // Adding works by appending, so a second call that wrote the entries again would make the file
    // longer even if the values read the same.
    const auto once = test::read_file(model);
    ASSERT_TRUE(add_onnx_metadata(model, entries));
    EXPECT_EQ(test::read_file(model), once);
}

TEST_F(OnnxModelMetadata, AFileThatIsNoModelIsRefused) {
    // ONNX files are protobuf messages, and each case breaks that encoding differently. Twelve
    // 0xff bytes all say that more follows, while a varint has at most ten. 0x3a announces a
    // length-delimited field and 0x40 gives it 64 bytes, but two are left. 0x0b is 1 * 8 + 3,
    // field 1 with the group wire type. The explicit lengths keep the zero byte in the last
    // string.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a varint that never ends", std::string(12, '\xff')},
        {"a length past the end", std::string("\x3a\x40zz", 4)},
        {"a group field", std::string("\x0b\x00", 2)},
    };
    for (const auto& c : cases) {
        test::write_file(model, c.bytes);
        EXPECT_EQ(add_onnx_metadata(model, {{"model_type", "vits"}}).error(),
                  "The voice model voice.onnx is not a readable ONNX file.")
            << c.name;
        // Refusing must leave the file byte for byte as it was.
        EXPECT_EQ(test::read_file(model), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::tts
