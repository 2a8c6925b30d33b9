/*
 * Builds tiny ONNX graphs whose scores are known in advance and runs the real engine on them, so
 * that each expected text and time follows from a table. A test picks a graph, model_dir writes it
 * with a token list into a temporary home, load reads both, and transcribe is given silence or a
 * tone. The regular graphs put four tag frames first and mostly cut their output to the stacked
 * rows plus 4, while the Nano graph takes features alone and has no tags. The tests cover token
 * times, metadata settings, language ids, the choice of model file and the exact error messages.
 */
#include "stt/engines/sense_voice/sense_voice_engine.h"

#include <cmath>
#include <map>
#include <numbers>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::sense_voice {
namespace {

using Metadata = std::map<std::string, std::string>;

// The width of the score tables. It has to exceed the highest token id used, which is 20 + 15 = 35
// for the last language token.
constexpr int kVocab = 40;
constexpr int kBlank = 0;
constexpr int kHello = 5, kWorld = 6, kI = 7, kApostropheM = 8, kItn = 9, kPlain = 10, kLoud = 11;
constexpr int kLang0 = 20;  // "▁lang{L}" is token 20 + L
// These ids fill output frames 0 to 3 of the regular graphs, and their text must never reach a
// result. A leaked tag would show up as "<|en|>" or the like in the expected strings.
const std::vector<std::int64_t> kTags{1, 2, 3, 4};

// Each line is a token, a space and its id. The bytes E2 96 81 are the word mark "▁" in UTF-8,
// which becomes a space in the joined text but stays in the text of a segment. Ids 12 to 19 and 36
// to 39 have no entry, so no table may score them highest.
std::string tokens_txt() {
    std::string text =
        "<blank> 0\n<|en|> 1\n<|NEUTRAL|> 2\n<|Speech|> 3\n<|withitn|> 4\n"
        "\xE2\x96\x81Hello 5\n\xE2\x96\x81world 6\n\xE2\x96\x81I 7\n\xE2\x96\x81'm 8\n"
        "\xE2\x96\x81itn 9\n\xE2\x96\x81plain 10\n\xE2\x96\x81loud 11\n";
    // One token for each id from 0 to 15 makes the id the engine passed readable in the
    // transcript: id 4 is token 24 and reads "lang4".
    for (int language = 0; language < 16; ++language) {
        text += fmt::format("\xE2\x96\x81lang{} {}\n", language, kLang0 + language);
    }
    return text;
}

// The four inputs of the regular kind; the features' width is free so that stacking settings
// from the metadata can change it.
test::OnnxGraph regular_inputs(const Metadata& metadata, std::string_view score_type = "float") {
    // Only declares the interface and shared constants. The caller must still add the node that
    // produces "logits", and its element type must agree with score_type.
    test::OnnxGraph graph;
    graph.input("x", "float", {1, "T", "W"})
        .input("x_length", "int32", {1})
        .input("language", "int32", {1})
        .input("text_norm", "int32", {1})
        .output("logits", score_type, {1, "F", "V"})
        .constant("zero", "int64", {1}, {0})
        .constant("one", "int64", {1}, {1})
        .constant("four", "int64", {1}, {4});
    // Metadata is copied key by key, so a key left out of the map is truly absent from the model,
    // which is how the tests reach the engine's defaults and its missing-key error.
    for (const auto& [key, value] : metadata) {
        graph.metadata(key, value);
    }
    return graph;
}

// Cuts `table` ([1, frames, V]) to x_length + 4 frames, as long as a real model's output.
test::OnnxGraph& slice_to_length(test::OnnxGraph& graph, const std::string& table) {
    // In ONNX, type 7 is int64. The int32 length must be cast before it can be added to "four" or
    // serve as an end beside the int64 start. Slice then cuts axis 1 from 0 to the sum: 7 rows
    // keep frames 0 to 10. An end past the table is clamped, so a table needs at least as many
    // frames as the longest audio gives.
    return graph.op("Cast", {"x_length"}, {"length"}, {{"to", 7}})
        .op("Add", {"length", "four"}, {"frames"})
        .op("Slice", {table, "zero", "frames", "one"}, {"logits"});
}

// Scores read from a fixed table: four tags, Hello on frames 5 and 6, world on 9, I on 14.
test::OnnxGraph scripted_model(const Metadata& metadata = {{"vocab_size", "40"}}) {
    // Unset frames are blank. The 24 frames are enough for 20 stacked rows, more than the 15 that
    // the largest case here produces.
    std::vector<std::int64_t> best(24, kBlank);
    std::copy(kTags.begin(), kTags.end(), best.begin());
    // The same token on two neighbouring frames must come out once, which checks that repeats are
    // merged.
    best[5] = best[6] = kHello;
    best[9] = kWorld;
    // With the default stacking, half a second gives 11 output frames, so frame 14 is cut off and
    // "I" stays unread. It appears only when a smaller shift gives more rows.
    best[14] = kI;
    auto graph = regular_inputs(metadata);
    graph.constant("table", "float", {1, 24, kVocab}, test::one_hot_rows(best, kVocab));
    // The helper returns a reference to the local graph, and returning by value here copies it
    // before the local goes away.
    return slice_to_length(graph, "table");
}

// Four tags, then "▁lang{language}" and "▁itn" / "▁plain" chosen by the language and
// normalisation ids the engine passes.
test::OnnxGraph language_model(const Metadata& metadata) {
    std::vector<std::int64_t> languages;
    std::vector<std::int64_t> norms;
    for (int id = 0; id < 16; ++id) {
        // Row id of the table holds two frames: the token for that id, then a blank.
        languages.insert(languages.end(), {kLang0 + id, kBlank});
        // Only ids 14 and 15 have a token here. Any other normalisation id gives blanks, so a
        // wrong one shows as a missing word.
        norms.insert(norms.end(), {id == 14 ? kItn : id == 15 ? kPlain : kBlank, kBlank});
    }
    // Gather with a one-element index keeps a first dimension of 1, so the chosen parts have the
    // shape [1, 2, V] and can be joined to the tags along the frame axis. The result is 4 + 2 + 2
    // + 12 = 20 frames, with the language on frame 4 and the normalisation on frame 6.
    auto graph = regular_inputs(metadata);
    graph.constant("tags", "float", {1, 4, kVocab}, test::one_hot_rows(kTags, kVocab))
        .constant("languages", "float", {16, 2, kVocab}, test::one_hot_rows(languages, kVocab))
        .constant("norms", "float", {16, 2, kVocab}, test::one_hot_rows(norms, kVocab))
        .constant("tail", "float", {1, 12, kVocab},
                  test::one_hot_rows(std::vector<std::int64_t>(12, kBlank), kVocab))
        .op("Cast", {"language"}, {"language64"}, {{"to", 7}})
        .op("Cast", {"text_norm"}, {"norm64"}, {{"to", 7}})
        .op("Gather", {"languages", "language64"}, {"language_part"}, {{"axis", 0}})
        .op("Gather", {"norms", "norm64"}, {"norm_part"}, {{"axis", 0}})
        .op("Concat", {"tags", "language_part", "norm_part", "tail"}, {"table"}, {{"axis", 1}});
    return slice_to_length(graph, "table");
}

// After the tags, class 11 ("▁loud") scores the stacked features' column 27 (the band of a
// 1 kHz tone in the window's first frame) against a blank fixed at 5.
test::OnnxGraph loudness_model(const Metadata& metadata) {
    // Each stacked row gives one frame of scores, so the output is already rows + 4 frames long
    // and needs no cut. Multiplying the band by 0 and adding 5 is a way to get columns with as
    // many rows as the input, whatever its length. The body then has the blank in column 0, ten
    // columns of zeros and the band in column 11.
    auto graph = regular_inputs(metadata);
    graph.constant("tags", "float", {1, 4, 12}, test::one_hot_rows(kTags, 12))
        .constant("band_start", "int64", {1}, {27})
        .constant("band_end", "int64", {1}, {28})
        .constant("two", "int64", {1}, {2})
        .constant("nought", "float", {1}, {0.0})
        .constant("five", "float", {1}, {5.0})
        .op("Slice", {"x", "band_start", "band_end", "two"}, {"band"})
        .op("Mul", {"band", "nought"}, {"zeros"})
        .op("Add", {"zeros", "five"}, {"blank_score"})
        .op("Concat",
            {"blank_score", "zeros", "zeros", "zeros", "zeros", "zeros", "zeros", "zeros", "zeros",
             "zeros", "zeros", "band"},
            {"body"}, {{"axis", 2}})
        .op("Concat", {"tags", "body"}, {"logits"}, {{"axis", 1}});
    return graph;
}

// The Nano kind: the features alone in, scores from a table out.
test::OnnxGraph nano_model(const Metadata& metadata) {
    // The output is a constant, so there are six frames whatever the audio. Token 1 is on frames 1
    // and 2 and token 2 on frame 4, with no tags before them.
    test::OnnxGraph graph;
    graph.input("speech", "float", {1, "T", 560})
        .output("ctc_logits", "float", {1, 6, 5})
        .constant("table", "float", {1, 6, 5}, test::one_hot_rows({0, 1, 1, 0, 2, 0}, 5))
        .op("Identity", {"table"}, {"ctc_logits"});
    for (const auto& [key, value] : metadata) {
        graph.metadata(key, value);
    }
    return graph;
}

// Writes the graph under the int8 name, which load looks for first. The directory lies inside the
// given home, so the home has to stay alive until the engine is loaded.
std::filesystem::path model_dir(const test::TempHome& home, const test::OnnxGraph& graph,
                                const std::string& tokens = tokens_txt()) {
    const auto dir = home.root() / "sense-voice";
    graph.install(dir / "model.int8.onnx");
    test::write_file(dir / "tokens.txt", tokens);
    return dir;
}

// At 16 kHz a 1 kHz sine repeats every 16 samples.
std::vector<float> tone(std::size_t count, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * i / 16000.0f);
    }
    return samples;
}

// "v,v,...,v", `count` times: a metadata float list.
std::string float_list(int count, float value) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += fmt::format("{}{}", i ? "," : "", value);
    }
    return list;
}

// 8000 samples at 16 kHz make 48 filter-bank frames (400 samples each, 160 apart). A window of 7
// and a shift of 6 give (48 - 7) / 6 + 1 = 7 rows, hence 11 output frames. The graphs used with it
// ignore the sound, so silence is enough.
const std::vector<float> kHalfSecond(8000, 0.0f);

// Times count from the first frame after the tags, at 60 ms a frame (a shift of 6 steps of 10 ms).
TEST(SenseVoice, RegularModelSkipsItsTagsAndTimesEachToken) {
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(home, scripted_model()));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_FALSE(engine->is_nano());

    const auto result = engine->transcribe(kHalfSecond, "auto", true);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "Hello world");
    ASSERT_TRUE(result->segments);
    ASSERT_EQ(result->segments->size(), 2u);
    const auto& hello = (*result->segments)[0];
    const auto& world = (*result->segments)[1];
    EXPECT_EQ(hello.text, "\xE2\x96\x81Hello");
    // Frame 5 is the second after the tags: (5 - 4) * 0.06 = 0.06. A token ends where the next one
    // starts, here (9 - 4) * 0.06 = 0.3.
    EXPECT_FLOAT_EQ(hello.start, 0.06f);
    EXPECT_FLOAT_EQ(hello.end, 0.3f);
    EXPECT_EQ(world.text, "\xE2\x96\x81world");
    EXPECT_FLOAT_EQ(world.start, 0.3f);
    // The last token has no successor and ends 0.06 s after its start.
    EXPECT_FLOAT_EQ(world.end, 0.36f);
}

TEST(SenseVoice, StackingSettingsFromTheMetadataChangeRowsAndTimes) {
    // Window 5 and shift 3 make 15 stacked rows of half a second, so 19 output frames count
    // and the I on frame 14 is read; each frame is 30 ms.
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(
        home, scripted_model(
                  {{"vocab_size", "40"}, {"lfr_window_size", "5"}, {"lfr_window_shift", "3"}})));
    ASSERT_TRUE(engine) << engine.error().message();
    const auto result = engine->transcribe(kHalfSecond, "", true);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "Hello world I");
    ASSERT_EQ(result->segments->size(), 3u);
    EXPECT_FLOAT_EQ((*result->segments)[0].start, 0.03f);
    // (14 - 4) * 0.03 = 0.3. The end below is still 0.06 s later although a frame now lasts 30 ms,
    // so the length of the last token does not follow the shift.
    EXPECT_FLOAT_EQ((*result->segments)[2].start, 0.3f);
    EXPECT_FLOAT_EQ((*result->segments)[2].end, 0.36f);
}

// Without any "lang_" key the engine falls back on built-in ids, and an empty code means the same
// as "auto". A code outside the table is an error, not a silent fall back to id 0.
TEST(SenseVoice, LanguageCodesMapToTheDefaultIdsWithoutLanguageKeys) {
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(home, language_model({{"vocab_size", "40"}})));
    ASSERT_TRUE(engine) << engine.error().message();
    const struct {
        const char* code;
        bool use_itn;
        const char* text;
    } cases[] = {
        {"auto", true, "lang0 itn"}, {"zh", true, "lang3 itn"},    {"en", true, "lang4 itn"},
        {"yue", true, "lang7 itn"},  {"ja", true, "lang11 itn"},   {"ko", true, "lang12 itn"},
        {"", true, "lang0 itn"},     {"en", false, "lang4 plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto result = engine->transcribe(kHalfSecond, c.code, c.use_itn);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->text, c.text);
    }
    EXPECT_EQ(engine->transcribe(kHalfSecond, "fr", true).error().message(),
              "config error: Unknown language: fr");
}

// The language keys replace the whole default table instead of adding to it. "auto" is therefore
// unknown here, while an empty code still gives id 0. The two normalisation ids are swapped
// against the defaults, so asking for normalisation must read "plain" and declining it "itn".
TEST(SenseVoice, LanguageAndNormalisationKeysReplaceTheDefaults) {
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(home, language_model({{"vocab_size", "40"},
                                                                         {"lang_en", "5"},
                                                                         {"lang_zh", "6"},
                                                                         {"with_itn", "15"},
                                                                         {"without_itn", "14"}})));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ(engine->transcribe(kHalfSecond, "en", true)->text, "lang5 plain");
    EXPECT_EQ(engine->transcribe(kHalfSecond, "zh", false)->text, "lang6 itn");
    EXPECT_EQ(engine->transcribe(kHalfSecond, "", true)->text, "lang0 plain");
    EXPECT_EQ(engine->transcribe(kHalfSecond, "auto", true).error().message(),
              "config error: Unknown language: auto");
}

// The limit is 400 + 6 * 160 = 1360 samples, which is exactly the 7 frames one window needs. One
// sample fewer leaves 6 frames and no row, and the engine must return before it looks up the
// language or runs the model.
TEST(SenseVoice, AudioShorterThanOneStackedRowGivesAnEmptyResult) {
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(home, language_model({{"vocab_size", "40"}})));
    ASSERT_TRUE(engine);
    const auto short_result = engine->transcribe(std::vector<float>(1359, 0.0f), "fr", true);
    ASSERT_TRUE(short_result) << "no features, so the language is never looked up";
    EXPECT_EQ(short_result->text, "");
    // The segments are absent altogether, not an empty list.
    EXPECT_FALSE(short_result->segments);

    // 1360 samples: 7 filter-bank frames, one stacked row, five output frames.
    const auto one_row = engine->transcribe(std::vector<float>(1360, 0.0f), "auto", true);
    ASSERT_TRUE(one_row) << one_row.error().message();
    // Five output frames reach only frame 4, the language token. The normalisation token on frame
    // 6 is cut off.
    EXPECT_EQ(one_row->text, "lang0");
}

TEST(SenseVoice, FeaturesAreScaledAndNormalisedAsTheMetadataSays) {
    // A quiet tone's band energy is below the blank's 5 as given, above it scaled by 32768,
    // and above it again after a CMVN offset of 30 on that column.
    std::string neg_mean = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,30,";
    // The literal above holds 28 values, with the 30 in column 27, and its trailing comma joins it
    // to the other 532. Both lists must have 560 values, one for each stacked column (7 frames of
    // 80 bands).
    neg_mean += float_list(560 - 28, 0.0f);
    // Scales of 1 leave only the offset to act.
    const std::string inv_stddev = float_list(560, 1.0f);
    const struct {
        const char* name;
        Metadata metadata;
        const char* text;
    } cases[] = {
        {"fed as they are", {{"vocab_size", "12"}, {"normalize_samples", "1"}}, ""},
        {"scaled by default", {{"vocab_size", "12"}}, "loud"},
        {"offset by CMVN",
         {{"vocab_size", "12"},
          {"normalize_samples", "1"},
          {"neg_mean", neg_mean},
          {"inv_stddev", inv_stddev}},
         "loud"},
    };
    // All cases share these samples, so only the metadata can change the outcome. "loud" wins on
    // row after row but appears once, as repeats are merged.
    const auto samples = tone(8000, 0.01f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = SenseVoiceEngine::load(model_dir(home, loudness_model(c.metadata)));
        ASSERT_TRUE(engine) << engine.error().message();
        const auto result = engine->transcribe(samples, "auto", true);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->text, c.text);
    }
}

// The "comment" key selects the Nano kind. Token texts are then base64 in the file and must be
// decoded before the word mark in them can become a space.
TEST(SenseVoice, NanoModelTakesFeaturesAloneAndDecodesBase64Tokens) {
    test::TempHome home;
    const std::string tokens = "<unk> 0\nSGVsbG8= 1\n4paBd29ybGQ= 2\n/w== 3\n";
    // Has to exist before load, which writes the messages counted below.
    test::LogCapture logs;
    auto engine = SenseVoiceEngine::load(model_dir(
        home, nano_model({{"vocab_size", "5"}, {"comment", "FunASR Nano, CTC head"}}), tokens));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_TRUE(engine->is_nano());
    EXPECT_EQ(logs.count(log::Level::Info,
                         "FunASR Nano model detected, applying base64 decode to tokens"),
              1u);
    // The window and shift of 7 and 6 are the defaults, as the metadata names neither.
    EXPECT_EQ(logs.count(log::Level::Info,
                         "Model metadata: vocab_size=5, lfr_window_size=7, lfr_window_shift=6, "
                         "is_nano=true"),
              1u);

    // The language is not used by the Nano kind.
    const auto result = engine->transcribe(kHalfSecond, "xx", true);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->text, "Hello world");
    ASSERT_EQ(result->segments->size(), 2u);
    EXPECT_EQ((*result->segments)[0].text, "Hello");
    // No tags are skipped here, so frame 1 is at 0.06 and frame 4 at 0.24, where "Hello" ends.
    EXPECT_FLOAT_EQ((*result->segments)[0].start, 0.06f);
    EXPECT_FLOAT_EQ((*result->segments)[0].end, 0.24f);
    EXPECT_EQ((*result->segments)[1].text, "\xE2\x96\x81world");
    EXPECT_FLOAT_EQ((*result->segments)[1].end, 0.3f);
}

// The name in the comment is matched by case. Taken for the Nano kind, this graph would not have
// its tags skipped.
TEST(SenseVoice, NanoInLowerCaseIsTheRegularKind) {
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(
        model_dir(home, scripted_model({{"vocab_size", "40"}, {"comment", "funasr nano"}})));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_FALSE(engine->is_nano());
    EXPECT_EQ(engine->transcribe(kHalfSecond, "auto", true)->text, "Hello world");
}

// Both tokens carry a word mark, so the joined text would read "I 'm" if the space before the
// apostrophe were not removed.
TEST(SenseVoice, ApostropheJoinsTheWordBeforeIt) {
    std::vector<std::int64_t> best(24, kBlank);
    std::copy(kTags.begin(), kTags.end(), best.begin());
    best[5] = kI;
    best[7] = kApostropheM;
    auto graph = regular_inputs({{"vocab_size", "40"}});
    graph.constant("table", "float", {1, 24, kVocab}, test::one_hot_rows(best, kVocab));
    test::TempHome home;
    auto engine = SenseVoiceEngine::load(model_dir(home, slice_to_length(graph, "table")));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ(engine->transcribe(kHalfSecond, "en", true)->text, "I'm");
}

// The two files hold different graphs, so the transcript tells which one was loaded.
TEST(SenseVoice, QuantisedModelIsPreferredOverThePlainOne) {
    test::TempHome home;
    const auto dir = model_dir(home, scripted_model());
    language_model({{"vocab_size", "40"}}).install(dir / "model.onnx");
    EXPECT_EQ(SenseVoiceEngine::load(dir)->transcribe(kHalfSecond, "en", true)->text,
              "Hello world");

    // With the int8 file gone, load must fall back to the plain model and leave a warning, not
    // fail.
    std::filesystem::remove(dir / "model.int8.onnx");
    test::LogCapture logs;
    auto plain = SenseVoiceEngine::load(dir);
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_EQ(plain->transcribe(kHalfSecond, "en", true)->text, "lang4 itn");
    EXPECT_EQ(logs.count(log::Level::Warn, "int8 model not found at"), 1u);
}

// The error names model.onnx because that is the last name tried. Only once a model is found is
// tokens.txt asked for, so the second step installs one.
TEST(SenseVoice, MissingFilesAreReportedWithTheirPaths) {
    test::TempHome home;
    const auto dir = home.root() / "empty";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(SenseVoiceEngine::load(dir).error().message(),
              "model not found: " + (dir / "model.onnx").string());
    scripted_model().install(dir / "model.onnx");
    EXPECT_EQ(SenseVoiceEngine::load(dir).error().message(),
              "model not found: " + (dir / "tokens.txt").string());
}

TEST(SenseVoice, MalformedModelsGiveInferenceOrConfigErrors) {
    // Seven rows need 7 + 4 = 11 score frames and this graph gives 7. Reading on regardless would
    // run past the end of the scores.
    auto short_scores = regular_inputs({{"vocab_size", "40"}});
    short_scores
        .constant("table", "float", {1, 7, kVocab},
                  test::one_hot_rows(std::vector<std::int64_t>(7, kBlank), kVocab))
        .op("Identity", {"table"}, {"logits"});
    test::OnnxGraph flat_scores;
    flat_scores.input("x", "float", {1, "T", 560})
        .input("x_length", "int32", {1})
        .input("language", "int32", {1})
        .input("text_norm", "int32", {1})
        .output("logits", "float", {11, kVocab})
        .constant("table", "float", {11, kVocab},
                  test::one_hot_rows(std::vector<std::int64_t>(11, kBlank), kVocab))
        .op("Identity", {"table"}, {"logits"})
        .metadata("vocab_size", "40");
    auto integer_scores = regular_inputs({{"vocab_size", "40"}}, "int64");
    integer_scores.constant("table", "int64", {1, 11, 2}, std::vector<int>(22, 1))
        .op("Identity", {"table"}, {"logits"});
    // A Nano graph whose comment does not say so is taken for the regular kind, which needs four
    // inputs.
    const auto one_input = nano_model({{"vocab_size", "5"}, {"comment", "regular"}});

    // An empty map passed to scripted_model replaces its default argument, so that case really has
    // no vocab_size.
    const struct {
        const char* name;
        test::OnnxGraph graph;
        EngineErrorKind kind;
        std::string message;
    } cases[] = {
        {"no vocab_size", scripted_model({}), EngineErrorKind::Config,
         "config error: Missing required metadata key: vocab_size"},
        {"vocab_size not a number", scripted_model({{"vocab_size", "forty"}}),
         EngineErrorKind::Config,
         "config error: failed to parse 'vocab_size': invalid digit found in string"},
        {"window of no frames", scripted_model({{"vocab_size", "40"}, {"lfr_window_size", "0"}}),
         EngineErrorKind::Config,
         "config error: Metadata 'lfr_window_size' is 0, but it must be a number of frames from "
         "1 to 100."},
        {"negative shift", scripted_model({{"vocab_size", "40"}, {"lfr_window_shift", "-6"}}),
         EngineErrorKind::Config,
         "config error: Metadata 'lfr_window_shift' is -6, but it must be a number of frames "
         "from 1 to 100."},
        {"huge window", scripted_model({{"vocab_size", "40"}, {"lfr_window_size", "2000000"}}),
         EngineErrorKind::Config,
         "config error: Metadata 'lfr_window_size' is 2000000, but it must be a number of "
         "frames from 1 to 100."},
        {"CMVN lists shorter than the features",
         scripted_model({{"vocab_size", "40"}, {"neg_mean", "1,2,3"}, {"inv_stddev", "1,2,3"}}),
         EngineErrorKind::Config,
         "config error: Metadata 'neg_mean' and 'inv_stddev' hold 3 and 3 values, but the stacked "
         "features have 560 columns."},
        {"CMVN offsets without scales",
         scripted_model({{"vocab_size", "40"}, {"neg_mean", float_list(560, 0.0f)}}),
         EngineErrorKind::Config,
         "config error: Metadata 'neg_mean' and 'inv_stddev' hold 560 and 0 values, but the "
         "stacked features have 560 columns."},
        {"regular model with one input", one_input, EngineErrorKind::Inference,
         "inference error: The SenseVoice model declares 1 inputs and 1 outputs, but needs 4 "
         "inputs and an output."},
        {"fewer score frames than rows + 4", short_scores, EngineErrorKind::Inference,
         "inference error: CTC valid length 11 does not fit the 7 frames of the scores"},
        {"scores of two dimensions", flat_scores, EngineErrorKind::Inference,
         "inference error: CTC scores have the shape [11, 40], not [batch, time, classes]"},
        {"integer scores", integer_scores, EngineErrorKind::Inference,
         "inference error: output 'logits' holds int64 values, not float"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        auto engine = SenseVoiceEngine::load(model_dir(home, c.graph));
        // Some faults surface in load and others only when the model runs. Either is accepted, as
        // long as the kind and message match.
        if (engine) {
            const auto result = engine->transcribe(kHalfSecond, "auto", true);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind(), c.kind);
            EXPECT_EQ(result.error().message(), c.message);
            continue;
        }
        EXPECT_EQ(engine.error().kind(), c.kind);
        EXPECT_EQ(engine.error().message(), c.message);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::sense_voice
