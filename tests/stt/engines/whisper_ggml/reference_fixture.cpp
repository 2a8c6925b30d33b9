/*
 * Supplies the audio and the expected results for checking the C++ forward pass against a NumPy
 * one. Audio is synthesised from a seed, then handed as raw floats, with the model's path and the
 * prompt, to a Python script run as a child process. The script's output goes through the fixture
 * cache under a key built from those inputs, and is read back as three float arrays laid end to
 * end.
 */
#include "stt/engines/whisper_ggml/reference_fixture.h"

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "stt/engines/whisper_ggml/log_mel.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::stt::engines::whisper_ggml::test {

// The glide's phase is 2 pi (220 t + 180 t^2), so its pitch rises as 220 + 360 t: 580 Hz after one
// second. Noise is drawn once per sample, in order, so the seed fixes it.
std::vector<float> test_audio(int n_samples, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> samples(static_cast<std::size_t>(n_samples));
    for (int i = 0; i < n_samples; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double glide = 220.0 + 180.0 * t;
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(0.3 * std::sin(2.0 * M_PI * glide * t) +
                               0.1 * std::sin(2.0 * M_PI * 1375.0 * t) *
                                   std::sin(2.0 * M_PI * 3.0 * t)) +
            noise(rng);
    }
    return samples;
}

ReferenceResult reference_forward(const std::filesystem::path& model, const Hparams& h,
                                  const std::vector<float>& samples,
                                  const std::vector<Token>& prompt) {
    const std::string key =
        fmt::format("v2 {} {} samples={} first={} prompt={}", model.filename().string(),
                    std::filesystem::file_size(model), samples.size(),
                    samples.empty() ? 0.0f : samples[samples.size() / 2], fmt::join(prompt, ","));
    const auto output = wim_dax::test::cached_fixture(
        "whisper-ggml-reference", key, ".f32", [&](const std::filesystem::path& out) {
            const std::string audio = out.string() + ".samples";
            // The temporary stream closes at the end of this statement, so the samples are written
            // out before the script opens them.
            std::ofstream(audio, std::ios::binary)
                .write(reinterpret_cast<const char*>(samples.data()),
                       static_cast<std::streamsize>(samples.size() * sizeof(float)));
            const auto script = std::filesystem::path(WIM_DAX_SOURCE_DIR) /
                                "tests/stt/engines/whisper_ggml/whisper_reference.py";
            const auto result = wim_dax::test::run_process(
                {WIM_DAX_TEST_PYTHON, script.string(), model.string(), audio,
                 fmt::format("{}", fmt::join(prompt, ",")), out.string()});
            // Comes before the exit code is looked at, so a failed run leaves no samples behind
            // either.
            std::filesystem::remove(audio);
            if (result.exit_code != 0) {
                throw std::runtime_error("The NumPy reference failed: " + result.output);
            }
        });
    // The spectrogram covers the samples plus one chunk of padding; the integer division drops a
    // part hop at the end.
    const auto frames =
        static_cast<std::size_t>((samples.size() + kChunkSeconds * kSampleRate) / kHopLength);
    ReferenceResult result;
    result.mel.resize(static_cast<std::size_t>(h.n_mels) * frames);
    result.encoded.resize(static_cast<std::size_t>(h.n_audio_ctx) *
                          static_cast<std::size_t>(h.n_audio_state));
    result.logits.resize(prompt.size() * static_cast<std::size_t>(h.n_vocab));
    std::ifstream in(output, std::ios::binary);
    // The file is read without any header, so sizes and order alone tell the parts apart. A short
    // read makes the later ones fail too, so one check after the loop covers all three.
    for (auto* part : {&result.mel, &result.encoded, &result.logits}) {
        in.read(reinterpret_cast<char*>(part->data()),
                static_cast<std::streamsize>(part->size() * sizeof(float)));
    }
    if (!in) {
        throw std::runtime_error("The NumPy reference's output is shorter than expected.");
    }
    return result;
}

}  // namespace wim_dax::stt::engines::whisper_ggml::test
