/*
 * Runs the GigaAM engine on tiny ONNX graphs whose scores are known beforehand, so the text shows
 * what the engine itself does. A graph and a vocabulary are written to a temporary home, the
 * engine is loaded from that directory, and samples pass through mel features, the model and CTC
 * decoding to text. Most graphs ignore the features; one hands them back as scores to check their
 * layout. Faults in the files show up at load, and scores of a wrong shape at transcription.
 */
#include "stt/engines/gigaam/gigaam_engine.h"

#include <cmath>
#include <numbers>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "stt/engines/transcribe_samples.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::gigaam {
namespace {

constexpr int kScores = 40;  // classes of the scripted model; 35 to 39 lie past the vocabulary

// Ids 0 to 33 with no "<blk>" line: the blank is 34.
std::string vocab_txt(std::string_view replace_first_line = "") {
    // A replacement takes the place of id 0's line, so it must bring its own newline.
    std::string text = replace_first_line.empty() ? "<unk> 0\n" : std::string(replace_first_line);
    // The escaped bytes are U+2581, the mark for the start of a word; "lo" lacks it and so joins
    // the piece before it.
    text += "\xE2\x96\x81hel 1\nlo 2\n\xE2\x96\x81world 3\n\xE2\x96\x81's 4\n";
    // Filler entries up to 33 make 34 the first class after the vocabulary.
    for (int id = 5; id <= 33; ++id) {
        text += fmt::format("x{} {}\n", id, id);
    }
    return text;
}

// Declares the input and output names and shapes the engine works with: 64 bands by T frames going
// in, and F frames by V classes coming out. The nodes in between are up to the caller.
test::OnnxGraph inputs(test::OnnxGraph graph = {}) {
    graph.input("features", "float", {1, 64, "T"})
        .input("feature_lengths", "int64", {1})
        .output("log_probs", "float", {1, "F", "V"});
    return graph;
}

// Frame by frame: ▁hel, lo, blank, <unk>, ▁world, a class past the vocabulary, ▁'s, blank;
// cut to feature_lengths frames.
test::OnnxGraph scripted_model() {
    auto graph = inputs();
    graph
        .constant("table", "float", {1, 8, kScores},
                  test::one_hot_rows({1, 2, 34, 0, 3, 38, 4, 34}, kScores))
        .constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .op("Slice", {"table", "zero", "feature_lengths", "one"}, {"log_probs"});
    return graph;
}

// Writes the model under its int8 name, so tests that use this also cover loading that file.
std::filesystem::path model_dir(const test::TempHome& home, const test::OnnxGraph& graph,
                                const std::string& vocab = vocab_txt()) {
    const auto dir = home.root() / "gigaam";
    graph.install(dir / "model.int8.onnx");
    test::write_file(dir / "vocab.txt", vocab);
    return dir;
}

TEST(GigaAM, BlankIsTheClassAfterTheVocabularyWithoutABlankLine) {
    test::TempHome home;
    test::LogCapture logs;
    auto engine = GigaAMEngine::load(model_dir(home, scripted_model()));
    ASSERT_TRUE(engine) << engine.error().message();
    // The highest id is 33 and no line names a blank, so the blank is 34.
    EXPECT_EQ(engine->blank_idx(), 34u);
    EXPECT_EQ(logs.count(log::Level::Info, "Loaded vocabulary with 34 tokens, blank_idx=34"), 1u);

    // <unk> and the class past the vocabulary vanish; the apostrophe joins its word.
    const auto result = engine->transcribe(std::vector<float>(1600, 0.0f));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "hello world's");
    EXPECT_FALSE(result->segments);
}

TEST(GigaAM, BlankLineInTheVocabularyNamesTheBlank) {
    test::TempHome home;
    // Id 1 is now listed as both the blank and "▁hel". The blank wins, so frame 0 is dropped and
    // the text starts at "lo"; class 34 is then just another class with no token.
    auto engine = GigaAMEngine::load(model_dir(home, scripted_model(), vocab_txt("<blk> 1\n")));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ(engine->blank_idx(), 1u);
    EXPECT_EQ(engine->transcribe(std::vector<float>(1600, 0.0f))->text, "lo world's");
}

TEST(GigaAM, FrameCountFollowsTheWindowAndHop) {
    test::TempHome home;
    auto engine = GigaAMEngine::load(model_dir(home, scripted_model()));
    ASSERT_TRUE(engine) << engine.error().message();
    const struct {
        std::size_t samples;
        // Frames are 1 + (samples - 320) / 160, rounded down, and none below 320. So 479 samples
        // give one frame, which reads "hel", and 480 give two, which read "hello".
        const char* text;
    } cases[] = {{0, ""}, {319, ""}, {320, "hel"}, {479, "hel"}, {480, "hello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto result = transcribe_samples(*engine, std::vector<float>(c.samples, 0.0f));
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->text, c.text);
    }
}

TEST(GigaAM, FeaturesReachTheModelAsBandsByFrames) {
    // The model's scores are its features transposed back, so a 1 kHz tone's band (22) wins
    // every frame.
    auto graph = inputs();
    // Turns [1, 64, T] into [1, T, 64], so each band becomes a class. Features passed as frames by
    // bands would not fit the declared input.
    graph.op("Transpose", {"features"}, {"log_probs"}, {{"perm", {0, 2, 1}}});
    // The blank is set to band 63, far from the tone's band 22, so it cannot hide the result.
    std::string vocab = "<blk> 63\n\xE2\x96\x81tone 22\n";
    test::TempHome home;
    auto engine = GigaAMEngine::load(model_dir(home, graph, vocab));
    ASSERT_TRUE(engine) << engine.error().message();
    std::vector<float> samples(3200);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * i / 16000.0f);
    }
    // Band 22 wins every frame, and the repeats merge into a single "tone".
    EXPECT_EQ(engine->transcribe(samples)->text, "tone");
}

TEST(GigaAM, MissingFilesAreReportedWithTheirPaths) {
    test::TempHome home;
    const auto dir = home.root() / "gigaam";
    std::filesystem::create_directories(dir);
    // With both files absent the model is reported first, under its plain name; the vocabulary is
    // reported once a model is there.
    EXPECT_EQ(GigaAMEngine::load(dir).error().message(),
              "model not found: " + (dir / "model.onnx").string());
    scripted_model().install(dir / "model.onnx");
    EXPECT_EQ(GigaAMEngine::load(dir).error().message(),
              "model not found: " + (dir / "vocab.txt").string());
}

TEST(GigaAM, MalformedModelsGiveInferenceOrConfigErrors) {
    // A model that gives zeros of the stated shape whatever it is fed. A zero dimension makes the
    // count 0 and the table empty.
    const auto constant_scores = [](std::vector<std::int64_t> dims) {
        std::size_t count = 1;
        for (const auto d : dims) {
            count *= static_cast<std::size_t>(d);
        }
        test::OnnxGraph graph;
        graph.input("features", "float", {1, 64, "T"})
            .input("feature_lengths", "int64", {1})
            .output("log_probs", "float", dims)
            .constant("table", "float", dims, std::vector<float>(count, 0.0f))
            .op("Identity", {"table"}, {"log_probs"});
        return graph;
    };
    const struct {
        const char* name;
        test::OnnxGraph graph;
        std::string vocab;
        std::size_t samples;
        // Empty where transcription must succeed; "{dir}" stands for the temporary directory,
        // known only at run time.
        std::string message;
    } cases[] = {
        {"scores of two dimensions", constant_scores({5, 40}), vocab_txt(), 1600,
         "inference error: CTC scores have the shape [5, 40], not [batch, time, classes]"},
        {"scores without classes", constant_scores({1, 5, 0}), vocab_txt(), 1600,
         "inference error: CTC scores have the shape [1, 5, 0], not [batch, time, classes]"},
        {"two batch items", constant_scores({2, 5, 40}), vocab_txt(), 1600,
         "inference error: CTC scores hold 2 batch items but 1 valid lengths were given"},
        {"absurd vocabulary id", scripted_model(), "a 0\nb 4294967296\n", 1600,
         "config error: Token id 4294967296 in {dir}/vocab.txt is larger than 16777215, the "
         "largest id a vocabulary may hold."},
        {"too little audio never reaches the model", constant_scores({5, 40}), vocab_txt(), 319,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto dir = model_dir(home, c.graph, c.vocab);
        std::string expected = c.message;
        if (const auto at = expected.find("{dir}"); at != std::string::npos) {
            expected.replace(at, 5, dir.string());
        }
        auto engine = GigaAMEngine::load(dir);
        // The vocabulary error ends the case here, at load; the wrong score shapes get past
        // loading and fail in transcribe.
        if (!engine) {
            EXPECT_EQ(engine.error().message(), expected);
            continue;
        }
        const auto result = engine->transcribe(std::vector<float>(c.samples, 0.0f));
        EXPECT_EQ(result ? std::string() : result.error().message(), expected);
        if (result) {
            EXPECT_EQ(result->text, "");
        }
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::gigaam
