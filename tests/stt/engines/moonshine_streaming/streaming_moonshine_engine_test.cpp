/*
 * Runs the streaming speech engine on small ONNX graphs built in code, shaped so that the
 * resulting text shows which tensors the engine passed on. Every frame is a single float that is
 * itself a token id: the frontend emits it, the encoder, adapter and cross_kv graphs carry it
 * along, and the decoder turns memory frame s into the token of step s. Components gathers the
 * graphs, configuration and token table, model_dir writes them to a temporary directory, and load
 * reads them from there. Tests replace the parts they need and compare text, token counts, log
 * lines or error messages. Wrongly carried state or a wrongly fed-back token comes out as the word
 * ERR.
 */
#include "stt/engines/moonshine_streaming/streaming_moonshine_engine.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::moonshine_streaming {
namespace {

// Token ids of the table below; the decoder scores 16 classes, 12 to 15 past the table.
constexpr int kBos = 1, kEos = 2, kW0 = 3, kW1 = 4, kHello = 5, kWorld = 6, kAngles = 7,
              kSpecial = 8, kEmpty = 9, kHalfEuro = 10, kErr = 11, kPastTable = 12;
// Must equal vocab_size in kConfig, since the decoder graphs give exactly this many scores. It
// exceeds the 12 table entries so that kPastTable can win a step without having any text.
constexpr int kVocab = 16;
// The position in the list is the token id, so the order must agree with the constants above. The
// bytes E2 96 81 mark a word start and turn into a space. In the last entry the literal is split
// because E is a hex digit, which would otherwise be read as part of the \x81 escape.
const std::vector<std::string> kTokens{"<unk>",
                                       "<s>",
                                       "</s>",
                                       "\xE2\x96\x81w0",
                                       "\xE2\x96\x81w1",
                                       "\xE2\x96\x81Hello",
                                       "\xE2\x96\x81world",
                                       "<>",
                                       "<|x|>",
                                       "",
                                       "\xE2\x82",
                                       "\xE2\x96\x81"
                                       "ERR"};

// Dimensions of 1 leave one float per frame, which is what lets a frame hold a token id. The
// values 2 and 3 match the middle sizes of conv1_buffer and conv2_buffer in the frontend graph.
// There is no max_seq_len here, so the engine's own limit applies.
constexpr char kConfig[] = R"({"encoder_dim": 1, "decoder_dim": 1, "depth": 1, "nheads": 1,
    "head_dim": 1, "vocab_size": 16, "bos_id": 1, "eos_id": 2, "d_model_frontend": 2, "c1": 3})";

// Writes each token as its length followed by its bytes, with no separator, so an empty token is a
// single zero byte and still takes up an id.
std::string token_table_bytes(const std::vector<std::string>& tokens) {
    std::string bytes;
    for (const auto& token : tokens) {
        if (token.size() < 128) {
            bytes += static_cast<char>(token.size());
        } else {
            // Longer tokens take two length bytes, low part first, with 128 added to mark that a
            // second byte follows. A size of 300 gives 128 + 44 = 172 and then 2, which reads back
            // as 44 + 2 * 128.
            bytes += static_cast<char>(128 + token.size() % 128);
            bytes += static_cast<char>(token.size() / 128);
        }
        bytes += token;
    }
    return bytes;
}

// The defaults describe a frontend the engine accepts; the other settings each spoil one output
// for the error tests. The default of 80 is one value more than the 79 of the sample_buffer input,
// so the passing tests also cover a surplus.
struct Frontend {
    std::vector<float> values;  // the token the decoder reads from each emitted frame
    bool flat_features = false;
    int sample_buffer_values = 80;
    bool conv2_output = true;
};

// Emits one feature frame per chunk once 400 samples have come in, holding values[k] for the
// k-th frame, or ERR when the carried state is not what the chunks so far must have left: every
// carry grows by one per chunk (conv2 gives back only 6 of its 12 values, so the engine must
// zero the rest).
test::OnnxGraph make_frontend(const Frontend& options) {
    const auto count = static_cast<std::int64_t>(options.values.size());
    test::OnnxGraph graph;
    graph.input("audio_chunk", "float", {1, "n"})
        .input("sample_buffer", "float", {1, 79})
        .input("sample_len", "int64", {1})
        .input("conv1_buffer", "float", {1, 2, 4})
        .input("conv2_buffer", "float", {1, 3, 4})
        .input("frame_count", "int64", {1})
        .output("features", "float",
                options.flat_features ? nlohmann::json{"T", 1} : nlohmann::json{1, "T", 1})
        .output("sample_buffer_out", "float", {1, options.sample_buffer_values})
        .output("sample_len_out", "int64", {1});
    graph.output("conv1_buffer_out", "float", {1, 2, 4});
    if (options.conv2_output) {
        graph.output("conv2_buffer_out", "float", {6});
    }
    // Traced for a third full chunk: sample_len comes in as 2560, and 2560 / 1280 = 2, so the
    // first value of conv1_buffer, conv2_buffer and sample_buffer must each be 2, and the last of
    // conv2_buffer 0. The integer division counts chunks correctly because only the final chunk
    // may be shorter than 1280. Min holds the index at the last entry, so frames beyond the list
    // repeat its final value instead of failing in Gather.
    graph.output("frame_count_out", "int64", {1})
        .constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .constant("two", "int64", {1}, {2})
        .constant("six", "int64", {1}, {6})
        .constant("eleven", "int64", {1}, {11})
        .constant("threshold", "int64", {1}, {399})
        .constant("chunk", "int64", {1}, {1280})
        .constant("flat", "int64", {1}, {-1})
        .constant("frame_shape", "int64", {3}, {1, 1, 1})
        .constant("unit", "float", {1}, {1.0})
        .constant("nought", "float", {1}, {0.0})
        .constant("values", "float", {count}, options.values)
        .constant("last", "int64", {1}, {count - 1})
        .constant("err", "float", {1}, {static_cast<float>(kErr)})
        .op("Shape", {"audio_chunk"}, {"chunk_shape"})
        .op("Slice", {"chunk_shape", "one", "two"}, {"n"})
        .op("Add", {"sample_len", "n"}, {"sample_len_out"})
        .op("Greater", {"sample_len_out", "threshold"}, {"emit"})
        .op("Cast", {"emit"}, {"frames"}, {{"to", 7}})
        .op("Add", {"frame_count", "frames"}, {"frame_count_out"})
        .op("Min", {"frame_count", "last"}, {"index"})
        .op("Gather", {"values", "index"}, {"value"}, {{"axis", 0}})
        .op("Div", {"sample_len", "chunk"}, {"chunks64"})
        .op("Cast", {"chunks64"}, {"chunks"}, {{"to", 1}})
        .op("Reshape", {"conv1_buffer", "flat"}, {"conv1_flat"})
        .op("Reshape", {"conv2_buffer", "flat"}, {"conv2_flat"})
        .op("Reshape", {"sample_buffer", "flat"}, {"sample_flat"})
        .op("Gather", {"conv1_flat", "zero"}, {"conv1_first"}, {{"axis", 0}})
        .op("Gather", {"conv2_flat", "zero"}, {"conv2_first"}, {{"axis", 0}})
        .op("Gather", {"conv2_flat", "eleven"}, {"conv2_last"}, {{"axis", 0}})
        .op("Gather", {"sample_flat", "zero"}, {"sample_first"}, {{"axis", 0}})
        .op("Equal", {"conv1_first", "chunks"}, {"conv1_ok"})
        .op("Equal", {"conv2_first", "chunks"}, {"conv2_ok"})
        .op("Equal", {"conv2_last", "nought"}, {"conv2_zeroed"})
        .op("Equal", {"sample_first", "chunks"}, {"sample_ok"})
        .op("And", {"conv1_ok", "conv2_ok"}, {"ok_a"})
        .op("And", {"ok_a", "conv2_zeroed"}, {"ok_b"})
        .op("And", {"ok_b", "sample_ok"}, {"ok"})
        .op("Where", {"ok", "value", "err"}, {"checked"})
        .op("Reshape", {"checked", "frame_shape"}, {"frame"})
        .op("Add", {"conv1_buffer", "unit"}, {"conv1_buffer_out"})
        .op("Add", {"sample_buffer", "unit"}, {"sample_grown"});
    // The slice along axis 1 ends at frames, which is 0 or 1, so a chunk that brings the total to
    // no more than 399 samples yields a features tensor with zero frames rather than no tensor.
    if (options.flat_features) {
        graph.constant("flat_frame", "int64", {2}, {-1, 1})
            .op("Slice", {"frame", "zero", "frames", "one"}, {"frame_slice"})
            .op("Reshape", {"frame_slice", "flat_frame"}, {"features"});
    } else {
        graph.op("Slice", {"frame", "zero", "frames", "one"}, {"features"});
    }
    // The output must be produced exactly when it was declared above; leaving out both is what
    // makes the engine report it as missing.
    if (options.conv2_output) {
        graph.op("Slice", {"conv2_flat", "zero", "six"}, {"conv2_front"})
            .op("Add", {"conv2_front", "unit"}, {"conv2_buffer_out"});
    }
    // The carry is 79 values wide. Larger sizes are padded with zeros, so 80 adds one, and smaller
    // ones are cut, so 50 keeps the first 50.
    if (options.sample_buffer_values > 79) {
        graph
            .constant("extra", "float", {1, options.sample_buffer_values - 79},
                      std::vector<float>(options.sample_buffer_values - 79, 0.0f))
            .op("Concat", {"sample_grown", "extra"}, {"sample_buffer_out"}, {{"axis", 1}});
    } else {
        graph.constant("kept", "int64", {1}, {options.sample_buffer_values})
            .op("Slice", {"sample_grown", "zero", "kept", "one"}, {"sample_buffer_out"});
    }
    return graph;
}

// Passes the window through; `drop` frames fewer, or every value plus `shift`.
test::OnnxGraph make_encoder(int drop = 0, float shift = 0.0f, bool flat = false) {
    test::OnnxGraph graph;
    graph.input("features", "float", {1, "W", 1})
        .output("encoded", "float", flat ? nlohmann::json{"E", 1} : nlohmann::json{1, "E", 1})
        .constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .constant("end", "int64", {1}, {-drop})
        .constant("shift", "float", {1}, {shift})
        .constant("flat", "int64", {2}, {-1, 1});
    // Dropping nothing needs its own branch: the slice end is -drop, and an end of 0 would remove
    // every frame instead of keeping them all.
    if (drop > 0) {
        graph.op("Slice", {"features", "zero", "end", "one"}, {"kept"});
    } else {
        graph.op("Identity", {"features"}, {"kept"});
    }
    // The flat form turns [1, E, 1] into [E, 1], the same values under a rank the engine must
    // reject.
    if (flat) {
        graph.op("Add", {"kept", "shift"}, {"shifted"})
            .op("Reshape", {"shifted", "flat"}, {"encoded"});
    } else {
        graph.op("Add", {"kept", "shift"}, {"encoded"});
    }
    return graph;
}

// Adds the position offset to every value, so any offset other than 0 would change the token ids
// and show up in the text.
test::OnnxGraph make_adapter() {
    test::OnnxGraph graph;
    graph.input("encoded", "float", {1, "N", 1})
        .input("pos_offset", "int64", {1})
        .output("memory", "float", {1, "N", 1})
        .op("Cast", {"pos_offset"}, {"offset"}, {{"to", 1}})
        .op("Add", {"encoded", "offset"}, {"memory"});
    return graph;
}

// Keys and values are the memory itself, [1, 1, 1, frames, 1]; or of rank 3 when `flat`.
test::OnnxGraph make_cross_kv(bool flat = false) {
    test::OnnxGraph graph;
    const nlohmann::json shape = flat ? nlohmann::json{1, 1, "M"} : nlohmann::json{1, 1, 1, "M", 1};
    // The -1 in the shape takes up the frame count, so two memory frames become [1, 1, 1, 2, 1],
    // or [1, 1, 2] in the flat form. Keys and values are equal; the decoders here read only the
    // keys.
    graph.input("memory", "float", {1, "M", 1})
        .output("k_cross", "float", shape)
        .output("v_cross", "float", shape)
        .constant("shape", "int64", {flat ? 3 : 5},
                  flat ? std::vector<int>{1, 1, -1} : std::vector<int>{1, 1, 1, -1, 1})
        .op("Reshape", {"memory", "shape"}, {"k_cross"})
        .op("Reshape", {"memory", "shape"}, {"v_cross"});
    return graph;
}

// Holds the inputs, outputs and growing self-attention cache shared by all decoder graphs. It
// declares logits but adds no node for it, so each caller must produce that output. One zero
// position is appended to the keys and values along axis 3 at each step, which makes the incoming
// length equal to the step number, provided the engine starts with an empty cache and feeds both
// outputs back.
test::OnnxGraph decoder_inputs(bool flat_self = false) {
    const nlohmann::json self_shape =
        flat_self ? nlohmann::json{1, 1, "S2"} : nlohmann::json{1, 1, 1, "S2", 1};
    test::OnnxGraph graph;
    graph.input("token", "int64", {1, 1})
        .input("k_self", "float", {1, 1, 1, "S", 1})
        .input("v_self", "float", {1, 1, 1, "S", 1})
        .input("out_k_cross", "float", {1, 1, 1, "L", 1})
        .input("out_v_cross", "float", {1, 1, 1, "L", 1})
        .output("logits", "float", {1, 1, kVocab})
        .output("out_k_self", "float", self_shape)
        .output("out_v_self", "float", self_shape)
        .constant("position", "float", {1, 1, 1, 1, 1}, {0.0})
        .constant("flat_self_shape", "int64", {3}, {1, 1, -1})
        .op("Concat", {"k_self", "position"}, {flat_self ? "grown_k" : "out_k_self"}, {{"axis", 3}})
        .op("Concat", {"v_self", "position"}, {flat_self ? "grown_v" : "out_v_self"},
            {{"axis", 3}});
    // The cache grows under another name first, because the output names must belong to the
    // reshaped tensors of rank 3.
    if (flat_self) {
        graph.op("Reshape", {"grown_k", "flat_self_shape"}, {"out_k_self"})
            .op("Reshape", {"grown_v", "flat_self_shape"}, {"out_v_self"});
    }
    return graph;
}

// On step s (the self-attention length) emits the token held by memory frame s, and the end
// token once the memory is used up; ERR when the token fed in is not the previous one.
test::OnnxGraph make_decoder_kv(bool flat_self = false) {
    auto graph = decoder_inputs(flat_self);
    // With memory holding 3 and 4, step 0 expects the start token 1 and gives 3, step 1 expects 3
    // and gives 4, and step 2 is no longer below the length of 2, so it gives the end token. Where
    // picks between values that have both been computed, so Min and Max keep the two Gather
    // indices in range even on steps whose result is thrown away. OneHot scores the chosen token
    // 10 and the others 0, which makes the greedy choice unambiguous.
    graph.constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .constant("three", "int64", {1}, {3})
        .constant("four", "int64", {1}, {4})
        .constant("flat", "int64", {1}, {-1})
        .constant("bos", "int64", {1}, {kBos})
        .constant("eos", "int64", {1}, {kEos})
        .constant("err", "int64", {1}, {kErr})
        .constant("depth", "int64", {1}, {kVocab})
        .constant("off_on", "float", {2}, {0.0, 10.0})
        .constant("logits_shape", "int64", {3}, {1, 1, kVocab})
        .op("Shape", {"k_self"}, {"self_shape"})
        .op("Slice", {"self_shape", "three", "four"}, {"step"})
        .op("Shape", {"out_k_cross"}, {"cross_shape"})
        .op("Slice", {"cross_shape", "three", "four"}, {"length"})
        .op("Reshape", {"out_k_cross", "flat"}, {"memory"})
        .op("Less", {"step", "length"}, {"more"})
        .op("Sub", {"length", "one"}, {"last"})
        .op("Min", {"step", "last"}, {"index"})
        .op("Gather", {"memory", "index"}, {"value_f"}, {{"axis", 0}})
        .op("Cast", {"value_f"}, {"value"}, {{"to", 7}})
        .op("Sub", {"step", "one"}, {"before"})
        .op("Max", {"before", "zero"}, {"previous_index"})
        .op("Gather", {"memory", "previous_index"}, {"previous_f"}, {{"axis", 0}})
        .op("Cast", {"previous_f"}, {"previous"}, {{"to", 7}})
        .op("Equal", {"step", "zero"}, {"first"})
        .op("Where", {"first", "bos", "previous"}, {"expected"})
        .op("Reshape", {"token", "flat"}, {"given"})
        .op("Equal", {"given", "expected"}, {"ok"})
        .op("Where", {"ok", "value", "err"}, {"checked"})
        .op("Where", {"more", "checked", "eos"}, {"chosen"})
        .op("OneHot", {"chosen", "depth", "off_on"}, {"hot"})
        .op("Reshape", {"hot", "logits_shape"}, {"logits"});
    return graph;
}

// A complete, working model apart from the frontend, which has no default because its values
// decide the text. Tests name just the parts that differ.
struct Components {
    test::OnnxGraph frontend;
    test::OnnxGraph encoder = make_encoder();
    test::OnnxGraph adapter = make_adapter();
    test::OnnxGraph cross_kv = make_cross_kv();
    test::OnnxGraph decoder_kv = make_decoder_kv();
    std::string config = kConfig;
    std::vector<std::string> tokens = kTokens;
};

// Writes components under the .onnx name only; a test that wants an .ort file adds it afterwards.
// The returned directory lies inside the given home.
std::filesystem::path model_dir(const test::TempHome& home, const Components& parts) {
    const auto dir = home.root() / "streaming";
    parts.frontend.install(dir / "frontend.onnx");
    parts.encoder.install(dir / "encoder.onnx");
    parts.adapter.install(dir / "adapter.onnx");
    parts.cross_kv.install(dir / "cross_kv.onnx");
    parts.decoder_kv.install(dir / "decoder_kv.onnx");
    test::write_file(dir / "streaming_config.json", parts.config);
    test::write_file(dir / "tokenizer.bin", token_table_bytes(parts.tokens));
    return dir;
}

// Frame k holds w0 or w1, alternating.
std::vector<float> alternating_words(std::size_t frames) {
    // Alternating ids never repeat in a row, so the repeat limit can't end a long decode before
    // the token limit does.
    std::vector<float> values;
    for (std::size_t k = 0; k < frames; ++k) {
        values.push_back(static_cast<float>(k % 2 == 0 ? kW0 : kW1));
    }
    return values;
}

// "w0 w1 w0 ..." of `count` words.
std::string alternating_text(std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        text += k == 0 ? "" : " ";
        text += k % 2 == 0 ? "w0" : "w1";
    }
    return text;
}

// Says on its first step how many memory frames there are (token 2 + frames), then ends.
test::OnnxGraph frame_counting_decoder() {
    auto graph = decoder_inputs();
    // The count is the length of the cross keys: three frames choose id 5 at step 0. From step 1
    // on it gives the end token, so a transcript holds at most one entry. The fed-back token is
    // not checked here.
    graph.constant("zero", "int64", {1}, {0})
        .constant("two", "int64", {1}, {2})
        .constant("three", "int64", {1}, {3})
        .constant("four", "int64", {1}, {4})
        .constant("eos", "int64", {1}, {kEos})
        .constant("depth", "int64", {1}, {kVocab})
        .constant("off_on", "float", {2}, {0.0, 10.0})
        .constant("logits_shape", "int64", {3}, {1, 1, kVocab})
        .op("Shape", {"k_self"}, {"self_shape"})
        .op("Slice", {"self_shape", "three", "four"}, {"step"})
        .op("Shape", {"out_k_cross"}, {"cross_shape"})
        .op("Slice", {"cross_shape", "three", "four"}, {"frames"})
        .op("Equal", {"step", "zero"}, {"first"})
        .op("Add", {"frames", "two"}, {"count"})
        .op("Where", {"first", "count", "eos"}, {"chosen"})
        .op("OneHot", {"chosen", "depth", "off_on"}, {"hot"})
        .op("Reshape", {"hot", "logits_shape"}, {"logits"});
    return graph;
}

TEST(StreamingMoonshine, EveryChunkOfEightyMillisecondsRunsTheFrontend) {
    // Ids 3, 4 and 5 stand for one, two and three frames, because the counting decoder answers 2 +
    // frames.
    auto tokens = kTokens;
    tokens[3] = "one";
    tokens[4] = "two";
    tokens[5] = "three";
    test::TempHome home;
    auto engine = StreamingMoonshineEngine::load(
        model_dir(home, {.frontend = make_frontend({.values = {kW0, kW1, kW0}}),
                         .decoder_kv = frame_counting_decoder(),
                         .tokens = tokens}));
    ASSERT_TRUE(engine) << engine.error().message();
    const struct {
        std::size_t samples;
        const char* text;
    } cases[] = {
        {0, ""},          // no chunk at all
        {300, ""},        // too short for the frontend to emit a frame
        {1280, "one"},    // one chunk
        {1281, "two"},    // a second chunk of one sample
        {2860, "three"},  // two whole chunks and a partial one
    };
    // One engine serves all cases, so frames kept from an earlier call would raise the count of a
    // later one. The 300 samples must reach the frontend at their own length, since a chunk filled
    // up to 1280 would pass the threshold and emit a frame. For 2860 samples the chunks are 1280,
    // 1280 and 300, and the short last one still emits because the running total is what counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto result = engine->transcribe(std::vector<float>(c.samples, 0.0f));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->text, c.text);
        EXPECT_FALSE(result->segments);
    }
}

// The limit is the duration times 6.5, rounded up, and then held to the maximum sequence length.
// One second gives 6.5 and so 7, ten seconds give 65, and a hundred give 650, which is cut to 448,
// or to 200 when the configuration says so.
TEST(StreamingMoonshine, TokensAreLimitedBySixAndAHalfPerSecondAndMaxSeqLen) {
    const struct {
        std::size_t samples;
        const char* config;
        std::size_t tokens;
    } cases[] = {
        {16000, kConfig, 7},
        {160000, kConfig, 65},
        {1600000, kConfig, 448},
        {1600000, R"({"encoder_dim": 1, "decoder_dim": 1, "depth": 1, "nheads": 1, "head_dim": 1,
                      "vocab_size": 16, "bos_id": 1, "eos_id": 2, "d_model_frontend": 2, "c1": 3,
                      "max_seq_len": 200})",
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        test::TempHome home;
        // The longest input has 1600000 / 1280 = 1250 chunks, so each frame has its own value.
        // There are always more frames than allowed tokens, 13 against 7 in the first case, so it
        // is the limit and not the end token that stops the decode.
        auto engine = StreamingMoonshineEngine::load(model_dir(
            home,
            {.frontend = make_frontend({.values = alternating_words(1250)}), .config = c.config}));
        ASSERT_TRUE(engine) << engine.error().message();
        const auto tokens = engine->generate_tokens(std::vector<float>(c.samples, 0.0f));
        ASSERT_TRUE(tokens) << tokens.error().message();
        EXPECT_EQ(tokens->size(), c.tokens);
        // The words also show that every carry came back into the next chunk (else ERR).
        EXPECT_EQ(engine->transcribe(std::vector<float>(c.samples, 0.0f))->text,
                  alternating_text(c.tokens));
    }
}

TEST(StreamingMoonshine, NinthRepeatStopsAndTheEndTokenEndsSilently) {
    // Eight equal tokens are the longest run that is kept. In the first case the ninth is neither
    // stored nor followed by the w1 after it, which leaves 8 tokens and one warning.
    const std::vector<float> eight(8, static_cast<float>(kW0));
    std::vector<float> nine = eight;
    nine.push_back(static_cast<float>(kW0));
    nine.push_back(static_cast<float>(kW1));
    std::vector<float> eight_then_other = eight;
    // The change to w1 comes exactly where a ninth w0 would have stopped the decode, so all 9
    // tokens are kept. Later frames repeat w1, but the token limit ends the decode before they are
    // read.
    eight_then_other.push_back(static_cast<float>(kW1));
    const struct {
        const char* name;
        std::vector<float> values;
        std::size_t tokens;
        std::size_t warnings;
    } cases[] = {
        {"nine in a row", nine, 8, 1},
        {"eight in a row, then another", eight_then_other, 9, 0},
        {"end token first", {static_cast<float>(kEos), static_cast<float>(kW0)}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = StreamingMoonshineEngine::load(
            model_dir(home, {.frontend = make_frontend({.values = c.values})}));
        ASSERT_TRUE(engine) << engine.error().message();
        test::LogCapture logs;
        // 1.35 s: 17 chunks, at most 9 tokens.
        const auto tokens = engine->generate_tokens(std::vector<float>(21600, 0.0f));
        ASSERT_TRUE(tokens) << tokens.error().message();
        EXPECT_EQ(tokens->size(), c.tokens);
        EXPECT_EQ(logs.count(log::Level::Warn,
                             "Greedy decode: token 3 repeated 9 consecutive times, stopping"),
                  c.warnings);
    }
}

TEST(StreamingMoonshine, EqualScoresChooseTheLowestIndex) {
    // All-zero scores choose token 0 each step; its table entry is written out.
    auto flat = decoder_inputs();
    // A constant output ignores the memory and never gives the end token, so only the engine's own
    // limits can end this decode.
    flat.constant("scores", "float", {1, 1, kVocab}, std::vector<float>(kVocab, 0.0f))
        .op("Identity", {"scores"}, {"logits"});
    auto tokens = kTokens;
    tokens[0] = "a";
    test::TempHome home;
    auto engine = StreamingMoonshineEngine::load(model_dir(
        home,
        {.frontend = make_frontend({.values = {kW0}}), .decoder_kv = flat, .tokens = tokens}));
    ASSERT_TRUE(engine) << engine.error().message();
    // Two seconds allow 13 tokens, but the ninth equal one stops the decode, leaving eight. The
    // entry has no word-start mark, so the letters join without spaces.
    EXPECT_EQ(engine->transcribe(std::vector<float>(32000, 0.0f))->text, "aaaaaaaa");
}

TEST(StreamingMoonshine, TokenBytesBecomeTrimmedText) {
    // Hello, world, a special entry, an empty one, an id past the table, "<>" and half a euro
    // sign, then the end.
    const std::vector<float> values{kHello,     kWorld,  kSpecial,  kEmpty,
                                    kPastTable, kAngles, kHalfEuro, kEos};
    test::TempHome home;
    auto engine = StreamingMoonshineEngine::load(
        model_dir(home, {.frontend = make_frontend({.values = values})}));
    ASSERT_TRUE(engine) << engine.error().message();
    // One second allows seven tokens, which reaches as far as the half euro sign.
    const auto result = engine->transcribe(std::vector<float>(16000, 0.0f));
    ASSERT_TRUE(result) << result.error().message();
    // The space from the first word mark is trimmed while the one before world stays. The entry
    // <|x|>, the empty entry and the id without an entry add nothing, but <> is kept as ordinary
    // text. The two bytes of the cut-off character become a single replacement character.
    EXPECT_EQ(result->text, "Hello world<>\xEF\xBF\xBD");
}

TEST(StreamingMoonshine, OrtFilesArePreferredOverOnnxFiles) {
    test::TempHome home;
    // The two encoder files must behave differently, or the text could not tell which of them was
    // loaded.
    const auto dir = model_dir(home, {.frontend = make_frontend({.values = {kW0, kW1}}),
                                      .encoder = make_encoder(0, 1.0f)});
    // encoder.onnx adds one to every frame (w0 becomes w1); encoder.ort passes them through.
    test::install_ort_format(make_encoder().file(), dir / "encoder.ort");
    test::LogCapture logs;
    auto engine = StreamingMoonshineEngine::load(dir);
    ASSERT_TRUE(engine) << engine.error().message();
    // Two chunks give two frames, and 0.16 s allows 1.04 tokens, rounded up to 2, so both words
    // fit.
    EXPECT_EQ(engine->transcribe(std::vector<float>(2560, 0.0f))->text, "w0 w1");
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Loading streaming model component: " + (dir / "encoder.ort").string()),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Loaded streaming model from \"" + dir.string() + "\""),
              1u);

    // Without the .ort file the same directory must still load, now from encoder.onnx.
    std::filesystem::remove(dir / "encoder.ort");
    auto onnx_only = StreamingMoonshineEngine::load(dir);
    ASSERT_TRUE(onnx_only) << onnx_only.error().message();
    // The added one turns ids 3 and 4 into 4 and 5, which are w1 and Hello.
    EXPECT_EQ(onnx_only->transcribe(std::vector<float>(2560, 0.0f))->text, "w1 Hello");
}

TEST(StreamingMoonshine, LoadStopsAtTheFirstMissingFile) {
    test::TempHome home;
    const auto dir = model_dir(home, {.frontend = make_frontend({.values = {kW0}})});
    std::filesystem::remove(dir / "streaming_config.json");
    // All the components are still in place here, so the error can only come from the
    // configuration.
    EXPECT_EQ(StreamingMoonshineEngine::load(dir).error().message(),
              "model not found: " + (dir / "streaming_config.json").string());
    // The file now exists but its JSON is cut off, which must give a configuration error rather
    // than a missing model.
    test::write_file(dir / "streaming_config.json", "{\"depth\": 1,");
    EXPECT_EQ(StreamingMoonshineEngine::load(dir).error().kind(), EngineErrorKind::Config);
    test::write_file(dir / "streaming_config.json", kConfig);

    // A missing frontend fails before any later component or the token table is looked at.
    std::filesystem::remove(dir / "frontend.onnx");
    // Removing these as well makes the order visible: if either were looked at before the
    // frontend, the message would name it instead.
    std::filesystem::remove(dir / "decoder_kv.onnx");
    std::filesystem::remove(dir / "tokenizer.bin");
    test::LogCapture logs;
    // When neither form of a component exists, the message names the .ort path, the preferred one.
    EXPECT_EQ(StreamingMoonshineEngine::load(dir).error().message(),
              "model not found: " + (dir / "frontend.ort").string());
    EXPECT_EQ(logs.count(log::Level::Info, "Loading streaming model component"), 0u);
}

// Checks that unusable tensors come back as errors naming the output, with its shape or its value
// count. Load accepts every one of these models; the mismatch shows only once a component has run.
TEST(StreamingMoonshine, MalformedComponentsGiveInferenceErrors) {
    const auto words = std::vector<float>{kW0, kW1, kW0};
    // Changes one number in an otherwise valid configuration, so that the graphs stay the same and
    // the engine's expectation moves away from them.
    const auto with_config = [&](std::string_view key, int value) {
        auto config = nlohmann::json::parse(kConfig);
        config[std::string(key)] = value;
        return config.dump();
    };
    // The checks are of two kinds. A wrong rank or frame width is reported with the shape, and too
    // few values with their count: with decoder_dim 2, two frames need 4 values but memory holds
    // 2. The same sum applies to two heads. Having more than needed is not an error, as the
    // 80-value sample buffer shows.
    const struct {
        const char* name;
        Components parts;
        std::string message;
    } cases[] = {
        {"features of two dimensions",
         {.frontend = make_frontend({.values = words, .flat_features = true})},
         "inference error: features has the shape [1, 1], but [1, frames, encoder_dim] is needed"},
        {"features narrower than encoder_dim",
         {.frontend = make_frontend({.values = words}), .config = with_config("encoder_dim", 2)},
         "inference error: features has the shape [1, 1, 1], but [1, frames, encoder_dim] with "
         "that encoder_dim is needed"},
        {"short sample buffer",
         {.frontend = make_frontend({.values = words, .sample_buffer_values = 50})},
         "inference error: sample_buffer_out holds 50 values, fewer than the configuration needs"},
        {"no conv2 carry",
         {.frontend = make_frontend({.values = words, .conv2_output = false})},
         "inference error: Missing output: conv2_buffer_out"},
        {"encoder gives fewer frames",
         {.frontend = make_frontend({.values = words}), .encoder = make_encoder(1)},
         "inference error: Encoder window misaligned: start=0, new_frames=2, total=1"},
        {"encoded of two dimensions",
         {.frontend = make_frontend({.values = words}), .encoder = make_encoder(0, 0.0f, true)},
         "inference error: encoded has the shape [2, 1], but [1, frames, encoder_dim] is needed"},
        {"memory narrower than decoder_dim",
         {.frontend = make_frontend({.values = words}), .config = with_config("decoder_dim", 2)},
         "inference error: memory holds 2 values, fewer than the configuration needs"},
        {"cross keys of three dimensions",
         {.frontend = make_frontend({.values = words}), .cross_kv = make_cross_kv(true)},
         "inference error: k_cross has the shape [1, 1, 2], but [depth, 1, nheads, length, "
         "head_dim] is needed"},
        {"cross keys for fewer heads",
         {.frontend = make_frontend({.values = words}), .config = with_config("nheads", 2)},
         "inference error: k_cross holds 2 values, fewer than the configuration needs"},
        {"self keys of three dimensions",
         {.frontend = make_frontend({.values = words}), .decoder_kv = make_decoder_kv(true)},
         "inference error: out_k_self has the shape [1, 1, 1], but [depth, 1, nheads, length, "
         "head_dim] is needed"},
        {"fewer scores than vocab_size",
         {.frontend = make_frontend({.values = words}), .config = with_config("vocab_size", 100)},
         "inference error: logits holds 16 values, fewer than the configuration needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = StreamingMoonshineEngine::load(model_dir(home, c.parts));
        ASSERT_TRUE(engine) << engine.error().message();
        // Two full chunks give two frames, which is where the 2 in the expected shapes and counts
        // comes from. The features errors show one frame, as each frontend run emits one.
        const auto result = engine->transcribe(std::vector<float>(2560, 0.0f));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        // The same engine is used again after its failure, and with no samples there is no chunk
        // to run, so even a malformed model gives an empty text.
        EXPECT_EQ(engine->transcribe({})->text, "") << "an empty buffer runs no component";
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::moonshine_streaming
