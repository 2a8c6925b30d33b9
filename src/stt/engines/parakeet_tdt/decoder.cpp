/*
 * Walks the encoder's frames greedily, choosing at each step a token and the number of frames to
 * move on by. decode projects all frames once, then adds the current frame to the output of
 * Prediction, whose LSTM state moves on only with tokens other than the blank. Adding up the
 * durations before a step gives its frame: with durations 0, 2, 1 the third token came from frame
 * 2.
 */
#include "stt/engines/parakeet_tdt/decoder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "stt/engines/cpu_math/linear.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

using cpu_math::LinearRunner;

float sigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// The first largest value's index, as torch's argmax gives it.
int first_max(const float* begin, const float* end) {
    return static_cast<int>(std::distance(begin, std::max_element(begin, end)));
}

// A two-layer LSTM whose h_ and c_ last from step to step, so one object serves one walk and its
// tokens must be fed in order. The weights and runner are held by reference and must outlive it.
class Prediction {
public:
    Prediction(const Weights& w, LinearRunner& runner) : w_(w), runner_(runner) {}

    // The projected output after `token`, the state moved on by it.
    const std::vector<float>& step(int token) {
        std::vector<float> input(w_.embedding + static_cast<std::size_t>(token) * kPredWidth,
                                 w_.embedding + static_cast<std::size_t>(token + 1) * kPredWidth);
        for (int l = 0; l < 2; ++l) {
            runner_.run(w_.lstm[l].input, input.data(), 1, gates_.data());
            // Added to the product of the line above, so the order of the two runs matters. It
            // reads h_ of the previous step, which the loop below then replaces. gates_ holds four
            // blocks of kPredWidth: input, forget, cell and output.
            runner_.run(w_.lstm[l].hidden, h_[l].data(), 1, gates_.data(), /*accumulate=*/true);
            for (int i = 0; i < kPredWidth; ++i) {
                const float in = sigmoid(gates_[i]);
                const float forget = sigmoid(gates_[kPredWidth + i]);
                const float cell = std::tanh(gates_[2 * kPredWidth + i]);
                const float out = sigmoid(gates_[3 * kPredWidth + i]);
                c_[l][i] = forget * c_[l][i] + in * cell;
                h_[l][i] = out * std::tanh(c_[l][i]);
            }
            input = h_[l];
        }
        runner_.run(w_.decoder_projection, h_[1].data(), 1, output_.data());
        return output_;
    }

private:
    const Weights& w_;
    LinearRunner& runner_;
    std::vector<float> gates_ = std::vector<float>(4 * kPredWidth);
    std::vector<float> h_[2] = {std::vector<float>(kPredWidth), std::vector<float>(kPredWidth)};
    std::vector<float> c_[2] = {std::vector<float>(kPredWidth), std::vector<float>(kPredWidth)};
    std::vector<float> output_ = std::vector<float>(kPredWidth);
};

}  // namespace

Steps decode(const Weights& weights, const std::vector<float>& encoded,
             cpu_math::ThreadPool& pool) {
    LinearRunner runner(pool);
    const auto frames = static_cast<int64_t>(encoded.size() / kWidth);
    std::vector<float> projected(static_cast<std::size_t>(frames * kPredWidth));
    runner.run(weights.encoder_projection, encoded.data(), frames, projected.data());

    Prediction prediction(weights, runner);
    // The walk starts from the state after one blank; later blanks do not reach the LSTM.
    std::vector<float> predicted = prediction.step(kBlank);
    std::vector<float> joint(kPredWidth);
    std::vector<float> logits(kVocab + kDurations);
    Steps steps{{kBlank}, {0}};
    // A cap on the whole walk, not on each frame, and the starting blank counts: 5 frames allow 49
    // further steps.
    const auto limit = static_cast<std::size_t>(kMaxSymbolsPerFrame * frames);
    for (int64_t t = 0; t < frames && steps.tokens.size() < limit;) {
        for (int i = 0; i < kPredWidth; ++i) {
            joint[i] = std::max(projected[t * kPredWidth + i] + predicted[i], 0.0f);
        }
        runner.run(weights.joint, joint.data(), 1, logits.data());
        // The logits hold kVocab token scores followed by the duration scores, and the index of
        // the best duration is itself the number of frames.
        const int token = first_max(logits.data(), logits.data() + kVocab);
        int duration = first_max(logits.data() + kVocab, logits.data() + kVocab + kDurations);
        // A blank leaves the prediction unchanged, so staying on the frame would repeat the same
        // step until the cap.
        if (token == kBlank && duration == 0) {
            duration = 1;
        }
        steps.tokens.push_back(token);
        steps.durations.push_back(duration);
        // The end token is recorded with its duration before the walk stops.
        if (token == kEndOfText) {
            break;
        }
        if (token != kBlank) {
            predicted = prediction.step(token);
        }
        t += duration;
    }
    return steps;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
