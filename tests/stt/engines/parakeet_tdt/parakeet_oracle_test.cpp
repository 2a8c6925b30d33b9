// Our Parakeet TDT engine on NVIDIA's own checkpoint against the reference implementation's
// numbers (transformers' ParakeetForTDT in float32) for four recordings: the features, the
// encoder's output, every decoding step's token and duration (the tokens emitted, with 8-bit
// blocks), and the text, for the file made in each weight type; and minutes of speech, which
// are heard in windows, against the same heard whole and against the same heard in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "cli/regression/regression_metrics.h"
#include "stt/engines/parakeet_tdt/decoder.h"
#include "stt/engines/parakeet_tdt/encoder.h"
#include "stt/engines/parakeet_tdt/engine.h"
#include "stt/engines/parakeet_tdt/features.h"
#include "stt/engines/parakeet_tdt/make_model_file.h"
#include "stt/engines/parakeet_tdt/shared_weights.h"
#include "stt/engines/parakeet_tdt/tokens.h"
#include "stt/engines/parakeet_tdt/weights.h"
#include "support/build_paths.h"
#include "support/long_reading.h"
#include "support/paced_client.h"
#include "support/parakeet_checkpoint.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

namespace fs = std::filesystem;

// The features are computed in f32 as the reference computes them.
constexpr double kFeatureTolerance = 2e-3;

// How near the encoder's output (values about 0.02 in size) comes to the reference's with its
// matrices held in one weight type, and whether every decoding step is the reference's or only
// the tokens emitted: with 8-bit blocks, a blank may move on by another number of frames.
struct Precision {
    TensorType weights;
    double value;          // of each value
    double mean_relative;  // of the mean magnitude
    double norm_relative;  // of each of the first frames' norms, the quiet start the widest
    bool every_step;
};
constexpr Precision kHalves{TensorType::F16, 2e-3, 0.02, 0.02, true};
// The 8-bit file is multiplied in integers, its inputs rounded to 8 bits a row at a time: a
// value comes within 8e-3 (5.7e-3 at the most on these recordings), the words stay the same.
constexpr Precision kBlocks{TensorType::Q8_0, 8e-3, 0.01, 0.2, false};

void PrintTo(const Precision& precision, std::ostream* out) {
    *out << cpu_math::type_info(precision.weights).name;
}

fs::path source_path(const std::string& relative) {
    return fs::path(WIM_DAX_SOURCE_DIR) / relative;
}

struct Engine {
    std::unique_ptr<Weights> weights;
    Tokens tokens;
};

// The engine's file made from the checkpoint in `weights`, in `folder`.
fs::path made_file(const test::TempHome& folder, TensorType weights) {
    const auto path = folder.root() / kModelFileName;
    if (auto written = make_model_file(
            {.checkpoint_dir = test::parakeet_checkpoint(), .output = path, .weights = weights});
        !written) {
        throw std::runtime_error(written.error());
    }
    return path;
}

// The file made in `weights`, then loaded as the program loads it.
Engine made_engine(TensorType weights) {
    const test::TempHome made;
    auto file = ModelFile::open(made_file(made, weights));
    if (!file) {
        throw std::runtime_error(file.error());
    }
    auto loaded = load_weights(*file);
    if (!loaded) {
        throw std::runtime_error(loaded.error());
    }
    return Engine{std::move(*loaded), Tokens(file->pieces())};
}

struct Recording {
    const char* oracle;  // the reference's numbers, in the fixture folder
    const char* wav;
};

const Recording kRecordings[] = {
    {"jfk.json", "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav"},
    {"001.json", "/usr/share/pocketsphinx/test/data/cards/001.wav"},
    {"sense_and_sensibility_01_austen_64kb-0870.json",
     "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav"},
    {"sense_and_sensibility_01_austen_64kb-0920.json",
     "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0920.wav"},
};

nlohmann::json oracle(const Recording& recording) {
    std::ifstream in(source_path("tests/stt/engines/parakeet_tdt/fixtures/parakeet-oracle") /
                     recording.oracle);
    return nlohmann::json::parse(in);
}

std::vector<float> samples(const char* wav) {
    auto read =
        audio_toolkit::read_wav_file_samples(wav[0] == '/' ? fs::path(wav) : source_path(wav));
    if (!read) {
        throw std::runtime_error(read.error());
    }
    return std::move(read->samples);
}

void expect_near_all(const std::vector<float>& ours, const nlohmann::json& theirs, double tolerance,
                     const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i], theirs[i].get<double>(), tolerance) << what << " value " << i;
    }
}

std::vector<float> slice(const std::vector<float>& rows, std::size_t width, std::size_t row,
                         std::size_t begin, std::size_t end) {
    return {rows.begin() + static_cast<std::ptrdiff_t>(row * width + begin),
            rows.begin() + static_cast<std::ptrdiff_t>(row * width + end)};
}

std::vector<int> emitted(std::vector<int> steps) {
    std::erase(steps, kBlank);
    return steps;
}

void expect_reference(const Recording& recording, const Engine& engine,
                      const Precision& precision) {
    const auto expected = oracle(recording);
    const auto audio = samples(recording.wav);
    ASSERT_EQ(audio.size(), expected.at("samples").get<std::size_t>());

    const auto features = log_mel(audio);
    ASSERT_TRUE(features) << features.error();
    const auto& f = expected.at("features");
    EXPECT_EQ(features->rows, f.at("shape")[0].get<std::size_t>());
    EXPECT_EQ(features->cols, f.at("shape")[1].get<std::size_t>());
    const auto& v = features->values;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double squares = 0.0;
    for (const float x : v) {
        squares += (x - mean) * (x - mean);
    }
    EXPECT_NEAR(mean, f.at("mean").get<double>(), 1e-5);
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(v.size())), f.at("std").get<double>(),
                1e-5);
    expect_near_all(slice(v, kMelBins, 0, 0, 8), f.at("frame0_bins0_8"), kFeatureTolerance,
                    "feature frame 0");
    expect_near_all(slice(v, kMelBins, 10, 0, 8), f.at("frame10_bins0_8"), kFeatureTolerance,
                    "feature frame 10");
    expect_near_all(slice(v, kMelBins, 10, 120, 128), f.at("frame10_bins120_128"),
                    kFeatureTolerance, "feature frame 10 high bands");

    cpu_math::ThreadPool pool(4);
    const auto valid = valid_frames(audio.size());
    const auto encoded = encode(*engine.weights, *features, valid, pool);
    const auto& e = expected.at("encoder");
    const auto frames = encoded.size() / kWidth;
    ASSERT_EQ(frames, e.at("shape")[0].get<std::size_t>());
    double abs_sum = 0.0;
    for (const float x : encoded) {
        abs_sum += std::abs(x);
    }
    EXPECT_NEAR(abs_sum / static_cast<double>(encoded.size()), e.at("mean_abs").get<double>(),
                e.at("mean_abs").get<double>() * precision.mean_relative);
    expect_near_all(slice(encoded, kWidth, 0, 0, 8), e.at("frame0_dims0_8"), precision.value,
                    "encoder frame 0");
    expect_near_all(slice(encoded, kWidth, frames - 1, 0, 8), e.at("frame_last_dims0_8"),
                    precision.value, "encoder last frame");
    const auto& norms = e.at("frame_l2_first10");
    for (std::size_t t = 0; t < norms.size(); ++t) {
        const auto row = slice(encoded, kWidth, t, 0, kWidth);
        const double norm = std::sqrt(std::inner_product(row.begin(), row.end(), row.begin(), 0.0));
        EXPECT_NEAR(norm, norms[t].get<double>(), norms[t].get<double>() * precision.norm_relative)
            << "encoder frame " << t;
    }

    const auto steps = decode(*engine.weights, encoded, pool);
    const auto tokens = expected.at("tokens").get<std::vector<int>>();
    if (precision.every_step) {
        EXPECT_EQ(steps.tokens, tokens);
        EXPECT_EQ(steps.durations, expected.at("durations").get<std::vector<int>>());
    } else {
        EXPECT_EQ(emitted(steps.tokens), emitted(tokens));
    }
    EXPECT_EQ(engine.tokens.text(steps.tokens), expected.at("text").get<std::string>());
}

// One test per weight type, each engine made and held on its own, its recordings in a table.
class ParakeetOracle : public ::testing::TestWithParam<Precision> {};

TEST_P(ParakeetOracle, FeaturesEncoderTokensAndTextAreTheReferences) {
    const Engine engine = made_engine(GetParam().weights);
    for (const auto& recording : kRecordings) {
        SCOPED_TRACE(recording.oracle);
        expect_reference(recording, engine, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(WeightTypes, ParakeetOracle, ::testing::Values(kHalves, kBlocks),
                         [](const auto& info) {
                             return std::string(cpu_math::type_info(info.param.weights).name);
                         });

// The dictation's and the file transcription's engines load the same file: its weights are read
// once while either holds them, and read again once the file is replaced.
TEST(ParakeetSharedWeights, EnginesOfOneFileHoldOneCopyAndAReplacedFileIsReadAgain) {
    const test::TempHome made;
    const auto path = made_file(made, TensorType::Q8_0);
    const auto load = [&] {
        auto file = ModelFile::open(path);
        EXPECT_TRUE(file) << file.error();
        auto weights = shared_weights(*file, path);
        EXPECT_TRUE(weights) << weights.error();
        return *weights;
    };
    constexpr std::size_t kMiB = 1 << 20;
    const auto before = test::resident_bytes();
    const auto first = load();
    const auto after_first = test::resident_bytes();
    const auto second = load();
    const auto after_second = test::resident_bytes();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_GT(after_first - before, 300 * kMiB);
    EXPECT_LT(after_second - after_first, 50 * kMiB);

    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_NE(load().get(), first.get());
}

// Lower case, without punctuation, as spoken ("Mr." is "mister").
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
            out.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == ' ' && !out.back().empty()) {
            out.emplace_back();
        }
    }
    if (out.back().empty()) {
        out.pop_back();
    }
    std::ranges::replace(out, std::string("mr"), std::string("mister"));
    return out;
}

std::vector<std::string> heard(const Engine& engine, std::span<const float> audio,
                               const Windows& windows, cpu_math::ThreadPool& pool) {
    const auto features = log_mel(audio);
    if (!features) {
        throw std::runtime_error(features.error());
    }
    const auto encoded =
        encode(*engine.weights, *features, valid_frames(audio.size()), pool, windows);
    return words(engine.tokens.text(decode(*engine.weights, encoded, pool).tokens));
}

// A word a line, for a failure that shows where two lists part.
std::string lines(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        joined += word + "\n";
    }
    return joined;
}

// Minutes of the readings (jfk.wav among them) one after another, over and over, heard across
// several window seams and heard whole: word for word the same, but for the odd word that the
// context of a window makes another ("clubs" heard as "close"). A word lost or doubled would shift
// all the words after it.
TEST(ParakeetLongRecording, WordsAtTheWindowSeamsAreNeitherLostNorDoubled) {
    const Engine engine = made_engine(TensorType::F16);
    cpu_math::ThreadPool pool(4);
    const auto audio = test::long_reading(180).samples;
    const Windows windows;
    const int64_t frames = encoded_frames(static_cast<int64_t>(valid_frames(audio.size())));
    ASSERT_GT(frames, 3 * windows.longest());
    const auto windowed = heard(engine, audio, windows, pool);
    const auto whole = heard(engine, audio, Windows{.core = frames}, pool);
    ASSERT_GT(whole.size(), 400u);
    ASSERT_EQ(windowed.size(), whole.size()) << lines(windowed);
    std::size_t other = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        other += windowed[i] != whole[i] ? 1 : 0;
    }
    EXPECT_LE(other, whole.size() / 100);
    if (other > whole.size() / 100) {
        EXPECT_EQ(lines(windowed), lines(whole));
    }
}

// The words of `text` as `words` gives them, one space between them.
std::string spoken(const std::string& text) {
    std::string joined;
    for (const auto& word : words(text)) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// The row's 8-bit file on ten minutes of the readings, heard at once (in the engine's
// windows), against the same cut into 30 s pieces, each heard alone and the texts joined, as an
// engine that only takes 30 s hears a long file. A cut falls inside a word and loses or splits
// it; the windows overlap, so no word is lost at their seams, but a window's context may make
// the odd word another (at most 1 in 100 above): the whole's error rate may be at most one
// point above the pieces'.
TEST(ParakeetLongRecording, TenMinutesAtOnceAreHeardNoWorseThanInThirtySecondPieces) {
    const test::TempHome made;
    auto engine = ParakeetTdtEngine::load(made_file(made, TensorType::Q8_0));
    ASSERT_TRUE(engine) << engine.error().message();
    const auto recording = test::long_reading(600);
    const std::span<const float> audio = recording.samples;

    const auto whole = engine->transcribe(audio);
    ASSERT_TRUE(whole) << whole.error().message();
    std::string pieces;
    constexpr std::size_t kPiece = 16000 * 30;
    for (std::size_t begin = 0; begin < audio.size(); begin += kPiece) {
        const auto piece =
            engine->transcribe(audio.subspan(begin, std::min(kPiece, audio.size() - begin)));
        ASSERT_TRUE(piece) << piece.error().message();
        pieces += " " + piece->text;
    }

    const auto reference = spoken(recording.text);
    const double whole_rate = cli::regression::word_error_rate(reference, spoken(whole->text));
    const double pieces_rate = cli::regression::word_error_rate(reference, spoken(pieces));
    std::cout << "Ten minutes at once: WER " << whole_rate << "; in 30 s pieces: WER "
              << pieces_rate << "\n";
    EXPECT_LE(whole_rate, pieces_rate + 0.01) << whole->text;
}

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
