/*
 * Makes spoken test audio by running espeak-ng and then sox. speech_file turns the text and
 * options into a cache key and hands cached_fixture a callback that runs synthesize for the output
 * path. speech_samples goes through the same cache with a fixed headerless float layout and loads
 * the resulting bytes into memory.
 */
#include "support/speech_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/core.h>

#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

void synthesize(std::string_view text, const SpeechOptions& options,
                const std::filesystem::path& out) {
    const auto text_file = out.string() + ".txt";
    const auto spoken = out.string() + ".espeak.wav";
    std::ofstream(text_file) << text;
    run_or_throw({"espeak-ng", "-v", options.voice, "-s", std::to_string(options.words_per_minute),
                  "-w", spoken, "-f", text_file});
    // -D turns dithering off, so the padding stays exact zeros instead of carrying faint noise.
    // The options between the two files describe the output; pad is an effect and has to follow
    // the output name.
    run_or_throw({"sox", "-D", spoken, "-r", std::to_string(options.sample_rate), "-c",
                  std::to_string(options.channels), "-b", std::to_string(options.bits), "-e",
                  options.encoding, "-t", options.file_type, out.string(), "pad",
                  std::to_string(options.pad_before_seconds),
                  std::to_string(options.pad_after_seconds)});
    std::filesystem::remove(text_file);
    std::filesystem::remove(spoken);
}

}  // namespace

std::filesystem::path speech_file(std::string_view text, const SpeechOptions& options) {
    // Holds each option that synthesize uses. An option added there but not here would get a
    // recording made with other settings.
    const std::string key =
        fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", text, options.voice, options.words_per_minute,
                    options.sample_rate, options.channels, options.bits, options.encoding,
                    options.file_type, options.pad_before_seconds, options.pad_after_seconds);
    return cached_fixture(
        "speech", key, "." + options.file_type,
        [&](const std::filesystem::path& out) { synthesize(text, options, out); });
}

std::vector<float> speech_samples(std::string_view text, SpeechOptions options) {
    // Raw has no header, so the file is nothing but samples and its bytes can be copied straight
    // into floats.
    options.channels = 1;
    options.bits = 32;
    options.encoding = "floating-point";
    options.file_type = "raw";
    std::ifstream in(speech_file(text, options), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The division drops an incomplete last sample: 64000 bytes give 16000 floats, one second at
    // the default rate. An empty file gives an empty vector.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float),
                reinterpret_cast<char*>(samples.data()));
    return samples;
}

}  // namespace wim_dax::test
