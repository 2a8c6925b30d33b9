/*
 * Turns audio samples into text with timed segments by running a preprocessor, an encoder and a
 * decoder session one after the other. transcribe puts silence in front of the samples, infer
 * makes encoder frames from them and lays each batch item out frame by frame, and decode searches
 * those frames greedily for tokens. The frame a token came from gives its timestamp, and the
 * segments built from these are shifted back by the added silence. decode relies on the vocabulary
 * and blank index that load sets. The first failing step ends the call with its EngineError.
 */
#include "stt/engines/parakeet/parakeet_engine.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "stt/engines/model_file.h"
#include "stt/engines/parakeet/parakeet_timing.h"
#include "stt/engines/parakeet/text_cleanup.h"
#include "stt/engines/vocabulary.h"

namespace wim_dax::stt::engines::parakeet {
namespace {

constexpr std::string_view kTarget = "sonquill::onnx::parakeet";
// The length of ParakeetEngine::kLeadingSilenceSamples in seconds: 4000 samples in 0.25 s means
// input at 16000 samples a second. The two must change together, or all segment times shift.
constexpr float kLeadingSilenceSeconds = 0.25f;
// A recurrent state larger than this is no Parakeet model's (theirs hold about a thousand).
constexpr std::int64_t kMaxStateValues = std::int64_t{1} << 24;

// A recurrent state of the decoder, zeros of the shape [d0, 1, d2] its declaration gives.
struct State {
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// Takes the outer two sizes from the model's own declaration, so that models with other layer
// counts or widths load without a change here. The middle axis is the batch and is set to 1
// whatever was declared, as decode handles one item at a time.
std::expected<State, EngineError> initial_state(const OnnxSession& decoder,
                                                const std::string& name) {
    const ValueInfo* input = decoder.find_input(name);
    if (input == nullptr) {
        return std::unexpected(EngineError::inference("Missing input: " + name));
    }
    if (!input->is_tensor) {
        return std::unexpected(EngineError::inference("Failed to get tensor shape for " + name));
    }
    const auto& declared = input->shape;
    // A negative size, which ONNX Runtime reports for an axis without a fixed length, cannot size
    // a buffer. The limit is tested by division so that the product in the assign below cannot
    // overflow, and the declared[2] > 0 test keeps a zero from being the divisor. A size of zero
    // passes and gives an empty state.
    if (declared.size() < 3 || declared[0] < 0 || declared[2] < 0 ||
        (declared[2] > 0 && declared[0] > kMaxStateValues / declared[2])) {
        return std::unexpected(EngineError::inference(fmt::format(
            "The decoder declares {} with the shape {}, which gives no usable state shape.", name,
            shape_text(declared))));
    }
    State state{.shape = {declared[0], 1, declared[2]}};
    state.values.assign(static_cast<std::size_t>(declared[0] * declared[2]), 0.0f);
    return state;
}

std::expected<State, EngineError> read_state(const SessionOutputs& outputs,
                                             const std::string& name) {
    const auto tensor = outputs.tensor<float>(name);
    if (!tensor) {
        return std::unexpected(tensor.error());
    }
    if (tensor->rank() != 3) {
        return std::unexpected(EngineError::inference(fmt::format(
            "{} has the shape {}, but a state needs three axes", name, shape_text(tensor->shape))));
    }
    // The values are copied into the State, which therefore outlives the outputs of the run;
    // decode feeds it to later runs after those outputs are gone.
    return State{tensor->shape, {tensor->values.begin(), tensor->values.end()}};
}

// The best of the first `count` scores; equal scores go to the higher index.
std::size_t last_best_index(std::span<const float> scores) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (!(scores[best] > scores[i])) {
            best = i;
        }
    }
    return best;
}

}  // namespace

std::expected<ParakeetEngine, EngineError> ParakeetEngine::load(
    const std::filesystem::path& model_dir) {
    const auto encoder_path =
        resolve_model_file(model_dir, "encoder-model", ModelQuantization::Int8);
    const auto decoder_path =
        resolve_model_file(model_dir, "decoder_joint-model", ModelQuantization::Int8);
    const auto preprocessor_path = model_dir / "nemo128.onnx";
    auto encoder = create_session(encoder_path);
    if (!encoder) {
        return std::unexpected(encoder.error());
    }
    auto decoder = create_session(decoder_path);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    auto preprocessor = create_session(preprocessor_path);
    if (!preprocessor) {
        return std::unexpected(preprocessor.error());
    }
    auto vocabulary = load_vocab(model_dir / "vocab.txt");
    if (!vocabulary) {
        return std::unexpected(vocabulary.error());
    }
    // Without a blank, decode would have neither a first target nor a sign to move to the next
    // frame, so loading stops here.
    if (!vocabulary->blank_index) {
        return std::unexpected(EngineError::io("Missing <blk> token in vocabulary"));
    }
    ParakeetEngine engine(std::move(*encoder), std::move(*decoder), std::move(*preprocessor));
    engine.vocab_ = std::move(vocabulary->tokens);
    // Counted on the engine's own vector, as the tokens have just been moved out of `vocabulary`.
    engine.vocab_size_ = engine.vocab_.size();
    engine.blank_idx_ = *vocabulary->blank_index;
    log::info(kTarget, "Loaded vocabulary with {} tokens, blank_idx={}", engine.vocab_size_,
              engine.blank_idx_);
    return engine;
}

std::expected<TranscriptionResult, EngineError> ParakeetEngine::transcribe(
    std::span<const float> samples) {
    // Even empty input reaches the models as 4000 zero samples, so the waveform has a length above
    // zero in each call from here.
    std::vector<float> waveform(kLeadingSilenceSamples, 0.0f);
    waveform.insert(waveform.end(), samples.begin(), samples.end());
    auto utterances = infer(waveform, static_cast<std::int64_t>(waveform.size()));
    if (!utterances) {
        return std::unexpected(utterances.error());
    }
    if (utterances->empty()) {
        return std::unexpected(EngineError::inference("No transcription result returned"));
    }
    DecodedUtterance& utterance = utterances->front();
    auto segments = build_parakeet_segments(utterance.timestamps, utterance.tokens);
    for (auto& segment : segments) {
        // Times were measured from the start of the padded waveform. A token on frame 5 starts at
        // 0.4 s and is reported at 0.15 s; one on frame 2 starts at 0.16 s, inside the silence,
        // and is held at 0 rather than going negative.
        segment.start = std::max(segment.start - kLeadingSilenceSeconds, 0.0f);
        segment.end = std::max(segment.end - kLeadingSilenceSeconds, 0.0f);
    }
    return TranscriptionResult{.text = std::move(utterance.text), .segments = std::move(segments)};
}

// Passes the features and their lengths from the preprocessor to the encoder with the shapes they
// came in, then decodes the batch items in order. An error in one item drops the utterances
// already decoded.
std::expected<std::vector<DecodedUtterance>, EngineError> ParakeetEngine::infer(
    std::span<const float> waveforms, std::int64_t waveform_length) {
    SessionInputs audio;
    audio.add("waveforms", {1, static_cast<std::int64_t>(waveforms.size())}, waveforms)
        .add("waveforms_lens", {1}, std::span(&waveform_length, 1));
    const auto preprocessed = preprocessor_.run(audio);
    if (!preprocessed) {
        return std::unexpected(preprocessed.error());
    }
    const auto features = preprocessed->tensor<float>("features");
    if (!features) {
        return std::unexpected(features.error());
    }
    const auto feature_lengths = preprocessed->tensor<std::int64_t>("features_lens");
    if (!feature_lengths) {
        return std::unexpected(feature_lengths.error());
    }

    SessionInputs encoder_inputs;
    encoder_inputs.add("audio_signal", features->shape, features->values)
        .add("length", feature_lengths->shape, feature_lengths->values);
    const auto encoded_outputs = encoder_.run(encoder_inputs);
    if (!encoded_outputs) {
        return std::unexpected(encoded_outputs.error());
    }
    const auto encoded = encoded_outputs->tensor<float>("outputs");
    if (!encoded) {
        return std::unexpected(encoded.error());
    }
    const auto encoded_lengths = encoded_outputs->tensor<std::int64_t>("encoded_lengths");
    if (!encoded_lengths) {
        return std::unexpected(encoded_lengths.error());
    }
    // The rank is tested first because the dim calls below and in this condition need those axes.
    // One length per item must exist before the loop indexes encoded_lengths by batch position.
    if (encoded->rank() != 3 || encoded_lengths->values.size() < encoded->dim(0)) {
        return std::unexpected(EngineError::inference(fmt::format(
            "The encoder gave outputs of the shape {} with {} lengths, not [batch, dim, frames] "
            "with one length per batch item.",
            shape_text(encoded->shape), encoded_lengths->values.size())));
    }

    const std::size_t batch = encoded->dim(0);
    const std::size_t dim = encoded->dim(1);
    const std::size_t frames = encoded->dim(2);
    std::vector<DecodedUtterance> utterances;
    // One buffer serves all batch items: each has the same size, and the transposition overwrites
    // every value before decode reads it.
    std::vector<float> item(frames * dim);
    for (std::size_t b = 0; b < batch; ++b) {
        const std::int64_t length = encoded_lengths->values[b];
        // decode walks `length` frames of the buffer without a check of its own, so a larger value
        // would read past the end. The sign is tested before the cast, which would turn -1 into a
        // huge count.
        if (length < 0 || static_cast<std::size_t>(length) > frames) {
            return std::unexpected(EngineError::inference(fmt::format(
                "The encoder gave {} valid frames for an output of {} frames.", length, frames)));
        }
        // [dim, frames] to [frames, dim].
        const auto source = encoded->values.subspan(b * dim * frames, dim * frames);
        // decode hands the network one frame as a contiguous slice, so a frame's values must lie
        // together. With dim 2 and 3 frames, a0 a1 a2 b0 b1 b2 becomes a0 b0 a1 b1 a2 b2.
        for (std::size_t d = 0; d < dim; ++d) {
            for (std::size_t t = 0; t < frames; ++t) {
                item[t * dim + d] = source[d * frames + t];
            }
        }
        auto utterance = decode(item, dim, static_cast<std::size_t>(length));
        if (!utterance) {
            return std::unexpected(utterance.error());
        }
        utterances.push_back(std::move(*utterance));
    }
    return utterances;
}

// Greedy transducer search: a blank moves on to the next frame, while any other token is kept and
// the same frame is scored again with the new token and state. The states start at zero for each
// utterance, so nothing carries over between calls.
std::expected<DecodedUtterance, EngineError> ParakeetEngine::decode(std::span<const float> frames,
                                                                    std::size_t dim,
                                                                    std::size_t count) {
    auto state_1 = initial_state(decoder_joint_, "input_states_1");
    if (!state_1) {
        return std::unexpected(state_1.error());
    }
    auto state_2 = initial_state(decoder_joint_, "input_states_2");
    if (!state_2) {
        return std::unexpected(state_2.error());
    }
    std::vector<std::int32_t> tokens;
    std::vector<std::size_t> token_frames;
    const std::int32_t target_length = 1;
    int emitted_on_frame = 0;
    // There is no step in the loop header because `t` moves only on a blank or when the frame's
    // token limit is reached.
    for (std::size_t t = 0; t < count;) {
        // The target is the last token kept, however many blanks came since; the blank stands in
        // only until the first token.
        const std::int32_t previous =
            tokens.empty() ? static_cast<std::int32_t>(blank_idx_) : tokens.back();
        SessionInputs inputs;
        inputs
            .add("encoder_outputs", {1, static_cast<std::int64_t>(dim), 1},
                 frames.subspan(t * dim, dim))
            .add("targets", {1, 1}, std::span(&previous, 1))
            .add("target_length", {1}, std::span(&target_length, 1))
            .add("input_states_1", state_1->shape, std::span<const float>(state_1->values))
            .add("input_states_2", state_2->shape, std::span<const float>(state_2->values));
        const auto outputs = decoder_joint_.run(inputs);
        if (!outputs) {
            return std::unexpected(outputs.error());
        }
        const auto scores = outputs->tensor<float>("outputs");
        if (!scores) {
            return std::unexpected(scores.error());
        }
        auto next_1 = read_state(*outputs, "output_states_1");
        if (!next_1) {
            return std::unexpected(next_1.error());
        }
        auto next_2 = read_state(*outputs, "output_states_2");
        if (!next_2) {
            return std::unexpected(next_2.error());
        }
        // Guards the division by dim(0) on the next line.
        if (scores->rank() == 0 || scores->dim(0) == 0) {
            return std::unexpected(EngineError::inference(
                fmt::format("The decoder gave scores of the shape {}, which hold no batch item.",
                            shape_text(scores->shape))));
        }
        const std::size_t per_item = scores->values.size() / scores->dim(0);
        // Scores beyond the vocabulary are left out of the choice, so a chosen token can always be
        // looked up in vocab_. If there are 1030 scores and 1025 entries, the last 5 are ignored.
        // With nothing to compare the step counts as a blank, which still moves the walk on.
        const std::size_t k = std::min(per_item, vocab_size_);
        const std::size_t token = k == 0 ? blank_idx_ : last_best_index(scores->values.first(k));
        // next_1 and next_2 are dropped here: a blank must leave the recurrent state as it was
        // after the last kept token.
        if (token == blank_idx_) {
            emitted_on_frame = 0;
            ++t;
            continue;
        }
        state_1 = std::move(next_1);
        state_2 = std::move(next_2);
        tokens.push_back(static_cast<std::int32_t>(token));
        token_frames.push_back(t);
        // Ends the walk even if the network never gives a blank: after the tenth token on a frame
        // it moves on regardless, so there are at most 10 * count tokens. State and last token are
        // kept across the move.
        if (++emitted_on_frame == kMaxSymbolsPerFrame) {
            emitted_on_frame = 0;
            ++t;
        }
    }

    DecodedUtterance utterance;
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& piece = vocab_[static_cast<std::size_t>(tokens[i])];
        joined += piece;
        utterance.tokens.push_back(piece);
        // Tokens from the same frame share a timestamp: two on frame 5 both get 0.4 s.
        utterance.timestamps.push_back(static_cast<float>(token_frames[i]) * kSecondsPerFrame);
    }
    // Cleaned only once joined, since the pattern looks at the characters on both sides of a white
    // space, which may belong to different pieces. utterance.tokens keeps the raw pieces, whose
    // leading spaces mark the word starts for the segments.
    utterance.text = clean_decoded_text(joined);
    return utterance;
}

}  // namespace wim_dax::stt::engines::parakeet
