// Checkpoints, tokenizers and made files crafted to reach past the readers' buffers: ids that wrap
// round, shapes without rows or values, counts whose bytes no file holds, names and pieces longer
// than a made file keeps. Each is refused with a sentence naming the file and what in it is
// wrong, and a refused making leaves no file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "checkpoint_writer.h"
#include "platform/text/printable_bytes.h"
#include "stt/engines/parakeet_tdt/make_model_file.h"
#include "stt/engines/parakeet_tdt/model_file.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

namespace fs = std::filesystem;
using test::HubTensor;

// Gives each test a temporary home that serves both as the checkpoint directory and as the place
// of the made file. Cases in one test share it: writing a tokenizer or checkpoint replaces the one
// before.
class HostileModelFiles : public ::testing::Test {
protected:
    fs::path tokenizer() const { return home_.root() / "tokenizer.json"; }
    fs::path checkpoint() const { return home_.root() / "model.safetensors"; }
    fs::path output() const { return home_.root() / kModelFileName; }

    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before anything reads it.
    void write_tokenizer(const std::string& json) const { std::ofstream(tokenizer()) << json; }

    std::expected<void, std::string> make(TensorType weights = TensorType::F16) const {
        return make_model_file(
            {.checkpoint_dir = home_.root(), .output = output(), .weights = weights});
    }

    // Refused with a sentence naming `file` and saying `says`, quoting no raw bytes, and leaving
    // nothing behind.
    void expect_refused(TensorType weights, const fs::path& file, const std::string& says) const {
        // A making that succeeds ends this helper here, since there is no error text to look into.
        const auto made = make(weights);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(file.string()), std::string::npos) << made.error();
        EXPECT_NE(made.error().find(says), std::string::npos) << made.error();
        // Escaping the message once more changes nothing, which shows that it holds no raw control
        // or invalid bytes. A piece with an escape character has to appear as \x1b in it.
        EXPECT_EQ(text::printable_bytes(made.error()), made.error());
        EXPECT_FALSE(fs::exists(output()));
    }

    wim_dax::test::TempHome home_;
};

// A vocabulary of "a" at 0 and `piece` at `id`, the id written as JSON text.
std::string vocabulary(const std::string& piece, const std::string& id,
                       const std::string& added = "[]") {
    return fmt::format(R"({{"model": {{"vocab": {{"a": 0, "{}": {}}}}}, "added_tokens": {}}})",
                       piece, id, added);
}

TEST_F(HostileModelFiles, TokenizerIdsAndPiecesAMadeFileCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::string json;
        std::string says;
    };
    // The same range closes the message for a wrong number, a fraction and a text alike. 1048575
    // is one less than the number of pieces a model may have, as ids start at 0.
    const std::string range = "not a whole number from 0 to 1048575";
    const Case cases[] = {
        {"id -1, which wrapped round to an empty vector", vocabulary("b", "-1"),
         "gives the piece 'b' the id -1, " + range},
        {"id 2^64-1", vocabulary("b", "18446744073709551615"),
         "the id 18446744073709551615, " + range},
        {"id 2^62, past any vector's length", vocabulary("b", "4611686018427387904"),
         "the id 4611686018427387904, " + range},
        {"one past the most pieces", vocabulary("b", "1048576"), "the id 1048576, " + range},
        {"a fraction", vocabulary("b", "1.5"), "the id 1.5, " + range},
        {"a text", vocabulary("b", R"("1")"), R"(the id "1", )" + range},
        {"a special token at -1", vocabulary("b", "1", R"([{"id": -1, "special": true}])"),
         "gives an added token the id -1, " + range},
        {"a piece of control characters at -1", vocabulary("\\u001b[31m", "-1"),
         "gives the piece '\\x1b[31m' the id -1"},
        {"a piece of 1,025 bytes", vocabulary(std::string(1025, 'p'), "1"),
         "has a piece of 1025 bytes at id 1; a piece has at most 1024"},
        {"a vocabulary that is a list", R"({"model": {"vocab": ["a"]}, "added_tokens": []})",
         "gives model.vocab as array, not an object of pieces"},
        {"a piece of invalid UTF-8", vocabulary("\xff", "1"), "last read: '\"\\xff'"},
    };
    // The checkpoint stays a good one throughout, so the refusal must come from the tokenizer, and
    // the message must name that file.
    test::write_safetensors(checkpoint(), test::hub_tensors());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_tokenizer(c.json);
        expect_refused(TensorType::F16, tokenizer(), c.says);
    }
}

// The largest id and the longest piece the reader takes are made into a file it reads back.
TEST_F(HostileModelFiles, TheLargestTokenizerTheReaderTakesIsMadeAndReadBack) {
    // Both limits at once: a piece of exactly the longest length at the highest id, where one more
    // byte or one more id is refused by the test above.
    const std::string longest(kMostPieceBytes, 'p');
    write_tokenizer(vocabulary(longest, std::to_string(kMostPieces - 1)));
    test::write_safetensors(checkpoint(), test::hub_tensors());
    const auto made = make();
    ASSERT_TRUE(made) << made.error();
    const auto file = ModelFile::open(output());
    ASSERT_TRUE(file) << file.error();
    // The vocabulary names two pieces, yet the file has one for each id up to the highest, so the
    // ids between them are filled in. The piece at the highest id is then the last.
    ASSERT_EQ(file->pieces().size(), kMostPieces);
    EXPECT_EQ(file->pieces().back(), longest);
}

// The checkpoint's tensors with `replacement` in place of the one of its name, or added.
std::vector<HubTensor> with(const HubTensor& replacement) {
    // The replacement goes to the end, whatever place the old tensor had. A name that matches none
    // removes nothing, so the tensor is simply added, as in the case of the long name.
    auto tensors = test::hub_tensors();
    std::erase_if(tensors, [&](const HubTensor& t) { return t.name == replacement.name; });
    tensors.push_back(replacement);
    return tensors;
}

TEST_F(HostileModelFiles, CheckpointTensorsTheMakerCannotShapeAreRefused) {
    struct Case {
        const char* name;
        HubTensor tensor;
        TensorType weights;
        std::string says;
    };
    // The messages give the tensor's full name, so these prefixes also check that the right tensor
    // is blamed.
    const std::string matrix = "the tensor " + test::kMatrix;
    const std::string filter = test::kConv + "depthwise_conv.weight";
    // Three such dimensions multiply to 2^93, past what 64 bits hold.
    constexpr int64_t k2To31 = int64_t{1} << 31;
    // Most cases ask for f16; q8_0 is asked for where rows matter to its blocks of 32 values, as
    // with rows of 16. For 2^62 values of four bytes the size is 2^64, which wraps to 0 in 64 bits
    // and would then agree with the empty byte range, so the count has to be checked before it is
    // multiplied. The filter of four channels is refused because its batch norm still has two.
    const Case cases[] = {
        {"a matrix of no rows, which divided by zero",
         {test::kMatrix, {0, 32}, {}},
         TensorType::F16,
         matrix + " the shape [0, 32], which holds no values"},
        {"a matrix of empty rows",
         {test::kMatrix, {32, 0}, {}},
         TensorType::Q8_0,
         matrix + " the shape [32, 0], which holds no values"},
        {"a matrix given as a scalar",
         {test::kMatrix, {}, {1}},
         TensorType::F16,
         matrix + " the shape [], where it needs rows"},
        {"a depthwise filter given as a scalar",
         {filter, {}, {1}},
         TensorType::F16,
         "the tensor " + filter + " the shape [], where it needs rows"},
        {"a vector of no bytes",
         {"joint.head.bias", {0}, {}},
         TensorType::F16,
         "the tensor joint.head.bias the shape [0], which holds no values"},
        {"rows 8-bit blocks do not divide",
         {test::kMatrix, {4, 16}, test::matrix_values()},
         TensorType::Q8_0,
         "rows of 16 values, which q8_0 blocks do not divide"},
        {"a filter of more channels than its batch norm",
         {filter, {4, 1, 1}, {1, 2, 3, 4}},
         TensorType::F16,
         "batch norm of " + test::kConv + " does not match its filter"},
        {"a name longer than a made file keeps",
         {"joint." + std::string(1100, 'x'), {1}, {1}},
         TensorType::F16,
         "a name longer than the 1024 bytes a model file keeps"},
        {"2^93 values, whose count overflows",
         {"joint.head.bias", {k2To31, k2To31, k2To31}, {}},
         TensorType::F16,
         "the tensor joint.head.bias has a byte range that does not fit"},
        {"2^62 values in no bytes",
         {"joint.head.bias", {int64_t{1} << 62}, {}},
         TensorType::F16,
         "the tensor joint.head.bias has a byte range that does not fit"},
        {"a negative dimension",
         {"joint.head.bias", {-1}, {}},
         TensorType::F16,
         "the tensor joint.head.bias has a byte range that does not fit"},
    };
    // The tokenizer is a good one here, so the checkpoint is the file that the message must name.
    write_tokenizer(test::kTokenizer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the full set of tensors each time, so a case carries no change over from the
        // one before.
        test::write_safetensors(checkpoint(), with(c.tensor));
        expect_refused(c.weights, checkpoint(), c.says);
    }
}

// A made file's bytes, record by record.
class MadeFile {
public:
    // The count is written as given and is not tied to the number of pieces, so a header can
    // promise 1000 pieces and hold one.
    MadeFile& header(std::uint32_t count, const std::vector<std::string>& pieces) {
        value(kFileMagic).value(kFileVersion).value(count);
        for (const auto& piece : pieces) {
            text(piece);
        }
        return *this;
    }
    // The number of values and the bytes that follow are separate arguments for the same reason: a
    // record can claim 2^62 values and bring 16 bytes. The data is zeros, as these tests look at
    // sizes and not at contents.
    MadeFile& record(const std::string& name, std::int32_t type, std::int64_t elements,
                     std::size_t data_bytes) {
        text(name).value(type).value(elements);
        bytes_.append(data_bytes, '\0');
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    template <typename T>
    MadeFile& value(T v) {
        // The argument's type sets the width in the file, so callers pass fixed-width integers:
        // four bytes for a count or a block type, eight for a number of values.
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    MadeFile& text(const std::string& s) {
        // The length comes first, in four bytes, and no terminator follows.
        value(static_cast<std::uint32_t>(s.size()));
        bytes_ += s;
        return *this;
    }

    std::string bytes_;
};

TEST_F(HostileModelFiles, MadeFilesWithCountsPastTheirEndAreRefused) {
    struct Case {
        const char* name;
        MadeFile file;
        std::string says;
    };
    // Block type numbers as they stand in a record. They are written out as plain integers so that
    // a case can also use one that has no type, such as 99.
    constexpr std::int32_t kF32 = 0;
    constexpr std::int32_t kQ8 = 8;
    constexpr std::int64_t k2To62 = std::int64_t{1} << 62;
    // A good header to put a record after, so that the fault lies in the record. A lambda gives
    // each case a fresh file, because record appends to the one it is called on.
    const auto one_piece = [] { return MadeFile().header(1, {"a"}); };
    const std::string multiple = "a number of values that is not a positive multiple";
    // For f32, 2^62 values of four bytes make 2^64, which would wrap to 0 and seem to fit in the
    // 16 bytes present. -1 is the same eight bytes as 2^64-1, and is refused as a number of values
    // before a size is worked out. The 33 values fail because a q8_0 block holds 32.
    const Case cases[] = {
        {"2^62 f32 values, whose bytes overflowed a signed product",
         one_piece().record("w", kF32, k2To62, 16), "the tensor w runs past its end"},
        {"2^62 q8_0 values, whose bytes a size_t cannot count",
         one_piece().record("w", kQ8, k2To62, 34), "the tensor w runs past its end"},
        {"the most values a count holds", one_piece().record("w", kF32, INT64_MAX, 4),
         "the tensor w runs past its end"},
        {"2^64-1 values", one_piece().record("w", kF32, -1, 4), "gives the tensor w " + multiple},
        {"no values", one_piece().record("w", kF32, 0, 0), "gives the tensor w " + multiple},
        {"values that q8_0 blocks do not divide", one_piece().record("w", kQ8, 33, 34),
         multiple + " of its q8_0 blocks"},
        {"a block type of no one", one_piece().record("w", 99, 1, 4),
         "gives the tensor w a block type this program does not know"},
        {"a name of 1,025 bytes", one_piece().record(std::string(1025, 'n'), kF32, 1, 4),
         "has a name that is cut short or longer than 1024 bytes"},
        {"more pieces than a model has", MadeFile().header(kMostPieces + 1, {}),
         "its tokenizer's size is unreadable"},
        {"more pieces than the file holds", MadeFile().header(1000, {"a"}),
         "its tokenizer is cut short"},
        {"a piece of 1,025 bytes", MadeFile().header(1, {std::string(1025, 'p')}),
         "its tokenizer is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating drops the file of the case before, and binary mode keeps the counts and
        // lengths as they were built.
        std::ofstream(output(), std::ios::binary | std::ios::trunc) << c.file.bytes();
        const auto file = ModelFile::open(output());
        ASSERT_FALSE(file);
        // The reader opens a file that exists but does not parse, so the message must call it
        // damaged and give its path, and then say what is wrong.
        EXPECT_NE(file.error().find(output().string() + " is damaged: "), std::string::npos)
            << file.error();
        EXPECT_NE(file.error().find(c.says), std::string::npos) << file.error();
    }
}

// A size that does not fit is given as the largest size_t instead of a wrapped number, so
// comparing it with the bytes left in a file refuses the record without a special case.
TEST(HostileModelFilesStorage, CountsWhoseBytesNoSizeHoldsGiveMoreThanAnyFile) {
    struct Case {
        TensorType type;
        std::int64_t elements;
        std::size_t bytes;
    };
    constexpr auto kMost = std::numeric_limits<std::size_t>::max();
    // An f32 value takes 4 bytes, and a q8_0 block takes 34 bytes for 32 values, so 64 values make
    // 2 * 34 = 68. 2^62 values make 2^57 blocks, or 34 * 2^57 bytes, which still fits. INT64_MAX
    // f16 values make 2 * (2^63 - 1) = 2^64 - 2, one below the largest size, and are therefore
    // exact. With f32, 2^61 values fit as 2^63 bytes and 2^62 no longer do. A negative count is
    // treated like one that is too large.
    const Case cases[] = {
        {TensorType::F32, 3, 12},
        {TensorType::Q8_0, 64, 68},
        // Past a signed product, within an unsigned one.
        {TensorType::F32, std::int64_t{1} << 61, std::size_t{1} << 63},
        {TensorType::Q8_0, std::int64_t{1} << 62, std::size_t{34} << 57},
        {TensorType::F16, INT64_MAX, kMost - 1},
        {TensorType::F32, std::int64_t{1} << 62, kMost},
        {TensorType::F32, INT64_MAX, kMost},
        {TensorType::F32, -1, kMost},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpu_math::storage_bytes(c.type, c.elements), c.bytes)
            << cpu_math::type_info(c.type).name << " " << c.elements;
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
