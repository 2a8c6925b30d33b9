// Our Whisper on OpenAI's real weights against whisper.cpp on the same model files and
// recordings: greedy decoding at temperature 0, with and without timestamps. On f16 files the
// token ids must be whisper.cpp's and the segment times within 20 ms; quantised files may round
// differently but must hear the same words.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio_toolkit/wav_samples.h"
#include "audio_toolkit/wav_writer.h"
#include "cli/regression/regression_metrics.h"
#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_file.h"
#include "stt/engines/whisper_ggml/recording_decoding.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "support/build_paths.h"
#include "support/real_whisper.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::TensorType;
using cpu_math::TensorView;
using cpu_math::ThreadPool;
namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 4;
// Hundredths of a second: 20 ms.
constexpr long kTimeTolerance = 2;
constexpr double kQuantisedWerDifference = 0.02;
// The logit distance to whisper.cpp on the oracle's q8_0 file is 0.02 at most.
constexpr float kQuantisedNearTie = 0.05f;

struct Recording {
    const char* name;
    fs::path path;
    const char* reference;
    // The token lists compare only within one window: each window's prompt lies between.
    bool one_window = true;
};

const fs::path& jfk_path() {
    static const fs::path path = fs::path(WIM_DAX_SOURCE_DIR) /
                                 "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav";
    return path;
}

constexpr const char* kJfkWords =
    "and so my fellow americans ask not what your country can do for you ask what you can do for "
    "your country";

// jfk.wav, twenty seconds of silence, jfk.wav again: the first window's text ends well before
// the window does, and the window after it must start where the speech comes back.
fs::path jfk_pause_jfk() {
    const auto jfk = audio_toolkit::read_wav_file_samples(jfk_path());
    if (!jfk)
        return {};
    std::vector<float> samples = jfk->samples;
    samples.resize(samples.size() + 20 * jfk->sample_rate, 0.0f);
    samples.insert(samples.end(), jfk->samples.begin(), jfk->samples.end());
    const fs::path path = fs::temp_directory_path() /
                          ("wim-dax-jfk-pause-jfk-" + std::to_string(::getpid()) + ".wav");
    if (!audio_toolkit::write_wav_file(path, samples, jfk->sample_rate))
        return {};
    return path;
}

// A file this process wrote, removed when it ends.
struct OwnFile {
    fs::path path;
    ~OwnFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

const std::vector<Recording>& recordings() {
    static const std::string twice = std::string(kJfkWords) + " " + kJfkWords;
    static const OwnFile pause{jfk_pause_jfk()};
    static const std::vector<Recording> all{
        {"jfk", jfk_path(), kJfkWords},
        {"jfk_pause_jfk", pause.path, twice.c_str(), false},
        {"librivox_0870",
         "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
         "and mister john dashwood had then leisure to consider how much there might be "
         "prudently in his power to do for them"},
        {"librivox_0890",
         "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
         "unless to be rather cold hearted and rather selfish is to be ill disposed"},
    };
    return all;
}

struct OurRun {
    std::vector<Segment> segments;
    std::vector<Token> tokens;   // chosen after the prompt and fed back to the decoder
    bool decoded_again = false;  // the one window, as its last second sounds after its text
};

// The first index where the two lists of chosen tokens differ.
std::optional<std::size_t> first_difference(const std::vector<Token>& ours,
                                            const std::vector<Token>& theirs) {
    const auto [mine, other] =
        std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
    if (mine == ours.end() || other == theirs.end())
        return std::nullopt;
    return static_cast<std::size_t>(mine - ours.begin());
}

std::string joined_text(const std::vector<Segment>& segments) {
    std::string text;
    for (const auto& segment : segments)
        text += segment.text;
    return text;
}

std::string joined_text(const std::vector<wim_dax::test::WhisperCppSegment>& segments) {
    std::string text;
    for (const auto& segment : segments)
        text += segment.text;
    return text;
}

// whisper.cpp's segments list the tokens of a window without the timestamp that opens a segment
// right after the one that closed the last: ours, the same way.
std::vector<Token> as_segments_list(const std::vector<Token>& tokens, Token first_timestamp) {
    std::vector<Token> listed;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool timestamp = tokens[i] >= first_timestamp;
        if (!(timestamp && i > 0 && tokens[i - 1] >= first_timestamp))
            listed.push_back(tokens[i]);
    }
    return listed;
}

std::vector<Token> joined_tokens(const std::vector<wim_dax::test::WhisperCppSegment>& segments) {
    std::vector<Token> tokens;
    for (const auto& segment : segments)
        tokens.insert(tokens.end(), segment.tokens.begin(), segment.tokens.end());
    return tokens;
}

class WhisperRealWeights : public ::testing::TestWithParam<const char*> {
protected:
    // One model file a shape and type, loaded once for all its cases.
    std::shared_ptr<const Model> model(const std::string& type) {
        const std::string key = std::string(GetParam()) + "-" + type;
        if (auto found = models_.find(key); found != models_.end())
            return found->second.model;
        auto path = wim_dax::test::real_whisper_model(GetParam(), type);
        if (!path) {
            ADD_FAILURE() << path.error();
            return nullptr;
        }
        auto loaded = Model::load(*path);
        if (!loaded) {
            ADD_FAILURE() << loaded.error();
            return nullptr;
        }
        models_[key] = {*path, *loaded};
        return *loaded;
    }
    fs::path model_path(const std::string& type) {
        model(type);
        return models_[std::string(GetParam()) + "-" + type].path;
    }

    OurRun ours(const Model& model, const Recording& recording, bool timestamps) {
        auto wav = audio_toolkit::read_wav_file_samples(recording.path);
        if (!wav) {
            ADD_FAILURE() << wav.error();
            return {};
        }
        auto mel =
            log_mel_spectrogram(wav->samples, model.mel_filters(), model.hparams().n_mels, pool_);
        if (!mel) {
            ADD_FAILURE() << mel.error();
            return {};
        }
        auto params = default_full_params(SamplingStrategy::Greedy);
        params.n_threads = kThreads;
        params.language = "en";
        params.no_timestamps = !timestamps;
        params.temperature = 0.0f;
        params.temperature_inc = 0.0f;
        test::RecordingDecoding decoding(model, *mel, pool_);
        auto segments = transcribe(decoding, mel->n_len_org, params);
        if (!segments) {
            ADD_FAILURE() << segments.error().message;
            return {};
        }
        const auto prompt = timestamps ? 3u : 4u;  // start, language, task (, no timestamps)
        const auto& fed = decoding.tokens();
        last_decoding_ = decoding.chosen_from();
        // A window whose last second sounds after its text is decoded again to its end, from the
        // same prompt: the decoding kept is the last one.
        auto from = fed.begin();
        if (recording.one_window) {
            const auto start =
                std::find(fed.rbegin(), fed.rend(), model.vocabulary().special().sot);
            if (start != fed.rend())
                from = std::prev(start.base());
        }
        const bool again = from != fed.begin();
        from += std::min<std::ptrdiff_t>(prompt, fed.end() - from);
        return {*segments, std::vector<Token>(from, fed.end()), again};
    }

    // Our logit lead of `mine` over `theirs` at the n-th choice of the last decoding.
    float lead(std::size_t n, Token mine, Token theirs) const {
        const auto& logits = last_decoding_.at(n);
        return logits.at(static_cast<std::size_t>(mine)) -
               logits.at(static_cast<std::size_t>(theirs));
    }

    wim_dax::test::WhisperCppRun theirs(const std::string& type, const Recording& recording,
                                        bool timestamps) {
        auto run = wim_dax::test::whispercpp_transcribe(model_path(type), recording.path,
                                                        timestamps, kThreads);
        if (!run) {
            ADD_FAILURE() << run.error();
            return {};
        }
        return *run;
    }

    struct Loaded {
        fs::path path;
        std::shared_ptr<const Model> model;
    };
    std::map<std::string, Loaded> models_;
    std::vector<std::vector<float>> last_decoding_;
    ThreadPool pool_{kThreads};
};

TEST_P(WhisperRealWeights, HalfPrecisionGivesWhisperCppsTokensAndTimes) {
    const auto half = model("f16");
    ASSERT_TRUE(half);
    for (const auto& recording : recordings()) {
        for (const bool timestamps : {true, false}) {
            SCOPED_TRACE(fmt::format("{} {}", recording.name,
                                     timestamps ? "with timestamps" : "without timestamps"));
            const auto mine = ours(*half, recording, timestamps);
            const auto reference = theirs("f16", recording, timestamps);
            std::cout << fmt::format("{} f16 {}{}: ours \"{}\", whisper.cpp \"{}\"\n", GetParam(),
                                     recording.name, timestamps ? "" : " (no timestamps)",
                                     joined_text(mine.segments), joined_text(reference.segments));
            // whisper.cpp lists the last token chosen too (the end of text, or the timestamp
            // that reached the end of the audio), which is never fed back to the decoder; a
            // window decoded again to its end feeds that timestamp before its end of text.
            auto expected = joined_tokens(reference.segments);
            ASSERT_FALSE(expected.empty());
            if (!mine.decoded_again)
                expected.pop_back();
            if (recording.one_window)
                EXPECT_EQ(
                    as_segments_list(mine.tokens, half->vocabulary().special().timestamp_begin),
                    expected);
            ASSERT_EQ(mine.segments.size(), reference.segments.size());
            for (std::size_t i = 0; i < mine.segments.size(); ++i) {
                EXPECT_EQ(mine.segments[i].text, reference.segments[i].text) << "segment " << i;
                if (timestamps) {
                    EXPECT_NEAR(mine.segments[i].t0, reference.segments[i].t0, kTimeTolerance);
                    EXPECT_NEAR(mine.segments[i].t1, reference.segments[i].t1, kTimeTolerance);
                }
            }
        }
    }
}

// A quantised file rounds its weights, and whisper.cpp its activations, a little otherwise than
// we do: where the two transcripts part, ours must have been a near tie there, within the logit
// distance that the same rounding leaves on the oracle's files.
TEST_P(WhisperRealWeights, QuantisedFilesHearWhatWhisperCppHears) {
    for (const std::string type : {"q8_0", "q5_0"}) {
        const auto quantised = model(type);
        ASSERT_TRUE(quantised) << type;
        for (const auto& recording : recordings()) {
            SCOPED_TRACE(fmt::format("{} {}", type, recording.name));
            const auto mine = ours(*quantised, recording, false);
            const auto reference = theirs(type, recording, false);
            const auto my_text = joined_text(mine.segments);
            const auto their_text = joined_text(reference.segments);
            const double our_wer = cli::regression::word_error_rate(recording.reference, my_text);
            const double their_wer =
                cli::regression::word_error_rate(recording.reference, their_text);
            std::cout << fmt::format("{} {} {}: WER ours {:.3f}, whisper.cpp {:.3f}\n", GetParam(),
                                     type, recording.name, our_wer, their_wer);
            if (cli::regression::tokenize_for_wer(my_text) ==
                    cli::regression::tokenize_for_wer(their_text) ||
                std::abs(our_wer - their_wer) <= kQuantisedWerDifference)
                continue;
            const auto their_tokens = joined_tokens(reference.segments);
            const auto at = first_difference(mine.tokens, their_tokens);
            ASSERT_TRUE(at) << "ours: " << my_text << "\nwhisper.cpp: " << their_text;
            const float margin = lead(*at, mine.tokens[*at], their_tokens[*at]);
            std::cout << fmt::format("  they part at token {}, where our choice led by {:.4f}\n",
                                     *at, margin);
            EXPECT_LT(margin, kQuantisedNearTie)
                << "ours: " << my_text << "\nwhisper.cpp: " << their_text;
        }
    }
}

// The f16 file read with its matrices in 8 bits holds, tensor by tensor, the bytes of the q8_0
// file made from the same weights: the same model in half the memory.
TEST_P(WhisperRealWeights, HalfPrecisionHeldInEightBitsIsTheQuantisedFile) {
    const auto half_path = wim_dax::test::real_whisper_model(GetParam(), "f16");
    const auto eight_path = wim_dax::test::real_whisper_model(GetParam(), "q8_0");
    ASSERT_TRUE(half_path && eight_path);
    const auto held = read_model_file(*half_path, {.matrices_as = TensorType::Q8_0});
    const auto eight = read_model_file(*eight_path);
    const auto half = read_model_file(*half_path);
    ASSERT_TRUE(held && eight && half);
    ASSERT_EQ(held->tensors.size(), eight->tensors.size());
    for (const auto& [name, expected] : eight->tensors) {
        SCOPED_TRACE(name);
        const TensorView& view = held->tensors.at(name);
        ASSERT_EQ(view.type, expected.type);
        ASSERT_EQ(view.ne, expected.ne);
        EXPECT_EQ(std::memcmp(view.data, expected.data, expected.bytes()), 0);
    }
    std::cout << fmt::format("{}: weights {:.0f} MiB as stored, {:.0f} MiB in 8 bits\n", GetParam(),
                             half->storage_bytes / 1048576.0, held->storage_bytes / 1048576.0);
    EXPECT_LT(held->storage_bytes, half->storage_bytes * 6 / 10);
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperRealWeights, ::testing::Values("tiny", "base"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
