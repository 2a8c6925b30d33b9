/*
 * Runs ParakeetEngine on tiny ONNX graphs built in memory, so that the tokens and frames it must
 * produce are known in advance. The preprocessor graph turns a sample count into a frame count,
 * the encoder graph carries a token quota per frame, and the scripted decoder compares that quota
 * with a counter held in its first state. model_dir writes the graphs and a vocabulary into a
 * temporary home, from which the engine is loaded. The tests check text, segment times, the limit
 * per frame, ties and the order of loading, and end with graphs whose shapes or names make
 * transcribing fail.
 */
#include "stt/engines/parakeet/parakeet_engine.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::parakeet {
namespace {

// Vocabulary ids; the decoder scores two classes more, which the engine must never choose.
constexpr int kHello = 0, kWorld = 1, kSpacedDot = 2, kDot = 3, kA = 4, kErr = 5, kBlank = 7;
// The table below has the ids 0 to 8, blank included, so the decoder gives 11 scores and the
// classes 9 and 10 have no text.
constexpr int kVocab = 9;
constexpr int kScores = kVocab + 2;
// Length of the encoder's quota table. The longest audio in these tests needs 28 frames, so the
// table is not exhausted.
constexpr int kFrames = 40;
// The three escaped bytes are U+2581, the mark of a word start. The literal is broken after them
// before "ERR" and "again" because a hex escape takes in as many hex digits as follow, and E and a
// are hex digits.
constexpr char kVocabTxt[] =
    "\xE2\x96\x81hello 0\n\xE2\x96\x81world 1\n\xE2\x96\x81. 2\n. 3\na 4\n\xE2\x96\x81"
    "ERR 5\n"
    "\xE2\x96\x81"
    "again 6\n<blk> 7\n\xE2\x96\x81tie 8\n";

// One encoded frame per 1280 samples (80 ms).
test::OnnxGraph preprocessor() {
    // Unsqueeze adds the middle axis that the encoder expects. Div on int64 drops the remainder,
    // so 36000 samples give 28 frames and 4000 samples give 3.
    test::OnnxGraph graph;
    graph.input("waveforms", "float", {1, "N"})
        .input("waveforms_lens", "int64", {1})
        .output("features", "float", {1, 1, "N"})
        .output("features_lens", "int64", {1})
        .constant("axis", "int64", {1}, {1})
        .constant("samples_per_frame", "int64", {1}, {1280})
        .op("Unsqueeze", {"waveforms", "axis"}, {"features"})
        .op("Div", {"waveforms_lens", "samples_per_frame"}, {"features_lens"});
    return graph;
}

// Encoded frame t holds the number of tokens the script has emitted once frame t is done.
test::OnnxGraph encoder(const std::map<int, int>& quota, int extra_length = 0) {
    std::vector<float> table(kFrames, 0.0f);
    for (const auto& [frame, total] : quota) {
        // Quotas are running totals, and the map is walked in frame order, so a later entry
        // overwrites the tail of an earlier one. {{3, 1}, {10, 2}, {25, 3}} gives 0 on frames 0 to
        // 2, 1 on frames 3 to 9, 2 on frames 10 to 24 and 3 from frame 25 on.
        std::fill(table.begin() + frame, table.end(), static_cast<float>(total));
    }
    test::OnnxGraph graph;
    // Slice cuts the table to the incoming length on axis 2, while extra_length changes nothing
    // but the reported number. With a length of 28 and an extra of 5 the graph returns 28 frames
    // and claims 33.
    graph.input("audio_signal", "float", {1, 1, "N"})
        .input("length", "int64", {1})
        .output("outputs", "float", {1, 1, "F"})
        .output("encoded_lengths", "int64", {1})
        .constant("quota", "float", {1, 1, kFrames}, table)
        .constant("zero", "int64", {1}, {0})
        .constant("two", "int64", {1}, {2})
        .constant("extra", "int64", {1}, {extra_length})
        .op("Slice", {"quota", "zero", "length", "two"}, {"outputs"})
        .op("Add", {"length", "extra"}, {"encoded_lengths"});
    return graph;
}

// The two states as the decoder declares them.
struct StateDeclarations {
    // A dimension given as a string is a free one, which the engine's messages print as -1.
    nlohmann::json first = {1, "B", 1};
    nlohmann::json second = {2, "B", 3};
};

// Declares names and shapes but computes nothing, so the caller has to add nodes for the scores
// and for both new states.
test::OnnxGraph decoder_inputs(const StateDeclarations& states = {}) {
    test::OnnxGraph graph;
    graph.input("encoder_outputs", "float", {1, 1, 1})
        .input("targets", "int32", {1, 1})
        .input("target_length", "int32", {1})
        .input("input_states_1", "float", states.first)
        .input("input_states_2", "float", states.second)
        .output("outputs", "float", {1, 1, 1, kScores})
        .output("output_states_1", "float", states.first)
        .output("output_states_2", "float", states.second)
        .constant("one", "float", {1}, {1.0});
    return graph;
}

// Emits script[n], n being the tokens emitted so far (kept in state 1), while n is below the
// frame's quota, and the blank otherwise. A previous token other than the one before script[n]
// (the blank at the start) turns the token into ERR. The two extra classes score highest.
test::OnnxGraph scripted_decoder(const std::vector<std::int64_t>& script) {
    // The script moved back by one place: {0, 1, 2} gives {7, 0, 1}, so the first step expects the
    // blank as its target and the third expects kWorld. The script needs at least one token, since
    // its last one is cut off.
    std::vector<std::int64_t> previous{kBlank};
    previous.insert(previous.end(), script.begin(), script.end() - 1);
    std::vector<float> bias(kScores, 0.0f);
    // The one-hot row gives the chosen token 10, so 50 makes the classes 9 and 10 win unless the
    // engine compares the first nine scores alone.
    bias[kVocab] = bias[kVocab + 1] = 50.0f;
    auto graph = decoder_inputs();
    // Both states grow by one on every step, blank or not, so the engine has to drop the new
    // states after a blank. If it kept them, the count would be 3 after the quiet frames 0 to 2,
    // and a quota of 1 on frame 3 would emit nothing. On frame 10 with count 1 and quota 2, step
    // is 1 and script[1] is chosen if the target is script[0]; the next count of 2 then gives the
    // blank. Min keeps the index inside the script once the count has passed its end, as Gather
    // looks it up even when the blank is chosen.
    graph.constant("flat", "int64", {1}, {1})
        .constant("score_shape", "int64", {4}, {1, 1, 1, kScores})
        .constant("script", "int64", {static_cast<std::int64_t>(script.size())}, script)
        .constant("previous", "int64", {static_cast<std::int64_t>(previous.size())}, previous)
        .constant("last", "int64", {1}, {static_cast<std::int64_t>(script.size()) - 1})
        .constant("blank", "int64", {1}, {kBlank})
        .constant("err", "int64", {1}, {kErr})
        .constant("depth", "int64", {1}, {kScores})
        .constant("off_on", "float", {2}, {0.0, 10.0})
        .constant("bias", "float", {kScores}, bias)
        .op("Reshape", {"input_states_1", "flat"}, {"count"})
        .op("Reshape", {"encoder_outputs", "flat"}, {"quota"})
        .op("Less", {"count", "quota"}, {"emit"})
        .op("Cast", {"count"}, {"count64"}, {{"to", 7}})
        .op("Min", {"count64", "last"}, {"step"})
        .op("Gather", {"script", "step"}, {"wanted"}, {{"axis", 0}})
        .op("Gather", {"previous", "step"}, {"expected_previous"}, {{"axis", 0}})
        .op("Reshape", {"targets", "flat"}, {"target"})
        .op("Cast", {"target"}, {"target64"}, {{"to", 7}})
        .op("Equal", {"target64", "expected_previous"}, {"target_ok"})
        .op("Where", {"target_ok", "wanted", "err"}, {"chosen"})
        .op("Where", {"emit", "chosen", "blank"}, {"token"})
        .op("OneHot", {"token", "depth", "off_on"}, {"hot"})
        .op("Add", {"hot", "bias"}, {"scores"})
        .op("Reshape", {"scores", "score_shape"}, {"outputs"})
        .op("Add", {"input_states_1", "one"}, {"output_states_1"})
        .op("Add", {"input_states_2", "one"}, {"output_states_2"});
    return graph;
}

struct ModelFiles {
    // The qualifier is needed: inside the struct the plain name means this member, not the
    // function that builds the graph. This default and the one for the vocabulary let a test
    // replace a single part.
    test::OnnxGraph preprocessor = parakeet::preprocessor();
    test::OnnxGraph encoder;
    test::OnnxGraph decoder;
    std::string vocab = kVocabTxt;
};

// The encoder as its plain file, the decoder as its 8-bit file.
std::filesystem::path model_dir(const test::TempHome& home, const ModelFiles& files) {
    const auto dir = home.root() / "parakeet";
    // No 8-bit encoder is written, so loading from this directory goes through the fallback to the
    // plain file. The 8-bit name of the decoder is only a name here: the graph in it is the same
    // float graph.
    files.preprocessor.install(dir / "nemo128.onnx");
    files.encoder.install(dir / "encoder-model.onnx");
    files.decoder.install(dir / "decoder_joint-model.int8.onnx");
    test::write_file(dir / "vocab.txt", files.vocab);
    return dir;
}

// Keeps the default preprocessor and vocabulary.
ModelFiles scripted(const std::vector<std::int64_t>& script, const std::map<int, int>& quota) {
    return {.encoder = encoder(quota), .decoder = scripted_decoder(script)};
}

const std::vector<float> kTwoSeconds(32000, 0.0f);  // 36000 samples with the silence: 28 frames

// A token's time is its frame times 0.08 s, less 0.25 s for the 4000 samples of silence, and not
// below zero. The token on frame 3 comes to 0.24 - 0.25 and is raised to 0. The one on frame 25
// starts at 2.0 and, being the last, lasts 0.05 s, so it ends at 2.05 - 0.25 = 1.8. In the second
// case the full stop closes a segment that lasts until the next token starts, at 2.0 - 0.25 =
// 1.75.
TEST(Parakeet, TokensBecomeCleanTextWithTimesShiftedByTheLeadingSilence) {
    const struct {
        const char* name;
        std::vector<std::int64_t> script;
        const char* text;
        std::vector<TranscriptionSegment> segments;
    } cases[] = {
        {"one sentence",
         {kHello, kWorld, kSpacedDot},
         "hello world.",
         {{0.0f, 1.8f, "hello world ."}}},
        {"a segment that starts on frame 25",
         {kHello, kDot, kWorld},
         "hello. world",
         {{0.0f, 1.75f, "hello."}, {1.75f, 1.8f, "world"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine =
            ParakeetEngine::load(model_dir(home, scripted(c.script, {{3, 1}, {10, 2}, {25, 3}})));
        ASSERT_TRUE(engine) << engine.error().message();
        const auto result = engine->transcribe(kTwoSeconds);
        ASSERT_TRUE(result) << result.error().message();
        // The whole text is cleaned up but the segment texts are not, so the spaced full stop of
        // the first case joins its word here and keeps its space in the segment.
        EXPECT_EQ(result->text, c.text);
        ASSERT_TRUE(result->segments);
        // Ends the test on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(result->segments->size(), c.segments.size());
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ((*result->segments)[i].text, c.segments[i].text);
            EXPECT_FLOAT_EQ((*result->segments)[i].start, c.segments[i].start);
            EXPECT_FLOAT_EQ((*result->segments)[i].end, c.segments[i].end);
        }
    }
}

TEST(Parakeet, InferGivesEachTokenTheStartOfItsFrame) {
    test::TempHome home;
    auto engine = ParakeetEngine::load(
        model_dir(home, scripted({kHello, kWorld, kSpacedDot}, {{3, 1}, {10, 2}, {25, 3}})));
    ASSERT_TRUE(engine) << engine.error().message();
    // infer neither adds the silence nor shifts the times, so the buffer already has the full
    // 36000 samples, and the frames 3, 10 and 25 come out as 0.24, 0.8 and 2.0.
    std::vector<float> waveform(36000, 0.0f);
    const auto utterances = engine->infer(waveform, 36000);
    ASSERT_TRUE(utterances) << utterances.error().message();
    ASSERT_EQ(utterances->size(), 1u);
    const auto& utterance = utterances->front();
    // The word mark of the vocabulary has become a space by now; grouping tokens into words relies
    // on that leading space.
    EXPECT_EQ(utterance.tokens, (std::vector<std::string>{" hello", " world", " ."}));
    EXPECT_THAT(utterance.timestamps, testing::Pointwise(testing::FloatEq(), {0.24f, 0.8f, 2.0f}));
}

TEST(Parakeet, AFrameYieldsAtMostTenTokens) {
    // The script keeps emitting on frame 2: ten tokens there, the last two on frame 3.
    test::TempHome home;
    // The quota of 12 holds from frame 2 to the end, so the decoder itself would not stop on that
    // frame. When the limit moves the engine on, the count of 10 and the last token must come
    // along, or frame 3 would emit more than two tokens or an ERR.
    auto engine = ParakeetEngine::load(
        model_dir(home, scripted(std::vector<std::int64_t>(12, kA), {{2, 12}})));
    ASSERT_TRUE(engine) << engine.error().message();
    const auto utterances = engine->infer(std::vector<float>(36000, 0.0f), 36000);
    ASSERT_TRUE(utterances) << utterances.error().message();
    // Frame 2 starts at 2 * 0.08 = 0.16 s and frame 3 at 0.24 s. Without the limit the twelve
    // times would be equal.
    std::vector<float> expected(10, 0.16f);
    expected.insert(expected.end(), {0.24f, 0.24f});
    EXPECT_THAT(utterances->front().timestamps, testing::Pointwise(testing::FloatEq(), expected));
    EXPECT_EQ(utterances->front().text, "aaaaaaaaaaaa");
}

TEST(Parakeet, EmptyBufferStillRunsOnTheLeadingSilence) {
    // 4000 samples of silence make three frames; the script emits on the third.
    test::TempHome home;
    auto engine = ParakeetEngine::load(model_dir(home, scripted({kHello}, {{2, 1}})));
    ASSERT_TRUE(engine) << engine.error().message();
    const auto result = engine->transcribe({});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "hello");
    ASSERT_EQ(result->segments->size(), 1u);
    // Frame 2 starts at 0.16 s, which is still inside the 0.25 s of silence, so the shifted start
    // of -0.09 is raised to 0.
    EXPECT_FLOAT_EQ((*result->segments)[0].start, 0.0f);

    test::TempHome quiet_home;
    // An empty quota map leaves the table at zero, so the decoder gives the blank on each frame.
    // The result must then hold an empty list of segments, not lack one.
    auto quiet = ParakeetEngine::load(model_dir(quiet_home, scripted({kHello}, {})));
    ASSERT_TRUE(quiet);
    const auto silence = quiet->transcribe(kTwoSeconds);
    ASSERT_TRUE(silence) << silence.error().message();
    EXPECT_EQ(silence->text, "");
    ASSERT_TRUE(silence->segments);
    EXPECT_TRUE(silence->segments->empty());
}

TEST(Parakeet, EqualScoresGoToTheHigherIndex) {
    // A decoder whose scores are all equal picks class 8 (the last of the vocabulary) on every
    // step, ten times per frame.
    auto flat = decoder_inputs();
    // The scores depend on neither the encoder nor the target, so the choice is down to the tie
    // rule. The classes 9 and 10 tie as well; getting 8 shows that the last of equal scores wins
    // and that the two extra classes take no part.
    flat.constant("scores", "float", {1, 1, 1, kScores}, std::vector<float>(kScores, 0.0f))
        .op("Identity", {"scores"}, {"outputs"})
        .op("Identity", {"input_states_1"}, {"output_states_1"})
        .op("Identity", {"input_states_2"}, {"output_states_2"});
    test::TempHome home;
    auto engine = ParakeetEngine::load(model_dir(home, {.encoder = encoder({}), .decoder = flat}));
    ASSERT_TRUE(engine) << engine.error().message();
    const auto result = engine->transcribe({});
    ASSERT_TRUE(result) << result.error().message();
    std::string expected = "tie";
    // Three frames of silence with ten tokens each make 30 words. The first stands without a space
    // because clean-up takes the one that opens the text.
    for (int i = 1; i < 30; ++i) {
        expected += " tie";
    }
    EXPECT_EQ(result->text, expected);
}

TEST(Parakeet, LoadsThePlainEncoderWithAWarningAndNeedsABlank) {
    test::TempHome home;
    test::LogCapture logs;
    const auto dir = model_dir(home, scripted({kHello}, {}));
    auto engine = ParakeetEngine::load(dir);
    ASSERT_TRUE(engine) << engine.error().message();
    // The index is the id on the <blk> line, not the last id of the vocabulary, which is 8.
    EXPECT_EQ(engine->blank_idx(), 7u);
    EXPECT_EQ(logs.count(log::Level::Warn, "int8 model not found at " +
                                               (dir / "encoder-model.int8.onnx").string() +
                                               ", falling back to encoder-model.onnx"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Loading int8 model: " + (dir / "decoder_joint-model.int8.onnx").string()),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Loaded vocabulary with 9 tokens, blank_idx=7"), 1u);

    // The model files stay as they were, so the missing blank is the one thing that can fail this
    // load.
    test::write_file(dir / "vocab.txt", "a 0\nb 1\n");
    test::LogCapture later;
    const auto no_blank = ParakeetEngine::load(dir);
    ASSERT_FALSE(no_blank);
    EXPECT_EQ(no_blank.error().kind(), EngineErrorKind::Io);
    EXPECT_EQ(no_blank.error().message(), "Missing <blk> token in vocabulary");
    EXPECT_EQ(later.count(log::Level::Info, "Model input: name=waveforms_lens"), 1u)
        << "the sessions are opened before the vocabulary is read";

    // The vocabulary still lacks its blank, so an error about the encoder shows that the encoder
    // is opened before the vocabulary is checked. With neither encoder file present, the error
    // names the plain one.
    std::filesystem::remove(dir / "encoder-model.onnx");
    EXPECT_EQ(
        ParakeetEngine::load(dir).error().message(),
        "inference error: File at `" + (dir / "encoder-model.onnx").string() + "` does not exist");
}

TEST(Parakeet, MalformedModelsGiveInferenceErrors) {
    // Equal scores and unchanged states, so that the declared state shapes are all that differs
    // between the cases using it.
    const auto plain_decoder = [](const StateDeclarations& states) {
        auto graph = decoder_inputs(states);
        graph.constant("scores", "float", {1, 1, 1, kScores}, std::vector<float>(kScores, 0.0f))
            .op("Identity", {"scores"}, {"outputs"})
            .op("Identity", {"input_states_1"}, {"output_states_1"})
            .op("Identity", {"input_states_2"}, {"output_states_2"});
        return graph;
    };
    test::OnnxGraph sequence_state;
    // A sequence input has an element type but no tensor shape, so the engine cannot tell how
    // large the first state should be.
    sequence_state.input("encoder_outputs", "float", {1, 1, 1})
        .input("targets", "int32", {1, 1})
        .input("target_length", "int32", {1})
        .sequence_input("input_states_1", "float")
        .input("input_states_2", "float", {2, "B", 3})
        .output("outputs", "float", {1, kScores})
        .constant("scores", "float", {1, kScores}, std::vector<float>(kScores, 0.0f))
        .op("Identity", {"scores"}, {"outputs"});
    test::OnnxGraph one_state;
    // The targets are absent too, yet the expected error names the second state, so the states are
    // looked up before the decoder is run.
    one_state.input("encoder_outputs", "float", {1, 1, 1})
        .input("input_states_1", "float", {1, "B", 1})
        .output("outputs", "float", {1, kScores})
        .constant("scores", "float", {1, kScores}, std::vector<float>(kScores, 0.0f))
        .op("Identity", {"scores"}, {"outputs"});
    auto empty_batch = decoder_inputs();
    // The graph declares one row of scores but its constant has none, so the mismatch shows in the
    // real output and not in the declaration.
    empty_batch.constant("scores", "float", {0, kScores}, nlohmann::json::array())
        .op("Identity", {"scores"}, {"outputs"})
        .op("Identity", {"input_states_1"}, {"output_states_1"})
        .op("Identity", {"input_states_2"}, {"output_states_2"});
    // Emits a token with a flattened second state.
    test::OnnxGraph flat_state_decoder;
    // Its scores always pick kHello, because a blank would make the engine keep the old states and
    // pass over the new ones. With a batch of one, the second state has 2 * 1 * 3 = 6 values,
    // which Reshape lays out on a single axis.
    flat_state_decoder.input("encoder_outputs", "float", {1, 1, 1})
        .input("targets", "int32", {1, 1})
        .input("target_length", "int32", {1})
        .input("input_states_1", "float", {1, "B", 1})
        .input("input_states_2", "float", {2, "B", 3})
        .output("outputs", "float", {1, kScores})
        .output("output_states_1", "float", {1, "B", 1})
        .output("output_states_2", "float", {6})
        .constant("scores", "float", {1, kScores}, test::one_hot_rows({kHello}, kScores))
        .constant("flat", "int64", {1}, {6})
        .op("Identity", {"scores"}, {"outputs"})
        .op("Identity", {"input_states_1"}, {"output_states_1"})
        .op("Reshape", {"input_states_2", "flat"}, {"output_states_2"});
    test::OnnxGraph features_only;
    // The output that carries the number of frames is left out altogether; the expected error
    // names it.
    features_only.input("waveforms", "float", {1, "N"})
        .input("waveforms_lens", "int64", {1})
        .output("features", "float", {1, "N"})
        .op("Identity", {"waveforms"}, {"features"});
    test::OnnxGraph flat_encoder;
    // Returns its whole [1, 40] table for any input, with one correct length, so the missing axis
    // is what the engine has to notice.
    flat_encoder.input("audio_signal", "float", {1, 1, "N"})
        .input("length", "int64", {1})
        .output("outputs", "float", {1, kFrames})
        .output("encoded_lengths", "int64", {1})
        .constant("table", "float", {1, kFrames}, std::vector<float>(kFrames, 0.0f))
        .op("Identity", {"table"}, {"outputs"})
        .op("Identity", {"length"}, {"encoded_lengths"});

    // These graphs load, and their faults come up when transcribing. Two seconds give 28 frames,
    // so the altered lengths are 28 + 5 = 33 and 28 - 40 = -12. A free batch dimension is fine in
    // a state, but a free first dimension is not. A state of 100000 * 1 * 100000 floats would take
    // 40 GB, so it has to be refused from its declared shape, before memory is requested.
    const struct {
        const char* name;
        ModelFiles files;
        std::string message;
    } cases[] = {
        {"more encoded lengths than frames",
         {.encoder = encoder({}, 5), .decoder = scripted_decoder({kHello})},
         "inference error: The encoder gave 33 valid frames for an output of 28 frames."},
        {"negative encoded length",
         {.encoder = encoder({}, -40), .decoder = scripted_decoder({kHello})},
         "inference error: The encoder gave -12 valid frames for an output of 28 frames."},
        {"encoder outputs of two dimensions",
         {.encoder = flat_encoder, .decoder = scripted_decoder({kHello})},
         "inference error: The encoder gave outputs of the shape [1, 40] with 1 lengths, not "
         "[batch, dim, frames] with one length per batch item."},
        {"preprocessor without feature lengths",
         {.preprocessor = features_only,
          .encoder = encoder({}),
          .decoder = scripted_decoder({kHello})},
         "inference error: Missing output: features_lens"},
        {"state declared with two dimensions",
         {.encoder = encoder({}), .decoder = plain_decoder({.first = {1, 1}})},
         "inference error: The decoder declares input_states_1 with the shape [1, 1], which "
         "gives no usable state shape."},
        {"state with a free first dimension",
         {.encoder = encoder({}), .decoder = plain_decoder({.second = {"L", "B", 3}})},
         "inference error: The decoder declares input_states_2 with the shape [-1, -1, 3], "
         "which gives no usable state shape."},
        {"state too large to hold",
         {.encoder = encoder({}), .decoder = plain_decoder({.first = {100000, "B", 100000}})},
         "inference error: The decoder declares input_states_1 with the shape [100000, -1, "
         "100000], which gives no usable state shape."},
        {"state that is no tensor",
         {.encoder = encoder({}), .decoder = sequence_state},
         "inference error: Failed to get tensor shape for input_states_1"},
        {"second state missing",
         {.encoder = encoder({}), .decoder = one_state},
         "inference error: Missing input: input_states_2"},
        {"scores without a batch item",
         {.encoder = encoder({}), .decoder = empty_batch},
         "inference error: The decoder gave scores of the shape [0, 11], which hold no batch "
         "item."},
        {"new state of one axis",
         {.encoder = encoder({}), .decoder = flat_state_decoder},
         "inference error: output_states_2 has the shape [6], but a state needs three axes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = ParakeetEngine::load(model_dir(home, c.files));
        // A refusal at this point would fail the case, even with the right message: the fault has
        // to surface as an inference error.
        ASSERT_TRUE(engine) << engine.error().message();
        const auto result = engine->transcribe(kTwoSeconds);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_TRUE(engine->transcribe(kTwoSeconds).error().message() == c.message)
            << "the engine stays usable and fails the same way";
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet
