#include "platform/apple/pocketsphinx_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/genrand.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fmt/core.h>

namespace wim_dax::platform::apple {
namespace {

// The decoder takes audio in blocks of 20 ms, as it would arrive live.
constexpr std::size_t kBlockSamples = 320;

std::int16_t to_pcm16(float sample) {
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
}

static_assert(std::is_same_v<mfcc_t, float>, "the cepstral mean is kept as floats");

cmn_t* cepstral_mean(ps_decoder_s* decoder) {
    return ps_get_feat(decoder)->cmn_struct;
}

// Frees a segment iterator that stops before its end.
struct SegmentDeleter {
    void operator()(ps_seg_t* segment) const { ps_seg_free(segment); }
};

}  // namespace

void PocketsphinxDecoder::ConfigDeleter::operator()(cmd_ln_s* config) const {
    cmd_ln_free_r(config);
}

void PocketsphinxDecoder::DecoderDeleter::operator()(ps_decoder_s* decoder) const {
    ps_free(decoder);
}

bool is_marker_word(std::string_view word) {
    return word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++");
}

std::string_view base_word(std::string_view word) {
    if (word.ends_with(')')) {
        if (const auto open = word.rfind('('); open != std::string_view::npos && open > 0) {
            return word.substr(0, open);
        }
    }
    return word;
}

PocketsphinxDecoder::PocketsphinxDecoder(std::unique_ptr<cmd_ln_s, ConfigDeleter> config,
                                         std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder)
    : config_(std::move(config)),
      decoder_(std::move(decoder)),
      frames_per_second_(std::max<std::int32_t>(
          1, static_cast<std::int32_t>(cmd_ln_int_r(config_.get(), "-frate")))),
      dither_seed_(static_cast<unsigned long>(cmd_ln_int_r(config_.get(), "-seed"))) {
    cmn_t* mean = cepstral_mean(decoder_.get());
    initial_cepstral_mean_.resize(static_cast<std::size_t>(mean->veclen));
    cmn_live_get(mean, initial_cepstral_mean_.data());
}

std::expected<PocketsphinxDecoder, std::string> PocketsphinxDecoder::open(
    const SpeechModel& model) {
    const std::string hmm = model.acoustic_model.string();
    const std::string lm = model.language_model.string();
    const std::string dict = model.dictionary.string();
    // Dither keeps runs of exact zeros (digital silence) from upsetting the feature extraction;
    // its noise comes from a fixed seed, so results repeat. The decoder's own silence removal
    // would drop frames and so shift word times away from the audio's.
    std::unique_ptr<cmd_ln_s, ConfigDeleter> config(cmd_ln_init(
        nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
        "-logfn", "/dev/null", "-dither", "yes", "-remove_silence", "no", nullptr));
    if (!config) {
        return std::unexpected(
            fmt::format("The speech recogniser could not read its settings for the model in {}.",
                        model.acoustic_model.parent_path().string()));
    }
    std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder(ps_init(config.get()));
    if (!decoder) {
        return std::unexpected(fmt::format("The speech recogniser could not load the model in {}.",
                                           model.acoustic_model.parent_path().string()));
    }
    return PocketsphinxDecoder(std::move(config), std::move(decoder));
}

std::expected<Recognition, std::string> PocketsphinxDecoder::decode(
    std::span<const float> samples) {
    // Every recording is a stream of its own: frame numbers, the noise estimate and the dither
    // noise start over, so the same audio gives the same words at the same times.
    cmn_live_set(cepstral_mean(decoder_.get()), initial_cepstral_mean_.data());
    genrand_seed(dither_seed_);
    if (ps_start_stream(decoder_.get()) < 0 || ps_start_utt(decoder_.get()) < 0) {
        return std::unexpected(std::string("The speech recogniser could not start an utterance."));
    }
    std::vector<std::int16_t> block;
    block.reserve(kBlockSamples);
    for (std::size_t at = 0; at < samples.size(); at += kBlockSamples) {
        const auto piece = samples.subspan(at, std::min(kBlockSamples, samples.size() - at));
        block.clear();
        std::transform(piece.begin(), piece.end(), std::back_inserter(block), to_pcm16);
        if (ps_process_raw(decoder_.get(), block.data(), block.size(), FALSE, FALSE) < 0) {
            ps_end_utt(decoder_.get());
            return std::unexpected(
                std::string("The speech recogniser could not process the audio."));
        }
    }
    if (ps_end_utt(decoder_.get()) < 0) {
        return std::unexpected(
            std::string("The speech recogniser could not finish the utterance."));
    }
    std::int32_t score = 0;
    const char* hypothesis = ps_get_hyp(decoder_.get(), &score);
    return Recognition{.text = hypothesis != nullptr ? hypothesis : "", .words = collect_words()};
}

std::vector<RecognizedWord> PocketsphinxDecoder::collect_words() const {
    std::vector<RecognizedWord> words;
    const std::uint64_t ms_per_frame = 1000 / static_cast<std::uint64_t>(frames_per_second_);
    std::unique_ptr<ps_seg_t, SegmentDeleter> segment(ps_seg_iter(decoder_.get()));
    while (segment) {
        const std::string_view word = ps_seg_word(segment.get());
        if (!is_marker_word(word)) {
            int start_frame = 0;
            int end_frame = 0;
            ps_seg_frames(segment.get(), &start_frame, &end_frame);
            words.push_back({.text = std::string(base_word(word)),
                             .start_ms = static_cast<std::uint64_t>(start_frame) * ms_per_frame,
                             .end_ms = static_cast<std::uint64_t>(end_frame + 1) * ms_per_frame});
        }
        // The iterator frees itself when it moves past the last segment.
        segment.reset(ps_seg_next(segment.release()));
    }
    return words;
}

}  // namespace wim_dax::platform::apple
