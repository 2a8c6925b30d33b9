// The Whisper engine: loading, the error texts, the parameters handed to the inference, and
// results with trimmed text and segment times in seconds.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/text/trim.h"
#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper/ggml_terms.h"
#include "stt/engines/whisper/whisper_engine.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/reference_fixture.h"
#include "stt/engines/whisper_ggml/state_pool.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::whisper {
namespace {

namespace ggml = whisper_ggml;

std::filesystem::path tiny_model() {
    return ggml::test::cached_model({}, {.seed = 9});
}

// The language is absent, so each run detects it, and the positive thread count is taken as given.
// Tests that need another value change a copy.
WhisperInferenceParams manager_params() {
    return {.language = std::nullopt,
            .no_speech_thold = 0.2f,
            .n_threads = 2,
            .suppress_blank = true,
            .suppress_nst = true};
}

TEST(WhisperEngine, MissingModelFileFailsWithItsPathBeforeAnyGpuChoice) {
    test::LogCapture capture;
    const auto engine = WhisperEngine::load("/no/such/ggml-small.bin", {});
    ASSERT_FALSE(engine);
    // A missing file has a kind of its own, so that a caller can tell it from a file that is there
    // but cannot be used, which the next test expects as Inference.
    EXPECT_EQ(engine.error().kind(), EngineErrorKind::ModelNotFound);
    EXPECT_EQ(engine.error().message(), "model not found: /no/such/ggml-small.bin");
    EXPECT_EQ(capture.count(log::Level::Info, "GPU"), 0u);
}

TEST(WhisperEngine, ABrokenModelFileCannotCreateAContextAndTheReasonIsGivenAndLogged) {
    test::TempHome home;
    const auto path = home.root() / "ggml-broken.bin";
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file is closed before load reads it. The first four bytes, "not ", are 6e 6f 74 20; read as
    // a little-endian number they give the 0x20746f6e of the message.
    std::ofstream(path) << "not a model";
    test::LogCapture capture;
    const auto engine = WhisperEngine::load(path, {.use_gpu = false});
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().kind(), EngineErrorKind::Inference);
    EXPECT_EQ(engine.error().message(),
              "inference error: Failed to create a new whisper context. The model file " +
                  path.string() +
                  " cannot be used: it is not a ggml Whisper model: it starts with 0x20746f6e, "
                  "not 0x67676d6c.");
    EXPECT_EQ(capture.count(log::Level::Error, "not a ggml Whisper model"), 1u);
    EXPECT_EQ(
        capture.count(log::Level::Error, "The model file " + path.string() + " cannot be used"),
        1u);
}

TEST(WhisperEngine, UsesTheUserSelectedGpuNumber) {
    test::LogCapture capture;
    // The number is not checked against the devices present: the load succeeds with device 2
    // although the automatic choice below finds no GPU at all.
    ASSERT_TRUE(WhisperEngine::load(tiny_model(), {.gpu_device = 2, .use_gpu = true}));
    EXPECT_EQ(capture.count(log::Level::Info, "Using user-selected GPU device 2"), 1u);
    test::LogCapture automatic;
    ASSERT_TRUE(WhisperEngine::load(tiny_model(), {}));
    EXPECT_EQ(automatic.count(log::Level::Info, "GPU device"), 0u)
        << "no GPU: device 0, nothing logged";
}

// The dictation's and the file transcription's engines load the same file: its weights are held
// once while both are there, and read again for another block type or a changed file.
TEST(WhisperEngine, EnginesOfOneFileShareItsModelUntilTheFileChanges) {
    // This test rewrites its model file, so it works on one in a directory of its own and not on
    // the file that tiny_model gives to the other tests.
    test::TempHome home;
    const auto path = home.root() / "ggml-tiny.bin";
    ggml::test::write_model(path, {}, {.seed = 3});
    auto first = WhisperEngine::load(path, {});
    auto second = WhisperEngine::load(path, {});
    auto eight_bit = WhisperEngine::load(path, {.eight_bit_weights = true});
    ASSERT_TRUE(first && second && eight_bit);
    // The addresses are compared, not the contents: equal weights held twice would fail here. The
    // eight-bit engine needs its weights in another block type and so cannot use the same object.
    EXPECT_EQ(&first->model(), &second->model());
    EXPECT_NE(&first->model(), &eight_bit->model());
    // Taking turns, they decode on one state between them.
    EXPECT_EQ(&first->states(), &second->states());
    const auto audio = ggml::test::test_audio(16000);
    // The two calls run one after the other, so the second finds the state that the first has
    // given back, and the count below stays at 1. Calls that overlapped could not share one state.
    const auto a = first->transcribe(audio, manager_params());
    const auto b = second->transcribe(audio, manager_params());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(first->states().states(), 1);

    // The time is read before the file is rewritten, because the new time is set relative to the
    // old one.
    const auto written = std::filesystem::last_write_time(path);
    // Only the seed differs, so the new file has the same shape as the old one and its changed
    // time is what tells them apart.
    ggml::test::write_model(path, {}, {.seed = 4});
    // A file system that keeps whole seconds would give the new file the old one's time.
    std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
    auto after_download = WhisperEngine::load(path, {});
    ASSERT_TRUE(after_download);
    // The first engine is still alive and keeps the old model in memory, so the new one cannot
    // have been placed at the same address by chance.
    EXPECT_NE(&after_download->model(), &first->model());
}

TEST(WhisperEngine, EmptySampleBufferFailsAndTheEngineStaysUsable) {
    auto engine = WhisperEngine::load(tiny_model(), {});
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->is_multilingual());
    // The failure comes back as a value and must leave nothing behind in the engine: the same
    // engine transcribes real audio right after it.
    const auto empty = engine->transcribe({}, manager_params());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "inference error: Input sample buffer was empty.");
    // Whisper takes 16000 samples a second, so this is two seconds of audio, the bound for the
    // segment ends below.
    const auto audio = ggml::test::test_audio(2 * 16000);
    const auto result = engine->transcribe(audio, manager_params());
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_TRUE(result->segments.has_value());
    std::string joined;
    for (const auto& segment : *result->segments) {
        EXPECT_LE(segment.start, segment.end);
        EXPECT_LE(segment.end, 2.0f);
        joined += segment.text;
    }
    // The model's weights come from a seed, so no particular wording can be expected. What must
    // hold is the relation: the text is the segments' texts joined without a separator, then
    // trimmed at both ends.
    EXPECT_EQ(result->text, std::string(text::trim(joined)));
}

TEST(WhisperEngine, RunFailuresHaveTheirTexts) {
    // Three codes have a text of their own; the others share the generic one, which carries the
    // number. These are the bare texts: the "inference error: " in front is added when the failure
    // becomes an engine error, as the run below shows.
    const std::pair<int, const char*> cases[] = {
        {-1, "Failed to calculate the spectrogram for some reason."},
        {7, "Failed to run the encoder."},
        {8, "Failed to run the decoder."},
        {-3, "Generic whisper error. Varies depending on the function. Error code: -3"},
        {42, "Generic whisper error. Varies depending on the function. Error code: 42"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(whisper_error_text(code), text);
    }
    // A language the model does not know ends the run with a failure code.
    auto engine = WhisperEngine::load(tiny_model(), {});
    auto params = manager_params();
    params.language = "xx";
    const auto result = engine->transcribe(ggml::test::test_audio(32000), params);
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().message(),
        "inference error: Generic whisper error. Varies depending on the function. Error code: -3");
}

TEST(WhisperEngine, HandsTheCallsFieldsToTheInferenceWithThreeBeams) {
    // Designated initializers must follow the order in which the fields are declared, so moving a
    // field in the struct means moving it here too. The values differ from those of manager_params
    // where they can, and suppress_blank alone is false, so that a field that is not handed on
    // shows.
    WhisperInferenceParams params{.language = "de",
                                  .initial_prompt = "Wim, Dax",
                                  .no_speech_thold = 0.2f,
                                  .n_threads = 3,
                                  .translate = true,
                                  .print_special = true,
                                  .print_progress = true,
                                  .print_realtime = true,
                                  .print_timestamps = true,
                                  .suppress_blank = false,
                                  .suppress_nst = true};
    const auto full = full_params(params);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->strategy, ggml::SamplingStrategy::BeamSearch);
    EXPECT_EQ(full->beam_size, 3);
    EXPECT_EQ(full->patience, -1.0f);
    EXPECT_EQ(full->language, "de");
    EXPECT_EQ(full->initial_prompt, "Wim, Dax");
    EXPECT_EQ(full->n_threads, 3);
    EXPECT_TRUE(full->translate && full->print_special && full->print_progress &&
                full->print_realtime && full->print_timestamps && full->suppress_nst);
    EXPECT_FALSE(full->suppress_blank);
    // Exact comparison is right here, since the value is handed on without any arithmetic.
    EXPECT_EQ(full->no_speech_thold, 0.2f);
    // The defaults in force.
    EXPECT_EQ(full->temperature, 0.0f);
    EXPECT_EQ(full->temperature_inc, 0.2f);
    EXPECT_EQ(full->entropy_thold, 2.4f);
    EXPECT_EQ(full->logprob_thold, -1.0f);
    EXPECT_EQ(full->max_initial_ts, 1.0f);
    EXPECT_EQ(full->length_penalty, -1.0f);
    EXPECT_EQ(full->n_max_text_ctx, 16384);
    EXPECT_FALSE(full->no_timestamps || full->single_segment);

    const auto automatic = full_params({.n_threads = 0});
    EXPECT_EQ(automatic->language, std::nullopt) << "absent means detection";
    EXPECT_EQ(automatic->initial_prompt, std::nullopt);
    // As many as the process may run on, at most 4: a pinned process is not oversubscribed.
    EXPECT_EQ(automatic->n_threads, cpu_math::threads_for_allowed_cpus(4));
    // Zero and negative counts both mean the automatic number, so neither can reach the inference
    // as a thread count.
    EXPECT_EQ(full_params({.n_threads = -2})->n_threads, automatic->n_threads);

    // The length is given because a string made from the bare literal would end at the NUL and
    // hold just "e". The code is refused before any inference starts.
    const auto nul = full_params({.language = std::string("e\0n", 3)});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message(),
              "inference error: The language code contains a NUL character.");
}

TEST(WhisperEngine, SegmentsKeepTheirTextAndTheWholeTextIsTrimmed) {
    // Segment times are in hundredths of a second: 150 becomes 1.5 and 320 becomes 3.2. The
    // leading blanks belong to the segments and separate the words when the texts are joined, so
    // only the whole text loses its first one.
    const std::vector<ggml::Segment> segments{{0, 150, " Hello"}, {150, 320, " world."}};
    const auto result = to_transcription_result(segments);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "Hello world.");
    ASSERT_EQ(result->segments->size(), 2u);
    EXPECT_EQ((*result->segments)[0].text, " Hello");
    EXPECT_EQ((*result->segments)[1].start, 1.5f);
    EXPECT_EQ((*result->segments)[1].end, 3.2f);

    // No segments is a success with an empty text, not a failure.
    const auto none = to_transcription_result({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text, "");
    ASSERT_TRUE(none->segments.has_value()) << "present, and empty";
    EXPECT_TRUE(none->segments->empty());

    const auto trimmed =
        to_transcription_result(std::vector<ggml::Segment>{{0, 10, "\xE3\x80\x80 Hi \n"}});
    EXPECT_EQ(trimmed->text, "Hi") << "Unicode white space, the ideographic space included";
}

TEST(WhisperEngine, SegmentsOfNothingButNotesOrBlanksLeaveTheTextAndTheSegments) {
    struct Case {
        const char* name;
        std::vector<ggml::Segment> segments;
        const char* text;
        // How many segments remain; the dropped ones are missing from the list as well as from the
        // text.
        std::size_t kept;
    };
    // A segment is dropped only if the whole of it, apart from blanks, is a note in brackets,
    // parentheses or asterisks, a music sign, or nothing. " (Aside) she left." starts like a note
    // but goes on, so it stays whole. Dropping one leaves no gap: " Ask not." and " Ask what."
    // still join with a single blank.
    const std::vector<Case> cases = {
        {"silence after the speech",
         {{0, 300, " Ask not."}, {300, 3000, " [BLANK_AUDIO]"}},
         "Ask not.",
         1},
        {"silence before and between",
         {{0, 100, " [BLANK_AUDIO]"},
          {100, 300, " Ask not."},
          {300, 900, " (Reading)"},
          {900, 1200, " Ask what."}},
         "Ask not. Ask what.",
         2},
        {"nothing but notes",
         {{0, 100, " [Music]"},
          {100, 200, " (upbeat music)"},
          {200, 300, " *cough*"},
          {300, 400, " \xE2\x99\xAA"},
          {400, 500, "   "}},
         "",
         0},
        {"speech that quotes a bracket keeps it",
         {{0, 300, " Press [Enter] now."}, {300, 600, " (Aside) she left."}},
         "Press [Enter] now. (Aside) she left.",
         2},
    };
    for (const Case& c : cases) {
        // The name is added to every failure in this pass of the loop, which the assertions below
        // do not do themselves.
        SCOPED_TRACE(c.name);
        const auto result = to_transcription_result(c.segments);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, c.text);
        ASSERT_EQ(result->segments->size(), c.kept);
        for (const auto& segment : *result->segments) {
            EXPECT_EQ(segment.text.find("[BLANK"), std::string::npos) << segment.text;
        }
    }
}

TEST(WhisperEngine, InvalidUtf8InASegmentFailsTheWholeCall) {
    // The index is the byte offset of the bad sequence within its own segment: in " ok\xFF rest"
    // three good bytes come first, so it is 3. The length is given when a wrong byte follows: E2
    // 82 begins a three-byte character that "x" breaks off after 2. If the text ends inside a
    // character, as after the C3 at offset 4, there is no length.
    const std::pair<const char*, const char*> cases[] = {
        {" ok\xFF rest",
         "inference error: Invalid UTF-8 detected in a string from Whisper. Index: 3, Length: 1."},
        {" caf\xC3", "inference error: Invalid UTF-8 detected in a string from Whisper. Index: 4."},
        {"\xE2\x82"
         "x",
         "inference error: Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 2."},
    };
    for (const auto& [text, message] : cases) {
        // The bad segment comes second, after a good one: the call gives no partial result, and
        // the five bytes of " fine" do not count towards the index.
        const std::vector<ggml::Segment> segments{{0, 10, " fine"}, {10, 20, text}};
        const auto result = to_transcription_result(segments);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().message(), message);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper
