// Our Whisper on OpenAI's real weights against whisper.cpp on the same model files and
// recordings: greedy decoding at temperature 0, with and without timestamps. On f16 files the
// token ids must be whisper.cpp's and the segment times within 20 ms; quantised files may round
// differently but must hear the same words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio_toolkit/wav_samples.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/recording_decoding.h"
#include "stt/engines/whisper_ggml/thread_pool.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "support/build_paths.h"
#include "support/real_whisper.h"
#include "support/word_error_rate.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 4;
// Hundredths of a second: 20 ms.
constexpr long kTimeTolerance = 2;
constexpr double kQuantisedWerDifference = 0.02;

struct Recording {
    const char* name;
    fs::path path;
    const char* reference;
};

const std::vector<Recording>& recordings() {
    static const std::vector<Recording> all{
        {"jfk",
         fs::path(WIM_DAX_SOURCE_DIR) /
             "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav",
         "and so my fellow americans ask not what your country can do for you ask what you can "
         "do for your country"},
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
    std::vector<Token> tokens;  // chosen after the prompt, as whisper.cpp lists them
};

std::string joined_text(const std::vector<Segment>& segments) {
    std::string text;
    for (const auto& segment : segments)
        text += segment.text;
    return text;
}

std::string joined_text(const std::vector<test::WhisperCppSegment>& segments) {
    std::string text;
    for (const auto& segment : segments)
        text += segment.text;
    return text;
}

std::vector<Token> joined_tokens(const std::vector<test::WhisperCppSegment>& segments) {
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
        auto path = test::real_whisper_model(GetParam(), type);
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
        return {*segments, std::vector<Token>(
                               fed.begin() + std::min<std::size_t>(prompt, fed.size()), fed.end())};
    }

    test::WhisperCppRun theirs(const std::string& type, const Recording& recording,
                               bool timestamps) {
        auto run =
            test::whispercpp_transcribe(model_path(type), recording.path, timestamps, kThreads);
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
            EXPECT_EQ(mine.tokens, joined_tokens(reference.segments));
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

TEST_P(WhisperRealWeights, QuantisedFilesHearWhatWhisperCppHears) {
    for (const std::string type : {"q8_0", "q5_0"}) {
        const auto quantised = model(type);
        ASSERT_TRUE(quantised) << type;
        for (const auto& recording : recordings()) {
            SCOPED_TRACE(fmt::format("{} {}", type, recording.name));
            const auto mine = joined_text(ours(*quantised, recording, true).segments);
            const auto reference = joined_text(theirs(type, recording, true).segments);
            const double our_wer = test::word_error_rate(recording.reference, mine);
            const double their_wer = test::word_error_rate(recording.reference, reference);
            std::cout << fmt::format("{} {} {}: WER ours {:.3f}, whisper.cpp {:.3f}\n", GetParam(),
                                     type, recording.name, our_wer, their_wer);
            if (test::normalized_words(mine) != test::normalized_words(reference)) {
                EXPECT_LE(std::abs(our_wer - their_wer), kQuantisedWerDifference)
                    << "ours: " << mine << "\nwhisper.cpp: " << reference;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperRealWeights, ::testing::Values("tiny", "base"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
