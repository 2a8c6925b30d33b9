// Reading ggml model files, and refusing broken ones with a clear sentence.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "stt/engines/cpu_math/safetensors_file.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_file.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::SafetensorsFile;
using cpu_math::TensorType;
namespace {

// Binary mode keeps bytes from being translated as line ends. A file that cannot be opened gives
// an empty vector rather than an error.
std::vector<char> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends, and the reader
// can open the file right after. An existing file is replaced.
void write_bytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place, in the byte order of the machine, without changing the length;
// at + 4 must not exceed the size.
void put_i32(std::vector<char>& bytes, std::size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Offsets of a fixture file written by the test writer.
constexpr std::size_t kHparams = 4;  // after the magic number
// Eleven 32-bit hyper-parameters follow the magic number, so the mel header begins at byte 48.
constexpr std::size_t kMelHeader = 4 + 11 * 4;
// The mel header is two 32-bit extents, followed by 80 rows of kFftBins floats. With 201 bins that
// is 48 + 8 + 64320 = 64376.
constexpr std::size_t kWordsHeader = kMelHeader + 8 + 80 * kFftBins * 4;

// The first tensor header follows the words: dimensions, name length, type, then the extents.
std::size_t first_tensor_header() {
    // Steps over the word count, then over a 4-byte length and the bytes of each word, with no
    // terminator: a word of 3 bytes takes 7. From the result, the type lies at +8 and the first
    // extent at +12.
    std::size_t at = kWordsHeader + 4;
    for (const auto& word : test::default_words()) {
        at += 4 + word.size();
    }
    return at;
}

// The path leads to a cached file that several tests read, so damage is done to a copy of its
// bytes and written elsewhere.
std::filesystem::path fixture() {
    return test::cached_model({}, {.weight_type = TensorType::Q5_0, .seed = 2});
}

TEST(WhisperModelFile, ReadsHyperParametersVocabularyAndTensorTypes) {
    const auto file = read_model_file(fixture());
    // An assertion rather than an expectation, as the lines below reach into the result and would
    // have nothing to read after a failure.
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->hparams.n_vocab, 51865);
    EXPECT_EQ(file->hparams.n_audio_ctx, 1500);
    EXPECT_EQ(file->hparams.n_text_state, 64);
    EXPECT_EQ(file->hparams.n_mels, 80);
    EXPECT_EQ(file->mel_filters.size(), 80u * kFftBins);
    EXPECT_EQ(file->words, test::default_words());
    // The fixture asks for Q5_0, but that holds for matrices such as this one: the convolution
    // weight is f16 and the positional embedding f32 in the same file. The reader has to take the
    // type from each tensor's header.
    EXPECT_EQ(file->tensors.at("decoder.blocks.1.mlp.0.weight").type, TensorType::Q5_0);
    EXPECT_EQ(file->tensors.at("encoder.conv1.weight").type, TensorType::F16);
    EXPECT_EQ(file->tensors.at("encoder.positional_embedding").type, TensorType::F32);
    EXPECT_EQ(file->tensors.at("decoder.token_embedding.weight").ne[1], 51865);
    // Every weight is kept once, in its stored type.
    EXPECT_LE(file->storage_bytes, file->file_bytes);
}

TEST(WhisperModelFile, SpecialTokensFollowTheVocabularySize) {
    struct Case {
        int32_t n_vocab;
        bool multilingual;
        Token eot, sot, translate, transcribe, no_speech, no_timestamps, timestamp_begin;
    };
    // From 51864 to 51865 the ids shift by one. From 51865 to 51866, eot and sot stay and the
    // added language moves translate and what follows: sot to translate is 100 ids with 99
    // languages and 101 with 100. Two ids lie between transcribe and no_speech in each row.
    const Case cases[] = {
        {51864, false, 50256, 50257, 50357, 50358, 50361, 50362, 50363},  // English-only
        {51865, true, 50257, 50258, 50358, 50359, 50362, 50363, 50364},   // 99 languages
        {51866, true, 50257, 50258, 50359, 50360, 50363, 50364, 50365},   // 100 languages
    };
    for (const auto& c : cases) {
        const Vocabulary vocabulary(c.n_vocab, test::default_words());
        const auto& s = vocabulary.special();
        EXPECT_EQ(vocabulary.is_multilingual(), c.multilingual) << c.n_vocab;
        // Gathered into vectors so that one failure prints the seven ids side by side.
        EXPECT_EQ(std::vector<Token>({s.eot, s.sot, s.translate, s.transcribe, s.no_speech,
                                      s.no_timestamps, s.timestamp_begin}),
                  std::vector<Token>({c.eot, c.sot, c.translate, c.transcribe, c.no_speech,
                                      c.no_timestamps, c.timestamp_begin}))
            << c.n_vocab;
        // The last timestamp is the last id of the vocabulary: 50364 + 1500 = 51864 for a size of
        // 51865.
        EXPECT_EQ(s.timestamp_begin + 1500, c.n_vocab - 1) << "30 s in 20 ms steps";
        // The text counts steps from timestamp_begin, not seconds; step 150 stands for 3 s.
        EXPECT_EQ(vocabulary.text(s.timestamp_begin + 150), "[_TT_150]");
        EXPECT_EQ(vocabulary.text(vocabulary.language_token(1)), "[_LANG_zh]");
    }
}

TEST(WhisperModelFile, TokenizesWordsWithTheLongestKnownTokens) {
    const Vocabulary vocabulary(51865, test::default_words());
    // Turns texts into ids by looking each one up, so the expected lists need no numbers. A text
    // has to be in the default words, since the result of find is used unchecked.
    const auto ids = [&](std::initializer_list<const char*> texts) {
        std::vector<Token> tokens;
        for (const char* text : texts) {
            tokens.push_back(*vocabulary.find(text));
        }
        return tokens;
    };
    // A leading space is part of a token, so this splits into two words and no separate spaces.
    EXPECT_EQ(vocabulary.tokenize(" hello world"), ids({" hello", " world"}));
    // The vocabulary here has no token for Wim, so it falls apart into letters, while the longer
    // tokens for Dax, the ending and test are taken whole.
    EXPECT_EQ(vocabulary.tokenize("Wim Dax's test"), ids({"W", "i", "m", " Dax", "'s", " test"}));
    // Two spaces become two tokens, and the apostrophe is joined with the t after it and not with
    // the n before.
    EXPECT_EQ(vocabulary.tokenize("don't  stop"),
              ids({"d", "o", "n", "'t", " ", " ", "s", "t", "o", "p"}));
    EXPECT_TRUE(vocabulary.tokenize("").empty());
}

// One way to spoil a good file: damage changes the bytes in memory, message is a part of the error
// expected for it. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct BrokenFile {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    const char* message;
};

class WhisperModelFileRefuses : public ::testing::TestWithParam<BrokenFile> {};

// The error must give the reason, name the file and end with a full stop, and Model::load has to
// refuse the file as well, so that a broken file cannot get in by the other door.
TEST_P(WhisperModelFileRefuses, ABrokenFileWithASentence) {
    wim_dax::test::TempHome home;
    auto bytes = read_bytes(fixture());
    GetParam().damage(bytes);
    const auto path = home.root() / "broken.bin";
    write_bytes(path, bytes);
    const auto file = read_model_file(path);
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().find(GetParam().message), std::string::npos) << file.error();
    EXPECT_NE(file.error().find(path.string()), std::string::npos) << file.error();
    EXPECT_EQ(file.error().back(), '.');
    EXPECT_FALSE(Model::load(path));
}

// Offsets from kHparams count 32-bit fields: +8 is the third, the audio width, and +12 its head
// count, where 5 does not divide 64. Cutting to 20 bytes leaves the magic number and four of the
// eleven fields. Most cases change a single field, so the reader gets through what comes before it
// and fails at that place.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperModelFileRefuses,
    ::testing::Values(
        BrokenFile{"empty", [](auto& b) { b.clear(); }, "ends early, inside its magic number"},
        BrokenFile{"wrong_magic", [](auto& b) { b[0] = 'x'; }, "not a ggml Whisper model"},
        BrokenFile{"truncated_hparams", [](auto& b) { b.resize(20); },
                   "inside its hyper-parameters"},
        BrokenFile{"zero_width", [](auto& b) { put_i32(b, kHparams + 8, 0); }, "n_audio_state = 0"},
        BrokenFile{"huge_vocabulary", [](auto& b) { put_i32(b, kHparams, 0x7fffffff); },
                   "n_vocab = 2147483647"},
        BrokenFile{"negative_layers", [](auto& b) { put_i32(b, kHparams + 16, -3); },
                   "n_audio_layer = -3"},
        // Cheap in bytes, dear to run: decodes as long as the context lets them.
        BrokenFile{"text_context_past_whisper", [](auto& b) { put_i32(b, kHparams + 20, 4096); },
                   "n_text_ctx = 4096, outside the range 16 to 448"},
        BrokenFile{"head_not_dividing", [](auto& b) { put_i32(b, kHparams + 12, 5); },
                   "head count"},
        BrokenFile{"mel_mismatch", [](auto& b) { put_i32(b, kMelHeader, 128); },
                   "mel filters of 128 by 201"},
        BrokenFile{"truncated_filters", [](auto& b) { b.resize(kMelHeader + 1000); },
                   "inside its mel filters"},
        BrokenFile{"absurd_word_count", [](auto& b) { put_i32(b, kWordsHeader, 0x40000000); },
                   "vocabulary entries"},
        BrokenFile{"word_past_the_end", [](auto& b) { put_i32(b, kWordsHeader + 4, 0x7ffffff0); },
                   "inside its vocabulary"},
        BrokenFile{"truncated_tensor", [](auto& b) { b.erase(b.end() - 100, b.end()); },
                   "inside the data of tensor"},
        BrokenFile{"extra_bytes",
                   [](auto& b) {
                       // Four bytes after the last tensor read as the start of another header,
                       // which then ends before its other fields.
                       b.insert(b.end(), {1, 0, 0, 0});
                   },
                   "inside a tensor header"},
        BrokenFile{"absurd_tensor_shape",
                   [](auto& b) { put_i32(b, first_tensor_header() + 12, 0x7fffffff); },
                   "has the shape [2147483647"},
        BrokenFile{"unknown_type", [](auto& b) { put_i32(b, first_tensor_header() + 8, 10); },
                   "element type 10"},
        BrokenFile{"renamed_tensor",
                   [](auto& b) {
                       // The first letter is exchanged, so the name keeps its length and the rest
                       // of the file stays in step; the refusal must come from the unknown name.
                       const std::string name = "encoder.positional_embedding";
                       auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
                       *it = 'E';
                   },
                   "named 'Encoder.positional_embedding'"},
        BrokenFile{"tensor_name_with_a_control_character",
                   [](auto& b) {
                       // The raw escape byte has to appear in the message as the four characters
                       // \x1b, so that a name from a file cannot send control codes to a terminal.
                       const std::string name = "encoder.positional_embedding";
                       auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
                       *it = '\x1b';
                   },
                   "named '\\x1bncoder.positional_embedding'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every tensor has exactly the dimensions of its role; a dimension of 1 more or less is refused by
// the tensor's name before the engine could read its bytes as rows of another length.
class ModelShapesExact : public ::testing::TestWithParam<test::ReshapedTensor> {};

TEST_P(ModelShapesExact, ATensorWithADimensionOfOneMoreOrLessIsRefusedByName) {
    wim_dax::test::TempHome home;
    const auto& c = GetParam();
    const auto path = home.root() / "reshaped.bin";
    test::write_reshaped_model(path, c);

    const auto file = read_model_file(path);
    ASSERT_FALSE(file) << fmt::format("read with {} as [{}]", c.tensor, fmt::join(c.dims, ", "));
    // The whole sentence is compared, not a part of it, with the reason built by the case itself.
    // Rewording the error in the reader means changing refusal() too.
    EXPECT_EQ(file.error(),
              fmt::format("The model file {} cannot be used: {}.", path.string(), c.refusal()));
    const auto model = Model::load(path);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error(), file.error());
}

// Adds shapes that hold as many values as the right ones, such as 64, 64, 1 for 64, 64, or 64 for
// 1, 64. A comparison of byte counts would let them through; the number of dimensions has to be
// compared too. The last field is the shape the refusal names as right.
std::vector<test::ReshapedTensor> reshapes() {
    auto all = test::writing_past_the_end();
    all.push_back({"cross_query_trailing_one",
                   "decoder.blocks.1.cross_attn.query.weight",
                   {64, 64, 1},
                   "64, 64"});
    all.push_back({"bias_trailing_one", "decoder.blocks.0.attn.out.bias", {64, 1}, "64"});
    all.push_back({"conv_bias_column_dropped", "encoder.conv1.bias", {64}, "1, 64"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Tensors, ModelShapesExact, ::testing::ValuesIn(reshapes()),
                         [](const auto& info) { return std::string(info.param.case_name); });

// The counterpart of the refusals: a file with its dimensions unchanged has to load, otherwise a
// reader that refused everything would pass them. Extents run from the innermost outward, and
// unused ones are 1.
TEST(ModelShapesExactControl, TheWritersOwnDimensionsAreTheOnesTheEngineUses) {
    const auto file = read_model_file(test::cached_model({}, {.weight_type = TensorType::F16}));
    ASSERT_TRUE(file) << file.error();
    using Ne = std::array<int64_t, 4>;
    EXPECT_EQ(file->tensors.at("encoder.blocks.0.mlp.0.weight").ne, (Ne{64, 256, 1, 1}));
    EXPECT_EQ(file->tensors.at("encoder.conv1.bias").ne, (Ne{1, 64, 1, 1}));
    EXPECT_EQ(file->tensors.at("encoder.conv1.weight").ne, (Ne{3, 80, 64, 1}));
    EXPECT_TRUE(Model::load(test::cached_model({}, {.weight_type = TensorType::F16})));
}

// 2^62 four-byte values are 2^64 bytes, which a 64-bit product wraps round to the empty range.
TEST(ModelShapesExactCheckpoint, AShapeWhoseByteCountWrapsRoundIsRefused) {
    wim_dax::test::TempHome home;
    const std::string header =
        R"({"w":{"dtype":"F32","shape":[4611686018427387904],"data_offsets":[0,0]}})";
    // The format starts with the length of the JSON header in eight bytes, then the header itself.
    // No tensor data follows, in keeping with the empty range the header claims.
    const uint64_t length = header.size();
    std::vector<char> bytes(sizeof length);
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes.insert(bytes.end(), header.begin(), header.end());
    const auto path = home.root() / "model.safetensors";
    write_bytes(path, bytes);

    const auto file = SafetensorsFile::open(path);
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().find("the tensor w has a byte range that does not fit its shape"),
              std::string::npos)
        << file.error();
}

// Failing to open the file must come back as an error that names the path, through the same result
// type as a broken file.
TEST(WhisperModelFile, RefusesAMissingFileWithItsPath) {
    const auto file = read_model_file("/nonexistent/ggml-tiny.bin");
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().find("/nonexistent/ggml-tiny.bin"), std::string::npos);
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
