// Making the engine's model file from a checkpoint laid out as OpenAI publishes it on the hub: a
// small checkpoint of the same names becomes a file the reader takes, in f16 and in block types;
// a broken one is refused with a sentence and leaves nothing behind. The mel filters are
// whisper.cpp's own, and the block writers give values back within a step.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/text/utf8.h"
#include "stt/engines/cpu_math/mel_filters.h"
#include "stt/engines/cpu_math/quantize.h"
#include "stt/engines/whisper_ggml/hub_checkpoint.h"
#include "stt/engines/whisper_ggml/model_file.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::dequantize;
using cpu_math::float_to_half;
using cpu_math::half_to_float;
using cpu_math::quantize_row;
using cpu_math::storage_bytes;
using cpu_math::TensorType;
using cpu_math::type_info;
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Writes a tiny one-layer Whisper checkpoint to a temporary directory, converts it and reads the
// result back, or damages one file first and checks the sentence that refuses it. The constants
// here feed both the config and the tensor shapes, which must agree. The fixture's SetUp writes
// the three checkpoint files and convert runs the conversion on them; tests that loop over damage
// call SetUp again for each case, since the damage stays on disk. The last two tests leave the
// checkpoint aside and check the mel filters and the block quantisers directly. A width of 32
// makes a row of that length exactly one block of the quantised types.
constexpr int kState = 32;
// The smallest vocab_size the converter takes, as the vocab_size case of the range test shows. It
// makes the token embedding, 51864 * 32 values, by far the largest tensor of the file.
constexpr int kVocab = 51864;
constexpr int kAudioCtx = 8;
constexpr int kTextCtx = 16;

struct HubTensor {
    std::string name;
    std::vector<int64_t> shape;
};

// The parameters of a one-layer Whisper under the hub's own names.
std::vector<HubTensor> hub_tensors() {
    const int64_t n = kState;
    // Shapes run outermost dimension first, the reverse of ne in the engine's file. The order of
    // the list matters too: write_safetensors lays the values out in it,
    // KeepsTheValuesInTheirPlaces counts through it, and the wrong-shape case takes conv1.weight
    // to be element 0.
    std::vector<HubTensor> list{
        {"model.encoder.conv1.weight", {n, 80, 3}},
        {"model.encoder.conv1.bias", {n}},
        {"model.encoder.conv2.weight", {n, n, 3}},
        {"model.encoder.conv2.bias", {n}},
        {"model.encoder.embed_positions.weight", {kAudioCtx, n}},
        {"model.encoder.layer_norm.weight", {n}},
        {"model.encoder.layer_norm.bias", {n}},
        {"model.decoder.embed_tokens.weight", {kVocab, n}},
        {"model.decoder.embed_positions.weight", {kTextCtx, n}},
        {"model.decoder.layer_norm.weight", {n}},
        {"model.decoder.layer_norm.bias", {n}},
    };
    const auto attention = [&](const std::string& prefix) {
        for (const char* part : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
            list.push_back({fmt::format("{}.{}.weight", prefix, part), {n, n}});
            // Whisper's key projection has no bias, so an attention block lists four weights but
            // three biases.
            if (std::string_view(part) != "k_proj") {
                list.push_back({fmt::format("{}.{}.bias", prefix, part), {n}});
            }
        }
        list.push_back({prefix + "_layer_norm.weight", {n}});
        list.push_back({prefix + "_layer_norm.bias", {n}});
    };
    for (const std::string side : {"encoder", "decoder"}) {
        const auto layer = fmt::format("model.{}.layers.0.", side);
        attention(layer + "self_attn");
        // Only the decoder attends to the encoder's output; this set becomes cross_attn in the
        // converted names.
        if (side == "decoder") {
            attention(layer + "encoder_attn");
        }
        // fc1 widens n to 4n and fc2 narrows it back, so the rows of fc2 are 128 values long, not
        // 32.
        list.push_back({layer + "fc1.weight", {4 * n, n}});
        list.push_back({layer + "fc1.bias", {4 * n}});
        list.push_back({layer + "fc2.weight", {n, 4 * n}});
        list.push_back({layer + "fc2.bias", {n}});
        list.push_back({layer + "final_layer_norm.weight", {n}});
        list.push_back({layer + "final_layer_norm.bias", {n}});
    }
    return list;
}

float value_at(std::size_t i) {
    // One wave over the index across the whole data section, within 0.25 of zero, so what a tensor
    // must hold follows from its position alone. Indices here stay below 2^24, so the cast to
    // float is exact.
    return 0.25f * std::sin(0.37f * static_cast<float>(i));
}

void write_text(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call opens it; an existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A safetensors file of f32 tensors whose values follow value_at.
void write_safetensors(const fs::path& path, const std::vector<HubTensor>& tensors,
                       const std::string& dtype = "F32") {
    // This JSON type sorts its keys, so the header lists the tensors in another order than the
    // data, and a reader has to go by data_offsets.
    Json header = Json::object();
    std::uint64_t offset = 0;
    for (const auto& tensor : tensors) {
        std::uint64_t count = 1;
        for (const auto dim : tensor.shape) {
            count *= static_cast<std::uint64_t>(dim);
        }
        // Offsets count from the first byte after the header: conv1.weight with 32 * 80 * 3 = 7680
        // values gets 0 to 30720, and its bias 30720 to 30848.
        header[tensor.name] = {{"dtype", dtype},
                               {"shape", tensor.shape},
                               {"data_offsets", {offset, offset + 4 * count}}};
        // Four bytes a value also fits I32, so a test that changes only dtype still gets correct
        // sizes and ranges.
        offset += 4 * count;
    }
    const std::string text = header.dump();
    std::ofstream out(path, std::ios::binary);
    const std::uint64_t size = text.size();
    // The format opens with the header's length as 8 little-endian bytes. The number is written as
    // it lies in memory, which relies on a little-endian machine.
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out << text;
    for (std::uint64_t i = 0; i < offset / 4; ++i) {
        const float v = value_at(i);
        out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
}

Json small_config() {
    // Has to describe the shapes of hub_tensors, because the converter holds the tensors against
    // it; the 2 heads must divide the width of 32.
    return {{"vocab_size", kVocab},
            {"max_source_positions", kAudioCtx},
            {"d_model", kState},
            {"encoder_attention_heads", 2},
            {"encoder_layers", 1},
            {"max_target_positions", kTextCtx},
            {"decoder_attention_heads", 2},
            {"decoder_layers", 1},
            {"num_mel_bins", 80}};
}

// "Ġ" is GPT-2's way of writing a space, "Ċ" a line feed; the rest stand for themselves.
Json small_vocab() {
    // Ids have to run from 0 without gaps. Four tokens against a vocab_size of 51864 are accepted:
    // fewer is allowed, more is refused.
    return {{"!", 0}, {"Ġthe", 1}, {"Ċ", 2}, {"<|endoftext|>", 3}};
}

class HubCheckpoint : public ::testing::Test {
protected:
    // Rewrites the three files whole, so calling it again inside a test undoes the deletion,
    // truncation or edit of the case before.
    void SetUp() override {
        fs::create_directories(checkpoint());
        write_text(checkpoint() / "config.json", small_config().dump());
        write_text(checkpoint() / "vocab.json", small_vocab().dump());
        write_safetensors(checkpoint() / "model.safetensors", hub_tensors());
    }

    fs::path checkpoint() const { return home_.root() / "openai-whisper-small-test"; }
    fs::path output() const { return home_.root() / "models" / "ggml-test.bin"; }
    // An unfinished conversion would show under this name, so tests look for it as well as for
    // output().
    fs::path partial() const { return home_.root() / "models" / "ggml-test.bin.converting"; }

    std::expected<void, std::string> convert(TensorType weights,
                                             const std::atomic<bool>* cancel = nullptr) {
        // SetUp makes only the checkpoint's directory, not the one output() sits in.
        fs::create_directories(output().parent_path());
        return convert_hub_checkpoint(
            {.checkpoint_dir = checkpoint(),
             .output = output(),
             .weights = weights,
             .progress = [this](std::uint64_t written,
                                std::uint64_t total) { progress_.emplace_back(written, total); },
             .cancel = cancel});
    }

    test::TempHome home_;
    // Pairs of written and total in the order reported, gathered over successive conversions until
    // a test clears them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

TEST_F(HubCheckpoint, BecomesAFileTheEngineReadsWithEveryTensorInWhisperCppsType) {
    const struct {
        TensorType weights;
        int32_t ftype;
    } cases[] = {{TensorType::F16, 1}, {TensorType::Q8_0, 2007}, {TensorType::Q4_1, 2003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(type_info(c.weights).name);
        // Progress and output are left over from the type before; without clearing them the checks
        // below could pass on old results.
        progress_.clear();
        fs::remove(output());
        ASSERT_TRUE(convert(c.weights)) << convert(c.weights).error();
        const auto file = read_model_file(output());
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->hparams.n_vocab, kVocab);
        EXPECT_EQ(file->hparams.n_audio_ctx, kAudioCtx);
        EXPECT_EQ(file->hparams.n_text_layer, 1);
        EXPECT_EQ(file->hparams.ftype, c.ftype);
        EXPECT_EQ(file->words, (std::vector<std::string>{"!", " the", "\n", "<|endoftext|>"}));
        // The checkpoint carries no filters, so the converter has to supply them itself.
        EXPECT_EQ(file->mel_filters, cpu_math::slaney_mel_filters(80, kFftBins));
        const auto& tensors = file->tensors;
        // The requested type goes to the large matrices only. In the Q8_0 case the query matrix
        // and the token embedding are Q8_0, while the convolution weight stays f16 and the bias
        // and the positions f32.
        EXPECT_EQ(tensors.at("decoder.blocks.0.cross_attn.query.weight").type, c.weights);
        EXPECT_EQ(tensors.at("decoder.token_embedding.weight").type, c.weights);
        EXPECT_EQ(tensors.at("encoder.conv2.weight").type, TensorType::F16);
        EXPECT_EQ(tensors.at("encoder.conv1.bias").type, TensorType::F32);
        EXPECT_EQ(tensors.at("decoder.positional_embedding").type, TensorType::F32);
        // The hub's shape {128, 32} is reversed here: ne[0] is the row length, 32, and ne[1] the
        // number of rows, 128.
        EXPECT_EQ(tensors.at("encoder.blocks.0.mlp.0.weight").ne[1], 4 * kState);
        ASSERT_FALSE(progress_.empty());
        EXPECT_EQ(progress_.back().first, progress_.back().second);
        EXPECT_FALSE(fs::exists(partial()));
    }
}

// Every value stays where the engine reads it: a row of the encoder's second MLP matrix holds the
// hub's values of that row, rounded to f16.
TEST_F(HubCheckpoint, KeepsTheValuesInTheirPlaces) {
    ASSERT_TRUE(convert(TensorType::F16));
    const auto file = read_model_file(output());
    ASSERT_TRUE(file) << file.error();
    std::size_t first = 0;  // the index of the tensor's first value in the safetensors file
    // Adds up the sizes of the tensors ahead of the wanted one, in the order write_safetensors
    // wrote them.
    for (const auto& tensor : hub_tensors()) {
        if (tensor.name == "model.encoder.layers.0.fc2.weight") {
            break;
        }
        std::size_t count = 1;
        for (const auto dim : tensor.shape) {
            count *= static_cast<std::size_t>(dim);
        }
        first += count;
    }
    const auto& view = file->tensors.at("encoder.blocks.0.mlp.2.weight");
    std::vector<float> row(static_cast<std::size_t>(view.row_length()));
    // Row 1 starts 128 values into the tensor, so a wrong row length or a transposed matrix shows
    // here, where the start of row 0 would look right.
    dequantize(view.type, view.row(1), row.data(), view.row_length());
    for (std::size_t j = 0; j < row.size(); ++j) {
        // Exact equality works because the expected value goes through the same rounding to f16.
        EXPECT_EQ(row[j], half_to_float(float_to_half(value_at(first + row.size() + j))));
    }
}

TEST_F(HubCheckpoint, ABrokenCheckpointIsRefusedAndLeavesNothing) {
    // damage edits or removes one file of an intact checkpoint; says is a piece of the expected
    // sentence, looked up with find so that the text around it, such as a path, may vary.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* says;
    } cases[] = {
        {"a tensor missing",
         [](const fs::path& dir) {
             auto tensors = hub_tensors();
             // Drops the bias from the encoder and the decoder alike. The sentence names the
             // encoder's, and by the engine's name, not the hub's.
             std::erase_if(tensors, [](const auto& t) { return t.name.ends_with("fc2.bias"); });
             write_safetensors(dir / "model.safetensors", tensors);
         },
         "has no tensor for encoder.blocks.0.mlp.2.bias."},
        {"a tensor of another shape",
         [](const fs::path& dir) {
             auto tensors = hub_tensors();
             // The header's offsets are computed from this shape, so the byte ranges stay valid
             // and only the shape is wrong: 32 * 80 * 1 against 32 * 80 * 3.
             tensors[0].shape = {kState, 80, 1};
             write_safetensors(dir / "model.safetensors", tensors);
         },
         "has the tensor model.encoder.conv1.weight in a shape this model does not have."},
        {"integer weights",
         [](const fs::path& dir) {
             write_safetensors(dir / "model.safetensors", hub_tensors(), "I32");
         },
         "holds I32 values, which this program does not read."},
        {"a weights file cut short",
         [](const fs::path& dir) {
             // The header lies at the front and survives the cut, so it still lists ranges that
             // now end past the file.
             fs::resize_file(dir / "model.safetensors",
                             fs::file_size(dir / "model.safetensors") / 2);
         },
         "has a byte range outside the file."},
        {"two tokens of one id",
         [](const fs::path& dir) {
             // Three tokens and no id above 2, so count and range look right; the doubled 0 shows
             // only in id 1 being left without a token.
             write_text(dir / "vocab.json", Json{{"a", 0}, {"b", 0}, {"c", 2}}.dump());
         },
         "is not a vocabulary: no token has the id 1."},
        {"an id past the end",
         [](const fs::path& dir) {
             write_text(dir / "vocab.json", Json{{"a", 0}, {"b", 1}, {"c", 3}}.dump());
         },
         "the token c has the id 3, past the 3 tokens it lists."},
        {"more tokens than the vocabulary",
         [](const fs::path& dir) {
             Json vocab = Json::object();
             // The bound is inclusive to make one token too many: ids 0 to 51864 are 51865 tokens
             // without a gap, so it is the count that gets refused.
             for (int id = 0; id <= kVocab; ++id) {
                 vocab[fmt::format("t{}", id)] = id;
             }
             write_text(dir / "vocab.json", vocab.dump());
         },
         "lists 51865 tokens, more than the vocab_size 51864 of its config.json."},
        {"no shape", [](const fs::path& dir) { fs::remove(dir / "config.json"); },
         "The checkpoint has no readable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.damage(checkpoint());
        const auto made = convert(TensorType::F16);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.says), std::string::npos) << made.error();
        EXPECT_FALSE(fs::exists(output()));
        EXPECT_FALSE(fs::exists(partial()));
    }
}

TEST_F(HubCheckpoint, ACancelledConversionLeavesNothing) {
    // The flag is up before the conversion starts, so the test needs no second thread and no
    // timing.
    const std::atomic<bool> cancel{true};
    const auto made = convert(TensorType::F16, &cancel);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), kConversionCancelled);
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_FALSE(fs::exists(partial()));
}

// Bytes of a checkpoint's files quoted in a sentence are escaped: the sentence stays valid text,
// and a NUL does not cut it short where it is printed.
TEST_F(HubCheckpoint, QuotesTheFilesBytesEscaped) {
    using namespace std::string_literals;
    // Byte C3 opens a two-byte UTF-8 sequence that a parenthesis cannot finish, so the first file
    // fails as JSON. The second is valid JSON: the raw string leaves the escape to the parser,
    // which turns it into a NUL inside the token.
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"invalid UTF-8 in the vocabulary", "vocab.json", "{\"\xC3(\": 0}",
         "last read: '\"\\xc3('"},
        {"a NUL in a token", "vocab.json", R"({"\u0000Ġa": 0})",
         "the token \\x00Ġa has a character outside GPT-2's alphabet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write_text(checkpoint() / c.file, c.bytes);
        const auto made = convert(TensorType::F16);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.says), std::string::npos) << made.error();
        EXPECT_TRUE(text::is_valid_utf8(made.error())) << made.error();
        EXPECT_EQ(made.error().find('\0'), std::string::npos) << made.error();
    }
}

// A shape beyond every Whisper model's is refused with a sentence naming the field before anything
// is allocated from it; 2147483647 encoder layers once ended the converter in std::bad_alloc, and
// 2^32 + 1 positions read as one.
class ConverterRanges : public HubCheckpoint {};

TEST_F(ConverterRanges, AShapeNoWhisperModelHasIsASentenceNamingTheField) {
    // value is a Json so that one table can hold a number too wide for 32 bits, a negative one and
    // a fraction. The case of 3 heads fails because 32 / 3 leaves 2.
    const struct {
        const char* field;
        Json value;
        const char* says;
    } cases[] = {
        {"encoder_layers", 2147483647,
         "gives encoder_layers as 2147483647, outside the 1 to 32 of Whisper's models."},
        {"d_model", 1 << 30, "gives d_model as 1073741824, outside the 1 to 1280"},
        {"max_source_positions", 4294967297LL, "gives max_source_positions as 4294967297,"},
        {"vocab_size", -1, "gives vocab_size as -1, outside the 51864 to 51866"},
        {"decoder_layers", 6.5, "does not give the model's decoder_layers as a whole number."},
        {"num_mel_bins", 100, "gives num_mel_bins as 100; Whisper's models have 80 or 128."},
        {"encoder_attention_heads", 3,
         "gives encoder_attention_heads as 3, which does not divide d_model 32."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        SetUp();
        auto config = small_config();
        // One field changes in an otherwise valid config, so the sentence has to be about that
        // field.
        config[c.field] = c.value;
        write_text(checkpoint() / "config.json", config.dump());
        const auto made = convert(TensorType::F16);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.says), std::string::npos) << made.error();
        EXPECT_TRUE(made.error().starts_with("The checkpoint file " +
                                             (checkpoint() / "config.json").string()))
            << made.error();
        EXPECT_FALSE(fs::exists(output()));
        EXPECT_FALSE(fs::exists(partial()));
    }
}

// whisper.cpp's test model carries the 80 filters of OpenAI's table as whisper.cpp stores them.
TEST(WhisperMelFilters, AreWhisperCppsOwnBitForBit) {
    std::ifstream in(fs::path(WIM_DAX_SOURCE_DIR) /
                         "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/whisper-src/"
                         "models/for-tests-ggml-tiny.bin",
                     std::ios::binary);
    // Skips the 4-byte magic and the eleven 32-bit header fields; the two dimensions of the filter
    // table follow at byte 48.
    in.seekg(4 + 11 * 4);
    int32_t size[2] = {};
    in.read(reinterpret_cast<char*>(size), sizeof size);
    // A missing fixture stops here too: the reads fail and size stays 0.
    ASSERT_EQ(size[0], 80);
    ASSERT_EQ(size[1], kFftBins);
    std::vector<float> theirs(80 * kFftBins);
    in.read(reinterpret_cast<char*>(theirs.data()),
            static_cast<std::streamsize>(theirs.size() * sizeof(float)));
    // A short read sets the stream's fail state, and the end of theirs would still be zeros.
    ASSERT_TRUE(in);
    EXPECT_EQ(cpu_math::slaney_mel_filters(80, kFftBins), theirs);
    // The fixture has only the 80 filters, so for 128 just the size is checked.
    EXPECT_EQ(cpu_math::slaney_mel_filters(128, kFftBins).size(), 128u * kFftBins);
}

// A fault in a block's layout (nibble order, the fifth bits, the scale's sign) moves values by
// many steps; rounding moves them by at most one.
TEST(WhisperQuantisers, GiveEveryValueBackWithinAStep) {
    std::vector<float> values(64);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The bump at 40 falls into the second block of 32 and gives it a lopsided range with
        // about twice the first block's peak, so a scale taken from the wrong block shows.
        values[i] = value_at(i * 7) + (i == 40 ? 0.5f : 0.0f);
    }
    const struct {
        TensorType type;
        // Steps the type fits into its range: 15 from minimum to maximum for Q4_1, but 8 from zero
        // to the largest magnitude for Q4_0.
        float levels;
    } cases[] = {{TensorType::Q4_0, 8},
                 {TensorType::Q4_1, 15},
                 {TensorType::Q5_0, 16},
                 {TensorType::Q5_1, 31},
                 {TensorType::Q8_0, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(type_info(c.type).name);
        std::vector<std::byte> stored(storage_bytes(c.type, 64));
        quantize_row(c.type, values.data(), 64, stored.data());
        std::vector<float> back(64);
        dequantize(c.type, stored.data(), back.data(), 64);
        for (int block = 0; block < 2; ++block) {
            const auto first = values.begin() + 32 * block;
            const auto [lo, hi] = std::minmax_element(first, first + 32);
            // A range from minimum to maximum can be twice the largest magnitude, hence the factor
            // of about 2. With a peak of 0.25 the tolerance is 0.25 / 15 * 2.01, about 0.034, for
            // Q4_1 and about 0.004 for Q8_0.
            const float step = std::max(std::fabs(*lo), std::fabs(*hi)) / c.levels * 2.01f;
            for (int j = 0; j < 32; ++j) {
                const auto i = static_cast<std::size_t>(32 * block + j);
                EXPECT_NEAR(back[i], values[i], step) << "value " << i;
            }
        }
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
