// OpenAI's Whisper Tiny and Base fetched from the model hub as the catalogue pins them (each file
// checked against its SHA-256) and made into the engine's file by the program's converter: the
// file holds the tensors, vocabulary and mel filters of the real-weight tests' files, and hears
// the same tokens in the same recordings.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "audio_toolkit/wav_samples.h"
#include "models/hub_checkpoint_source.h"
#include "models/pinned_hub_download.h"
#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper_ggml/hub_checkpoint.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/model_file.h"
#include "stt/engines/whisper_ggml/recording_decoding.h"
#include "stt/engines/whisper_ggml/transcriber.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/real_whisper.h"
#include "support/temp_home.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
namespace ggml = stt::engines::whisper_ggml;
using ggml::TensorType;

// The pinned files of a row, fetched once per build tree by the program's own download.
fs::path checkpoint(std::string_view id) {
    // A null result means the id has no pinned checkpoint. That is a mistake in the test's
    // parameters, so it throws.
    const auto* source = hub_checkpoint_source(id);
    if (source == nullptr) {
        throw std::runtime_error(fmt::format("{} has no hub checkpoint", id));
    }
    const auto& pinned = source->checkpoint;
    // The revision is part of the cache key, so a changed pin leads to a new download and not to
    // the files of the old one.
    return test::cached_fixture(
        "whisper-checkpoint", fmt::format("{}@{}", pinned.repo_id, pinned.revision), "",
        [&](const fs::path& out) {
            auto staging = out;
            // Appending to the path adds no separator, so "x" becomes "x.staging" beside the
            // target. The slash operator would put the staging folder inside it.
            staging += ".staging";
            const auto fetched = download_pinned_hub_files(
                {.source = &pinned, .staging_dir = staging, .install_dir = out});
            if (!fetched) {
                // The callback returns nothing, so a failed download is reported by throwing.
                throw std::runtime_error(fetched.error());
            }
        });
}

// One model size with the type its weights are stored in. The size is used both as the checkpoint
// id and as the name of the file to compare with.
struct Case {
    const char* shape;
    TensorType type;
};

// Size and type together keep the test names unique, since "tiny" appears with several types.
// GoogleTest accepts only letters, digits and underscores here.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return fmt::format("{}_{}", info.param.shape,
                       stt::engines::cpu_math::type_info(info.param.type).name);
}

// Prepares two files for the same parameters: one made by the converter from the pinned
// checkpoint, and one supplied by the real-weight helper. The tests then compare the two.
class WhisperHubConversion : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The name leaves out the weight type. That causes no clash, because each test has its own
        // temporary home.
        made_ = home_.root() / fmt::format("ggml-{}.bin", GetParam().shape);
        const auto converted =
            ggml::convert_hub_checkpoint({.checkpoint_dir = checkpoint(GetParam().shape),
                                          .output = made_,
                                          .weights = GetParam().type});
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on
        // both paths.
        ASSERT_TRUE(converted) << converted.error();
        const auto theirs = test::real_whisper_model(
            GetParam().shape, stt::engines::cpu_math::type_info(GetParam().type).name);
        ASSERT_TRUE(theirs) << theirs.error();
        tests_file_ = *theirs;
    }

    test::TempHome home_;
    fs::path made_;
    fs::path tests_file_;
};

TEST_P(WhisperHubConversion, HoldsTheRealWeightTestsFile) {
    const auto ours = ggml::read_model_file(made_);
    ASSERT_TRUE(ours) << ours.error();
    const auto theirs = ggml::read_model_file(tests_file_);
    ASSERT_TRUE(theirs) << theirs.error();
    const auto& a = ours->hparams;
    const auto& b = theirs->hparams;
    // Comparing the raw bytes covers all the fields at once, including fields added later.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the hyper-parameters differ";
    EXPECT_EQ(ours->mel_filters, theirs->mel_filters);
    EXPECT_EQ(ours->words, theirs->words);
    // Equal counts, together with finding each of their names in ours, prove that both files hold
    // the same set of tensors.
    ASSERT_EQ(ours->tensors.size(), theirs->tensors.size());
    for (const auto& [name, view] : theirs->tensors) {
        SCOPED_TRACE(name);
        const auto found = ours->tensors.find(name);
        ASSERT_NE(found, ours->tensors.end());
        const auto& mine = found->second;
        EXPECT_EQ(mine.type, view.type);
        EXPECT_EQ(mine.ne, view.ne);
        // Quantized weights must match bit for bit as well; no rounding tolerance is allowed.
        EXPECT_EQ(std::memcmp(mine.data, view.data, view.bytes()), 0) << "the stored bytes differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperHubConversion,
                         ::testing::Values(Case{"tiny", TensorType::F16},
                                           Case{"tiny", TensorType::Q8_0},
                                           Case{"tiny", TensorType::Q5_0},
                                           Case{"base", TensorType::F16}),
                         case_name);

// Greedy tokens of a whole recording at temperature 0, without timestamps.
std::vector<ggml::Token> tokens_of(const fs::path& model_path, const fs::path& wav) {
    const auto model = ggml::Model::load(model_path);
    if (!model) {
        // GoogleTest's ASSERT macros need a function returning void, so failures are added by
        // hand. The empty result then also fails the caller's check on the token count.
        ADD_FAILURE() << model.error();
        return {};
    }
    const auto samples = audio_toolkit::read_wav_file_samples(wav);
    if (!samples) {
        ADD_FAILURE() << samples.error();
        return {};
    }
    ggml::ThreadPool pool(4);
    // The mel filters come from the model file under test, so a wrong filter in the converted file
    // would change the input to the decoder.
    const auto mel = ggml::log_mel_spectrogram(samples->samples, (*model)->mel_filters(),
                                               (*model)->hparams().n_mels, pool);
    if (!mel) {
        ADD_FAILURE() << mel.error();
        return {};
    }
    auto params = ggml::default_full_params(ggml::SamplingStrategy::Greedy);
    params.n_threads = 4;
    params.language = "en";
    params.no_timestamps = true;
    // Zero for both the start and the increment keeps the temperature at 0 throughout, so the two
    // files are decoded alike.
    params.temperature = 0.0f;
    params.temperature_inc = 0.0f;
    ggml::test::RecordingDecoding decoding(**model, *mel, pool);
    // The segments serve only to detect an error; the tokens are collected by the decoding object
    // during this call.
    const auto segments = ggml::transcribe(decoding, mel->n_len_org, params);
    if (!segments) {
        ADD_FAILURE() << segments.error().message;
        return {};
    }
    return decoding.tokens();
}

// A suite of its own, so that it can be given fewer parameters than its parent: transcribing runs
// only for the F16 files.
class WhisperHubTokens : public WhisperHubConversion {};

TEST_P(WhisperHubTokens, AreTheRealWeightTestsTokensOnTheSameRecordings) {
    const fs::path recordings[] = {
        fs::path(WIM_DAX_SOURCE_DIR) /
            "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav",
        "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
    };
    for (const auto& wav : recordings) {
        SCOPED_TRACE(wav.filename().string());
        const auto ours = tokens_of(made_, wav);
        // Two empty lists would compare equal, so a minimum length makes sure that something was
        // heard.
        EXPECT_GT(ours.size(), 10u);
        EXPECT_EQ(ours, tokens_of(tests_file_, wav));
    }
}

INSTANTIATE_TEST_SUITE_P(Hub, WhisperHubTokens,
                         ::testing::Values(Case{"tiny", TensorType::F16},
                                           Case{"base", TensorType::F16}),
                         case_name);

}  // namespace
}  // namespace wim_dax::models
