// Making the engine's file from a small checkpoint in NVIDIA's layout: what each tensor becomes
// (the batch norm folded, the LSTM's biases summed, the encoder's matrices in f16 or 8-bit
// blocks), a cancelled making that leaves nothing, and the sentences a damaged file is refused
// with.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "checkpoint_writer.h"
#include "stt/engines/parakeet_tdt/make_model_file.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

namespace fs = std::filesystem;

using test::hub_tensors;
using test::kConv;
using test::kMatrix;
using test::matrix_values;

// Each test writes a small checkpoint and tokenizer into its own temporary folder, has
// make_model_file turn them into one model file there, and opens that file with ModelFile to check
// it. The making has to succeed before anything can be opened, so tests assert on each result
// before using it. The later tests cover the ways it can fail: a refused weight type, a cancelled
// making, and finished files whose bytes are then damaged.
class ParakeetModelFile : public ::testing::Test {
protected:
    // home_ is built before this body runs, so the folder exists. The temporary stream closes at
    // the end of its statement, so the tokenizer is on disk before make() reads it.
    ParakeetModelFile() {
        std::ofstream(home_.root() / "tokenizer.json") << test::kTokenizer;
        test::write_safetensors(home_.root() / "model.safetensors", hub_tensors());
    }

    std::expected<void, std::string> make(const std::atomic<bool>* cancel = nullptr,
                                          TensorType weights = TensorType::F16) {
        return make_model_file({.checkpoint_dir = home_.root(),
                                .output = output(),
                                .weights = weights,
                                .cancel = cancel});
    }
    fs::path output() const { return home_.root() / kModelFileName; }

    wim_dax::test::TempHome home_;
};

// Reads one tensor as f32; the name, type and count must all suit the file. A failed read is
// recorded without stopping the test, since ASSERT cannot be used in a function that returns a
// value.
std::vector<float> floats(ModelFile& file, const std::string& name, std::int64_t n) {
    std::vector<float> values(static_cast<std::size_t>(n));
    const auto read =
        file.read(name, TensorType::F32, n, std::as_writable_bytes(std::span(values)));
    EXPECT_TRUE(read) << read.error();
    return values;
}

TEST_F(ParakeetModelFile, FoldsTheBatchNormAndSumsTheLstmBiases) {
    const auto made = make();
    ASSERT_TRUE(made) << made.error();
    auto file = ModelFile::open(output());
    ASSERT_TRUE(file) << file.error();
    // The first literal is split because "a" is a hex digit: joined, "\x81a" would be read as one
    // escape.
    EXPECT_EQ(file->pieces(), (std::vector<std::string>{"\xe2\x96\x81"
                                                        "a",
                                                        "b", ""}));
    std::set<std::string> names;
    for (const auto& [name, tensor] : file->tensors()) {
        names.insert(name);
    }
    // Comparing the whole set also catches a leftover tensor, such as a batch norm's, that should
    // have been folded away.
    EXPECT_EQ(names,
              (std::set<std::string>{kConv + "depthwise_conv.weight", kConv + "depthwise_conv.bias",
                                     "decoder.lstm.bias_l0", kMatrix, "joint.head.bias"}));
    const auto filter = floats(*file, kConv + "depthwise_conv.weight", 4);
    const std::vector<float> folded{1, 2, 9, 12};
    // Folding scale * (x - mean) + shift into a convolution leaves shift - mean * scale as its
    // bias: -0.5 for the first channel, -2.5 for the second.
    const std::vector<float> shift{0.5f - 1, -1 - 0.5f * 3};
    for (std::size_t i = 0; i < folded.size(); ++i) {
        EXPECT_NEAR(filter[i], folded[i], 1e-5) << i;
    }
    const auto bias = floats(*file, kConv + "depthwise_conv.bias", 2);
    EXPECT_NEAR(bias[0], shift[0], 1e-5);
    EXPECT_NEAR(bias[1], shift[1], 1e-5);
    EXPECT_EQ(floats(*file, "decoder.lstm.bias_l0", 2), (std::vector<float>{11, 22}));
    EXPECT_EQ(floats(*file, "joint.head.bias", 1), (std::vector<float>{7}));

    std::uint16_t half = 0;
    const auto wrong_type = file->read("joint.head.bias", TensorType::F16, 1,
                                       std::as_writable_bytes(std::span(&half, 1)));
    ASSERT_FALSE(wrong_type);
    EXPECT_NE(wrong_type.error().find("download the model again"), std::string::npos)
        << wrong_type.error();
}

TEST_F(ParakeetModelFile, HoldsTheEncoderMatricesInTheWeightTypeAskedFor) {
    struct Case {
        TensorType weights;
        float tolerance;  // a block's step, its largest magnitude over 127, for 8-bit blocks
    };
    const std::vector<float> expected = matrix_values();
    // Both passes write to the same path, so the second also checks that a making replaces an
    // existing file. A tolerance of 0 demands that f16 give back each value exactly.
    for (const Case c : {Case{TensorType::F16, 0.0f}, Case{TensorType::Q8_0, 6.0f / 127}}) {
        SCOPED_TRACE(cpu_math::type_info(c.weights).name);
        const auto made = make(nullptr, c.weights);
        ASSERT_TRUE(made) << made.error();
        auto file = ModelFile::open(output());
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->tensors().at(kMatrix).type, c.weights);
        // The bias stays in f32 whichever type the matrices take.
        EXPECT_EQ(file->tensors().at("joint.head.bias").type, TensorType::F32);
        std::vector<std::byte> stored(cpu_math::storage_bytes(c.weights, 64));
        ASSERT_TRUE(file->read(kMatrix, c.weights, 64, stored));
        std::vector<float> values(64);
        cpu_math::dequantize(c.weights, stored.data(), values.data(), 64);
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], expected[i], c.tolerance) << i;
        }
    }
}

TEST_F(ParakeetModelFile, OtherWeightTypesAreRefusedWithASentence) {
    const auto made = make(nullptr, TensorType::Q4_0);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("q4_0"), std::string::npos) << made.error();
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(ParakeetModelFile, ACancelledMakingLeavesNoFile) {
    const std::atomic<bool> cancel{true};
    const auto made = make(&cancel);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), cpu_math::kConversionCancelled);
    EXPECT_FALSE(fs::exists(output()));
    // += extends the file name itself, where /= would add a folder level.
    auto partial = output();
    partial += ".converting";
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(ParakeetModelFile, ADamagedFileIsRefusedWithASentence) {
    ASSERT_TRUE(make());
    // The stream closes when the lambda returns, before the cases write over the file.
    const auto bytes = [&] {
        std::ifstream in(output(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    auto other_magic = bytes;
    other_magic[0] = 'X';
    auto other_version = bytes;
    // Byte 0 belongs to the magic, while 9 in byte 4 is enough to make the version read as 9.
    other_version[4] = 9;
    // Each case leaves everything before its damage intact, so the expected sentence names the
    // first check that fails. Losing the last 2 bytes is already noticed on opening, before any
    // tensor is read.
    const Case cases[] = {
        {"another kind of file", other_magic, "is not a Parakeet model file"},
        {"another version", other_version, "is of version 9"},
        {"cut in its last tensor", bytes.substr(0, bytes.size() - 2), "runs past its end"},
        {"cut in its tokenizer", bytes.substr(0, 16), "tokenizer is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(output(), std::ios::binary | std::ios::trunc) << c.bytes;
        const auto file = ModelFile::open(output());
        ASSERT_FALSE(file);
        EXPECT_NE(file.error().find(c.says), std::string::npos) << file.error();
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
