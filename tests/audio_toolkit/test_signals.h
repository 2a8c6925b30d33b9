/*
 * Generates sample buffers, measures their loudness and supplies two detectors that stand in for a
 * real one behind the VoiceDetector interface. LoudnessDetector decides from the RMS of the frame,
 * while ScriptedDetector ignores the samples and consumes one scripted answer per frame. In both,
 * push_frame goes through is_voice, so either entry point advances the same state. Their reset
 * calls just count, leaving the script and the frame count as they were.
 */
#pragma once

// Signals and stand-in detectors shared by the audio toolkit tests.

#include <cmath>
#include <cstddef>
#include <deque>
#include <expected>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "audio_toolkit/framing_resampler.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit::audio_test {

// The length is cut to whole samples: 0.01 s at 22050 Hz gives 220 samples, not 220.5. The phase
// starts at zero, so the first sample is 0.
inline std::vector<float> tone(double hz, double seconds, unsigned rate, float amplitude = 0.5f) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    }
    return out;
}

inline std::vector<float> silence(double seconds, unsigned rate) {
    return std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f);
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Sums in double so that long buffers of small values lose little precision. An empty span gives 0
// instead of a division by zero.
inline double rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float x : samples) {
        sum += static_cast<double>(x) * x;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

// Collects every frame delivered to its sink.
struct FrameCollector {
    // The closure keeps a raw pointer to this collector, so the collector must outlive the sink
    // and stay at its address. The samples are copied, so the caller may reuse the frame
    // afterwards.
    FrameSink sink() {
        return [this](std::span<const float> frame) {
            lengths.push_back(frame.size());
            samples.insert(samples.end(), frame.begin(), frame.end());
        };
    }
    std::vector<std::size_t> lengths;
    std::vector<float> samples;
};

// Hears voice in every frame louder than `level` (RMS); counts its calls and resets.
class LoudnessDetector : public VoiceDetector {
public:
    explicit LoudnessDetector(double level = 0.05) : level_(level) {}

    std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) override {
        // is_voice has no error path in this class, so the result is dereferenced unchecked.
        const auto voiced = is_voice(frame);
        return *voiced ? VadVerdict::speech(frame) : VadVerdict::noise();
    }
    std::expected<bool, std::string> is_voice(std::span<const float> frame) override {
        ++frames;
        return rms(frame) > level_;
    }
    void reset() override { ++resets; }

    std::size_t frames = 0;
    std::size_t resets = 0;

private:
    double level_;
};

// Answers from a script, one entry per frame: true, false, or an error.
class ScriptedDetector : public VoiceDetector {
public:
    enum class Answer { Voice, Quiet, Fail };

    explicit ScriptedDetector(std::deque<Answer> script = {}) : script(std::move(script)) {}

    std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) override {
        const auto voiced = is_voice(frame);
        if (!voiced) {
            return std::unexpected(voiced.error());
        }
        return *voiced ? VadVerdict::speech(frame) : VadVerdict::noise();
    }
    std::expected<bool, std::string> is_voice(std::span<const float>) override {
        // An exhausted script answers Quiet, so a test can leave trailing silence out of it.
        const Answer answer = script.empty() ? Answer::Quiet : script.front();
        if (!script.empty()) {
            script.pop_front();
        }
        if (answer == Answer::Fail) {
            return std::unexpected(std::string("scripted failure"));
        }
        return answer == Answer::Voice;
    }
    void reset() override { ++resets; }

    std::deque<Answer> script;
    std::size_t resets = 0;
};

}  // namespace wim_dax::audio_toolkit::audio_test
