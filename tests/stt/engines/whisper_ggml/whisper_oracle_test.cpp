// Our inference against whisper.cpp's own numbers (its commit and parameters are in the fixture's
// README): for three random-weight model files that the fixture's script makes byte for byte, the
// log-mel spectrogram of a recording, the encoder output, the logits of the first decoder steps
// and the token ids of a greedy transcription. ctest runs it once per kernel family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/recording_decoding.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
using cpu_math::ThreadPool;
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The bounds the fixture's README gives.
constexpr float kMelTolerance = 1e-5f;
constexpr float kHalfEncoderTolerance = 2e-3f;
// The README gives none for the q8_0 encoder: ggml rounds the activations to q8_0 before each
// product, which we do not, and our output is 0.041 from whisper.cpp's.
constexpr float kQ8EncoderTolerance = 0.06f;
constexpr int kThreads = 3;

struct OracleCase {
    const char* folder;
    float logit_tolerance;
    float encoder_tolerance;
};

fs::path oracle_path(const std::string& relative) {
    return fs::path(WIM_DAX_SOURCE_DIR) / "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle" /
           relative;
}

json read_json(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in);
}

std::vector<float> read_floats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> values(fs::file_size(path) / sizeof(float));
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

std::string sha256_of(const fs::path& path) {
    const auto result = wim_dax::test::run_process({"sha256sum", path.string()});
    return result.exit_code == 0 ? result.output.substr(0, 64) : result.output;
}

// The command model.json gives, with the generator and its inputs in this checkout and the
// output at `out`. The oracle's files were made on an AVX2 processor: numpy's AVX-512 loops
// round some functions differently in the last bit, so they are turned off for the same bytes.
std::vector<std::string> generator_command(const json& model, const fs::path& out) {
    std::istringstream words(model.at("regenerate").get<std::string>());
    std::vector<std::string> argv{
        "env",
        "NPY_DISABLE_CPU_FEATURES=AVX512F AVX512CD AVX512_SKX AVX512_CLX AVX512_CNL AVX512_ICL",
        WIM_DAX_TEST_PYTHON, oracle_path("make_ggml_whisper.py").string()};
    std::string word;
    words >> word >> word;  // the interpreter and the script, as the fixture's folder names them
    while (words >> word) {
        argv.push_back(word);
        if (word == "--whisper-src") {
            words >> word;
            argv.push_back(oracle_path("whisper-src").string());
        } else if (word == "-o") {
            words >> word;
            argv.push_back(out.string());
        }
    }
    return argv;
}

// Makes the model file once per build tree and checks that it is the one whisper.cpp read.
fs::path oracle_model(const json& model) {
    const auto numpy = wim_dax::test::run_process({WIM_DAX_TEST_PYTHON, "-c", "import numpy"});
    if (numpy.exit_code != 0) {
        throw std::runtime_error(fmt::format(
            "The oracle's model files are made with {} and numpy, which it cannot import: {}",
            WIM_DAX_TEST_PYTHON, numpy.output));
    }
    const auto sha256 = model.at("sha256").get<std::string>();
    const auto path =
        wim_dax::test::cached_fixture("whisper-oracle", sha256, ".bin", [&](const fs::path& out) {
            const auto made = wim_dax::test::run_process(generator_command(model, out));
            if (made.exit_code != 0) {
                throw std::runtime_error("The oracle's model generator failed: " + made.output);
            }
        });
    const auto made = sha256_of(path);
    if (made != sha256) {
        throw std::runtime_error(fmt::format("{} has SHA-256 {}, not the {} of the oracle's file.",
                                             path.string(), made, sha256));
    }
    return path;
}

std::vector<float> jfk_samples() {
    auto wav = audio_toolkit::read_wav_file_samples(oracle_path("jfk.wav"));
    if (!wav) {
        throw std::runtime_error(wav.error());
    }
    return std::move(wav->samples);
}

float max_difference(const std::vector<float>& ours, const std::vector<float>& theirs) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    }
    return worst;
}

// The lowest id among the largest logits, as whisper.cpp's driver chose.
Token argmax(const std::vector<float>& logits) {
    return static_cast<Token>(std::max_element(logits.begin(), logits.end()) - logits.begin());
}

std::string hex(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        out += fmt::format("{:02x}", c);
    }
    return out;
}

class WhisperOracle : public ::testing::TestWithParam<OracleCase> {
protected:
    void SetUp() override {
        const std::string_view running = kernels::kernel_family_name(kernels::kernel_family());
        const char* asked = std::getenv("WIM_DAX_WHISPER_KERNELS");
        if (asked != nullptr && running != asked) {
            GTEST_SKIP() << "this processor has no " << asked << " kernels; " << running
                         << " would run";
        }
        const std::string folder = GetParam().folder;
        const auto path = oracle_model(read_json(oracle_path(folder + "/model.json")));
        tokens_ = read_json(oracle_path(folder + "/nofa/tokens.json"));
        auto model = Model::load(path);
        ASSERT_TRUE(model) << model.error();
        model_ = *model;
        auto mel = log_mel_spectrogram(jfk_samples(), model_->mel_filters(),
                                       model_->hparams().n_mels, pool_);
        ASSERT_TRUE(mel) << mel.error();
        mel_ = std::move(*mel);
    }

    std::vector<float> oracle_floats(const std::string& file) const {
        return read_floats(oracle_path(std::string(GetParam().folder) + "/" + file));
    }

    // Prints the figure for the report and checks it.
    void expect_within(const char* what, float difference, float tolerance) const {
        std::cout << fmt::format(
            "{} {} {}: max abs difference {:.3g} (bound {:.3g})\n", GetParam().folder,
            kernels::kernel_family_name(kernels::kernel_family()), what, difference, tolerance);
        EXPECT_LE(difference, tolerance) << what;
    }

    ThreadPool pool_{kThreads};
    json tokens_;
    std::shared_ptr<const Model> model_;
    LogMel mel_;
};

TEST_P(WhisperOracle, SpectrogramEncoderAndFirstStepsMatchWhisperCpp) {
    ASSERT_EQ(mel_.n_len_org, tokens_.at("mel").at("whisper_n_len").get<int>());
    const auto mel = oracle_floats("mel.f32");
    ASSERT_EQ(mel_.data.size(), mel.size());
    expect_within("mel", max_difference(mel_.data, mel), kMelTolerance);

    Encoder encoder(*model_, pool_);
    encoder.run(mel_, 0);
    const auto encoded = oracle_floats("nofa/encoder.f32");
    ASSERT_EQ(encoder.output().size(), encoded.size());
    expect_within("encoder", max_difference(encoder.output(), encoded),
                  GetParam().encoder_tolerance);

    Decoder decoder(*model_, pool_);
    decoder.set_slots(1);
    decoder.set_audio(encoder.output());
    std::vector<DecoderInput> batch;
    const auto prompt = tokens_.at("prompt").get<std::vector<Token>>();
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        batch.push_back({prompt[i], static_cast<int>(i), 0, i + 1 == prompt.size()});
    }
    std::vector<float> logits;
    for (const auto& step : tokens_.at("steps")) {
        decoder.run(batch, logits);
        const auto theirs = oracle_floats("nofa/" + step.at("file").get<std::string>());
        ASSERT_EQ(logits.size(), theirs.size());
        const int index = step.at("step").get<int>();
        expect_within(fmt::format("logits of step {}", index).c_str(),
                      max_difference(logits, theirs), GetParam().logit_tolerance);
        const auto chosen = step.at("argmax").get<Token>();
        EXPECT_EQ(argmax(logits), chosen) << "step " << index;
        // The next step decodes whisper.cpp's choice, so that one difference does not carry on.
        batch = {{chosen, static_cast<int>(prompt.size()) + index, 0, true}};
    }
}

TEST_P(WhisperOracle, GreedyTranscriptionGivesWhisperCppsTokens) {
    const auto& full = tokens_.at("full");
    const auto expected = full.at("token_ids").get<std::vector<Token>>();
    // Past a step whose two likeliest tokens lie closer than the logits' bound, either may win.
    std::size_t robust = expected.size();
    for (const auto& step : full.at("sampling_steps")) {
        if (step.at("gap").get<float>() < GetParam().logit_tolerance) {
            robust = step.at("i").get<std::size_t>();
            break;
        }
    }
    auto params = default_full_params(SamplingStrategy::Greedy);
    params.n_threads = kThreads;
    params.language = "en";
    params.no_timestamps = true;
    params.single_segment = true;
    params.temperature = 0.0f;
    params.temperature_inc = 0.0f;
    const auto prompt = tokens_.at("prompt").get<std::vector<Token>>();
    test::RecordingDecoding decoding(*model_, mel_, pool_, prompt.size() + robust);
    const auto segments = transcribe(decoding, mel_.n_len_org, params);
    ASSERT_TRUE(segments) << segments.error().message;

    // The prompt, then every chosen token but the last, which is not decoded further.
    const auto& fed = decoding.tokens();
    ASSERT_GE(fed.size(), prompt.size());
    const std::vector<Token> chosen(fed.begin() + static_cast<std::ptrdiff_t>(prompt.size()),
                                    fed.end());
    const std::size_t compared = std::min({robust, chosen.size(), expected.size()});
    std::cout << fmt::format("{} {}: {} of {} greedy token ids compared\n", GetParam().folder,
                             kernels::kernel_family_name(kernels::kernel_family()), compared,
                             expected.size());
    EXPECT_EQ(std::vector<Token>(chosen.begin(), chosen.begin() + compared),
              std::vector<Token>(expected.begin(), expected.begin() + compared));
    if (robust < expected.size()) {
        return;
    }
    EXPECT_EQ(chosen.size() + 1, expected.size());
    ASSERT_EQ(segments->size(), full.at("n_segments").get<std::size_t>());
    EXPECT_EQ(hex(segments->front().text), full.at("text_hex").get<std::string>())
        << "the whole text, the last token's too";
}

INSTANTIATE_TEST_SUITE_P(RandomWeights, WhisperOracle,
                         ::testing::Values(OracleCase{"tiny-f16", 1e-3f, kHalfEncoderTolerance},
                                           OracleCase{"tiny-q8_0", 0.03f, kQ8EncoderTolerance},
                                           OracleCase{"base-f16", 1e-3f, kHalfEncoderTolerance}),
                         [](const auto& info) {
                             std::string name = info.param.folder;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
