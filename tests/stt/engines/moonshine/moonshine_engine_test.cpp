/*
 * Runs the Moonshine engine end to end on tiny ONNX graphs built in code, so that the tokens it
 * should choose are known beforehand. A test writes an encoder, a decoder and a tokenizer into a
 * temporary folder, loads the engine from it, and compares text, tokens, log or error.
 * scripted_decoder checks the inputs of each step and answers ERR when they are wrong, while
 * successor_decoder maps the last token to the next. The audio length limits the number of steps,
 * so the sample count is part of the setup.
 */
#include "stt/engines/moonshine/moonshine_engine.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "stt/engines/transcribe_samples.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::moonshine {
namespace {

// These ids must match the vocabulary in kTokenizer, and kVocab is also the width of the logits.
// Id 1 is the start token and 2 the end token. ERR is not marked special, so wrong decoder inputs
// show up as ERR in the text.
constexpr int kHello = 3, kWorld = 4, kA = 5, kB = 6, kErr = 7;
constexpr int kVocab = 8;
constexpr char kTokenizer[] = R"({"model": {"vocab": {
    "<unk>": 0, "<s>": 1, "</s>": 2, "▁Hello": 3, "▁world": 4, "a": 5, "b": 6, "▁ERR": 7}},
    "added_tokens": [{"id": 0, "special": true}, {"id": 1, "special": true},
                     {"id": 2, "special": true}]})";

test::OnnxGraph encoder(bool with_mask) {
    test::OnnxGraph graph;
    graph.input("input_values", "float", {1, "n"});
    if (with_mask) {
        graph.input("attention_mask", "int64", {1, "n"});
    }
    // ReduceMean over the samples gives [1, 1] and Unsqueeze at axis 2 makes it [1, 1, 1], the
    // shape the decoders declare for encoder_hidden_states. The mask, when declared, feeds no
    // node.
    graph.output("last_hidden_state", "float", {1, 1, 1})
        .constant("axis", "int64", {1}, {2})
        .op("ReduceMean", {"input_values"}, {"mean"}, {{"axes", {1}}, {"keepdims", 1}})
        .op("Unsqueeze", {"mean", "axis"}, {"last_hidden_state"});
    return graph;
}

// The decoder inputs of the base model: 8 layers of 8 heads of size 52.
test::OnnxGraph decoder_inputs(bool with_mask) {
    test::OnnxGraph graph;
    graph.input("input_ids", "int64", {1, 1})
        .input("encoder_hidden_states", "float", {1, 1, 1})
        .input("use_cache_branch", "bool", {1});
    if (with_mask) {
        graph.input("encoder_attention_mask", "int64", {1, "n"});
    }
    // This declares 8 x 2 x 2 = 32 cache inputs. Their first dimension, P, is the free one: it is
    // 0 for an empty cache, and scripted_decoder extends it along axis 0.
    for (int layer = 0; layer < 8; ++layer) {
        for (const char* kind : {"decoder", "encoder"}) {
            for (const char* part : {"key", "value"}) {
                graph.input(fmt::format("past_key_values.{}.{}.{}", layer, kind, part), "float",
                            {"P", 8, 1, 52});
            }
        }
    }
    // flat reshapes the [1, 1] token id to a list of one, and logits_shape restores the [batch,
    // positions, vocabulary] layout. With off_on, OneHot gives the chosen token 10 and the others
    // 0, so the highest logit is unambiguous.
    graph.constant("flat", "int64", {1}, {1})
        .constant("logits_shape", "int64", {3}, {1, 1, kVocab})
        .constant("depth", "int64", {1}, {kVocab})
        .constant("off_on", "float", {2}, {0.0, 10.0});
    return graph;
}

// Emits script[s] on step s, the step read from the length of the layer-0 decoder cache, which
// the model grows by one position per step. ERR instead when the inputs are not what the step
// should get: the previous token (1 at first), use_cache_branch false only at first, and an
// encoder cache filled on the first step and never again.
test::OnnxGraph scripted_decoder(const std::vector<std::int64_t>& script, bool with_mask = true) {
    // previous holds the token that each step should be given: for the script 3, 4, 2 it is 1, 3,
    // 4. The script needs at least one token, since the copy ends at script.end() - 1.
    std::vector<std::int64_t> previous{1};
    previous.insert(previous.end(), script.begin(), script.end() - 1);
    const auto steps = static_cast<std::int64_t>(script.size());
    auto graph = decoder_inputs(with_mask);
    // On the first step both caches have length 0, so use_cache_branch must be false and the id 1.
    // The graph returns a longer encoder cache on every step: an engine that took it again would
    // feed length 2 on the third step, where Min(step, 1) expects 1, and get ERR. Min with last
    // keeps the Gather index inside the script when more steps run than it has tokens. Only the
    // two layer-0 keys are returned, so the engine has to cope without the other cache outputs.
    graph.output("logits", "float", {1, 1, kVocab})
        .output("present.0.decoder.key", "float", {"Q", 8, 1, 52})
        .output("present.0.encoder.key", "float", {"R", 8, 1, 52})
        .constant("position", "float", {1, 8, 1, 52}, std::vector<float>(8 * 52, 0.5f))
        .constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .constant("script", "int64", {steps}, script)
        .constant("previous", "int64", {steps}, previous)
        .constant("last", "int64", {1}, {steps - 1})
        .constant("err", "int64", {1}, {kErr})
        .op("Concat", {"past_key_values.0.decoder.key", "position"}, {"present.0.decoder.key"},
            {{"axis", 0}})
        .op("Concat", {"past_key_values.0.encoder.key", "position"}, {"present.0.encoder.key"},
            {{"axis", 0}})
        .op("Shape", {"past_key_values.0.decoder.key"}, {"decoder_shape"})
        .op("Slice", {"decoder_shape", "zero", "one"}, {"step"})
        .op("Shape", {"past_key_values.0.encoder.key"}, {"encoder_shape"})
        .op("Slice", {"encoder_shape", "zero", "one"}, {"encoder_length"})
        .op("Greater", {"step", "zero"}, {"later"})
        .op("Equal", {"later", "use_cache_branch"}, {"cache_ok"})
        .op("Min", {"step", "one"}, {"encoder_expected"})
        .op("Equal", {"encoder_length", "encoder_expected"}, {"encoder_ok"})
        .op("Min", {"step", "last"}, {"index"})
        .op("Gather", {"previous", "index"}, {"previous_expected"}, {{"axis", 0}})
        .op("Reshape", {"input_ids", "flat"}, {"ids"})
        .op("Equal", {"ids", "previous_expected"}, {"ids_ok"})
        .op("And", {"cache_ok", "encoder_ok"}, {"inputs_ok"})
        .op("And", {"inputs_ok", "ids_ok"}, {"ok"})
        .op("Gather", {"script", "index"}, {"wanted"}, {{"axis", 0}})
        .op("Where", {"ok", "wanted", "err"}, {"token"})
        .op("OneHot", {"token", "depth", "off_on"}, {"hot"})
        .op("Reshape", {"hot", "logits_shape"}, {"logits"});
    return graph;
}

// Returns no cache outputs; the next token follows from the previous one alone.
test::OnnxGraph successor_decoder(const std::vector<std::int64_t>& next, bool with_mask = false) {
    // Row i of successors holds the logits that follow token i, so Gather with the input id picks
    // the answer. No node reads the cache or use_cache_branch.
    auto graph = decoder_inputs(with_mask);
    graph.output("logits", "float", {1, 1, kVocab})
        .constant("successors", "float", {kVocab, kVocab}, test::one_hot_rows(next, kVocab))
        .op("Reshape", {"input_ids", "flat"}, {"ids"})
        .op("Gather", {"successors", "ids"}, {"rows"}, {{"axis", 0}})
        .op("Reshape", {"rows", "logits_shape"}, {"logits"});
    return graph;
}

std::filesystem::path model_dir(const test::TempHome& home, const test::OnnxGraph& encoder,
                                const test::OnnxGraph& decoder) {
    const auto dir = home.root() / "moonshine";
    encoder.install(dir / "encoder_model.onnx");
    decoder.install(dir / "decoder_model_merged.onnx");
    test::write_file(dir / "tokenizer.json", kTokenizer);
    return dir;
}

// At 16000 samples per second this allows six decoding steps, enough for two words and the end
// token.
const std::vector<float> kOneSecond(16000, 0.01f);

TEST(Moonshine, ScriptedDecoderGivesTextWithoutSegments) {
    test::TempHome home;
    auto engine = MoonshineEngine::load(
        model_dir(home, encoder(true), scripted_decoder({kHello, kWorld, 2})));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ(engine->variant(), 7);
    const auto result = transcribe_samples(*engine, kOneSecond);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "Hello world");
    EXPECT_FALSE(result->segments);
}

TEST(Moonshine, AttentionMasksAreSentOnlyWhenDeclared) {
    // ONNX Runtime refuses an input name that the graph does not declare, and a run that lacks a
    // declared one, so a mask wrongly sent or left out makes transcribe fail.
    for (const bool encoder_mask : {false, true}) {
        for (const bool decoder_mask : {false, true}) {
            SCOPED_TRACE(
                fmt::format("encoder mask {}, decoder mask {}", encoder_mask, decoder_mask));
            test::TempHome home;
            auto engine = MoonshineEngine::load(model_dir(
                home, encoder(encoder_mask), scripted_decoder({kHello, kWorld, 2}, decoder_mask)));
            ASSERT_TRUE(engine) << engine.error().message();
            const auto result = engine->transcribe(kOneSecond);
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result->text, "Hello world");
        }
    }
}

TEST(Moonshine, DurationBoundsTheAudioAndTheSteps) {
    test::TempHome home;
    auto scripted = MoonshineEngine::load(
        model_dir(home, encoder(false), scripted_decoder({kHello, kWorld, 2}, false)));
    ASSERT_TRUE(scripted) << scripted.error().message();
    // 1599 samples are 0.0999 s and 1024001 are 64.00006 s, each one sample outside the limits.
    // The message rounds to two decimals, so the printed value looks allowed. Exactly 1600 and
    // 1024000 samples are accepted below.
    EXPECT_EQ(scripted->transcribe(std::vector<float>(1599, 0.0f)).error().message(),
              "inference error: Audio duration must be between 0.1s and 64s, got 0.10s");
    EXPECT_EQ(scripted->transcribe(std::vector<float>(1024001, 0.0f)).error().message(),
              "inference error: Audio duration must be between 0.1s and 64s, got 64.00s");
    // A tenth of a second allows one step.
    EXPECT_EQ(scripted->transcribe(std::vector<float>(1600, 0.0f))->text, "Hello");

    // 64 seconds allow 384 steps of a decoder that alternates a and b without end.
    test::TempHome long_home;
    // Tokens without a successor of their own lead to 2, the end token. The chain 1, a, b, a, b
    // never reaches it and never has two equal tokens in a row, so only the step limit can end it.
    std::vector<std::int64_t> next(kVocab, 2);
    next[1] = kA;
    next[kA] = kB;
    next[kB] = kA;
    auto endless =
        MoonshineEngine::load(model_dir(long_home, encoder(false), successor_decoder(next)));
    ASSERT_TRUE(endless) << endless.error().message();
    // The result includes the start token, so 384 steps give 385 entries.
    const auto tokens = endless->generate_tokens(std::vector<float>(1024000, 0.0f), 384);
    ASSERT_TRUE(tokens) << tokens.error().message();
    EXPECT_EQ(tokens->size(), 385u);
    EXPECT_EQ(tokens->front(), 1);
    std::string expected;
    for (int i = 0; i < 192; ++i) {
        expected += "ab";
    }
    EXPECT_EQ(endless->transcribe(std::vector<float>(1024000, 0.0f))->text, expected);
}

TEST(Moonshine, NinthRepeatStopsDecodingWithAWarning) {
    // The ninth a stops decoding and is left out of the text, so eight remain and the b after it
    // never comes. Eight in a row do not stop it. kOneSecond would be too short here, as its six
    // steps end before the ninth repeat.
    const struct {
        const char* name;
        std::vector<std::int64_t> script;
        const char* text;
        std::size_t warnings;
    } cases[] = {
        {"nine in a row", {kA, kA, kA, kA, kA, kA, kA, kA, kA, kB, 2}, "aaaaaaaa", 1},
        {"eight in a row, then another", {kA, kA, kA, kA, kA, kA, kA, kA, kB, 2}, "aaaaaaaab", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine =
            MoonshineEngine::load(model_dir(home, encoder(true), scripted_decoder(c.script)));
        ASSERT_TRUE(engine) << engine.error().message();
        test::LogCapture logs;
        // Two seconds allow twelve steps.
        EXPECT_EQ(engine->transcribe(std::vector<float>(32000, 0.0f))->text, c.text);
        EXPECT_EQ(logs.count(log::Level::Warn,
                             "Greedy decode: token 5 repeated 9 consecutive times, stopping"),
                  c.warnings);
    }
}

TEST(Moonshine, EndTokenFirstLeavesOnlyTheStartToken) {
    test::TempHome home;
    auto engine = MoonshineEngine::load(model_dir(home, encoder(true), scripted_decoder({2})));
    ASSERT_TRUE(engine) << engine.error().message();
    // The end token is not part of the result, while the start token is; being special, it then
    // drops out of the text.
    EXPECT_EQ(engine->generate_tokens(kOneSecond, 6).value(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(engine->transcribe(kOneSecond)->text, "");
}

TEST(Moonshine, DecoderWithoutCacheOutputsKeepsTheEmptyCache) {
    // This decoder still declares all 32 cache inputs, so the engine has to feed the empty ones
    // again on the later steps for the run to succeed.
    std::vector<std::int64_t> next(kVocab, 2);
    next[1] = kHello;
    next[kHello] = kWorld;
    test::TempHome home;
    auto engine =
        MoonshineEngine::load(model_dir(home, encoder(true), successor_decoder(next, true)));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ(engine->transcribe(kOneSecond)->text, "Hello world");
}

TEST(Moonshine, MissingFilesAreReportedWithTheirPaths) {
    test::TempHome home;
    const auto dir = home.root() / "moonshine";
    // The steps build on the same folder, and each added file moves the error on to the next one:
    // encoder, decoder, tokenizer. The last file is valid JSON but has no vocabulary.
    std::filesystem::create_directories(dir);
    EXPECT_EQ(MoonshineEngine::load(dir).error().message(),
              "model not found: " + (dir / "encoder_model.onnx").string());
    encoder(true).install(dir / "encoder_model.onnx");
    EXPECT_EQ(MoonshineEngine::load(dir).error().message(),
              "model not found: " + (dir / "decoder_model_merged.onnx").string());
    scripted_decoder({2}).install(dir / "decoder_model_merged.onnx");
    EXPECT_EQ(MoonshineEngine::load(dir).error().message(),
              "model not found: " + (dir / "tokenizer.json").string());
    test::write_file(dir / "tokenizer.json", "{}");
    EXPECT_EQ(MoonshineEngine::load(dir).error().message(),
              "config error: No vocabulary found in tokenizer.json");
}

TEST(Moonshine, MalformedModelsGiveInferenceErrors) {
    // count must be the product of dims, for example 0 for [1, 0, 8], because the table constant
    // is declared with that shape.
    const auto constant_logits = [](std::vector<std::int64_t> dims, std::size_t count) {
        auto graph = decoder_inputs(false);
        graph.output("logits", "float", dims)
            .constant("table", "float", dims, std::vector<float>(count, 0.0f))
            .op("Identity", {"table"}, {"logits"});
        return graph;
    };
    test::OnnxGraph renamed_encoder;
    renamed_encoder.input("input_values", "float", {1, "n"})
        .output("hidden", "float", {1, "n"})
        .op("Identity", {"input_values"}, {"hidden"});
    auto no_logits = decoder_inputs(false);
    no_logits.output("scores", "float", {1, 1, kVocab})
        .constant("table", "float", {1, 1, kVocab}, std::vector<float>(kVocab, 0.0f))
        .op("Identity", {"table"}, {"scores"});
    // The logits are well formed and choose Hello, so the int64 cache output is the only thing
    // left to fail on.
    auto integer_cache = decoder_inputs(false);
    integer_cache.output("logits", "float", {1, 1, kVocab})
        .output("present.0.decoder.key", "int64", {1})
        .constant("table", "float", {1, 1, kVocab}, test::one_hot_rows({kHello}, kVocab))
        .constant("cache", "int64", {1}, {0})
        .op("Identity", {"table"}, {"logits"})
        .op("Identity", {"cache"}, {"present.0.decoder.key"});
    const struct {
        const char* name;
        test::OnnxGraph encoder;
        test::OnnxGraph decoder;
        const char* message;
    } cases[] = {
        {"logits of two dimensions", encoder(false), constant_logits({1, kVocab}, kVocab),
         "inference error: The decoder gave logits of the shape [1, 8], not [batch, positions, "
         "vocabulary]."},
        {"logits without positions", encoder(false), constant_logits({1, 0, kVocab}, 0),
         "inference error: The decoder gave logits of the shape [1, 0, 8], not [batch, "
         "positions, vocabulary]."},
        {"logits without a batch item", encoder(false), constant_logits({0, 1, kVocab}, 0),
         "inference error: The decoder gave logits of the shape [0, 1, 8], not [batch, "
         "positions, vocabulary]."},
        {"no hidden state", renamed_encoder, scripted_decoder({2}, false),
         "inference error: Missing output: last_hidden_state"},
        {"no logits", encoder(false), no_logits, "inference error: Missing output: logits"},
        {"cache output of integers", encoder(false), integer_cache,
         "inference error: output 'present.0.decoder.key' holds int64 values, not float"},
    };
    // Loading succeeds in every case and the error comes from transcribe. The second call must
    // give the same message, so nothing from the failed run may carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = MoonshineEngine::load(model_dir(home, c.encoder, c.decoder));
        ASSERT_TRUE(engine) << engine.error().message();
        EXPECT_EQ(engine->transcribe(kOneSecond).error().message(), c.message);
        EXPECT_EQ(engine->transcribe(kOneSecond).error().message(), c.message)
            << "a failed call leaves the engine usable";
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::moonshine
