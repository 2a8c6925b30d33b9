/*
 * Applies the gain to each frame, lets the gate keep or drop it, and maintains a second, ungated
 * recording with the positions of speech runs and pauses in it. deliver_frame drives this: the
 * growth of the speech samples after gate_frame tells hear how many recent frames the gate
 * accepted. All positions and frame numbers count from the start of a recording, so
 * begin_recording has to come before each new one.
 */
#include "audio_toolkit/frame_stage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace wim_dax::audio_toolkit {
namespace {

// Knee and width add up to 1.0, the ceiling of soft_limit; changing one alone moves that ceiling.
constexpr float kKnee = 0.9f;
constexpr float kWidth = 0.1f;
constexpr float kGainDeadBand = 0.001f;
// At 16 kHz this is 4.02 s of unconfirmed sound, cut back to the latest 2.01 s. Cutting to half
// means the erase runs only now and then, not on every frame past the limit.
constexpr std::size_t kTrimLimit = 64'320;
constexpr std::size_t kTrimmedLength = 32'160;
constexpr std::size_t kRecordingCapacity = 160'000;  // 10 s at 16 kHz
constexpr std::size_t kScratchCapacity = 1'024;
// More than the longest pre-roll a gate hands out at once.
constexpr std::size_t kPlainRingFrames = 32;

bool audible(std::span<const float> frame, const AudibleFallback& fallback) {
    double sum = 0.0;
    double squares = 0.0;
    float peak = 0.0f;
    for (const float x : frame) {
        sum += x;
        squares += static_cast<double>(x) * x;
        peak = std::max(peak, std::abs(x));
    }
    const double n = static_cast<double>(frame.size());
    const double mean = sum / n;
    // The deviation ignores a constant offset: a frame of nothing but 0.5 has a peak of 0.5 but a
    // deviation of 0, so it is not audible. Rounding can make the variance slightly negative, and
    // the clamp to 0 keeps the square root from giving NaN.
    const auto deviation = static_cast<float>(std::sqrt(std::max(squares / n - mean * mean, 0.0)));
    return deviation >= fallback.rms_threshold && peak >= fallback.peak_threshold;
}

}  // namespace

void AudibleFallback::reset() {
    samples.clear();
    consecutive = 0;
    confirmed = false;
}

void AudibleFallback::collect(std::span<const float> frame) {
    // One NaN or infinite sample discards everything collected so far, the confirmation included,
    // so the fallback never holds such values.
    if (std::ranges::any_of(frame, [](float x) { return !std::isfinite(x); })) {
        reset();
        return;
    }
    // Quiet frames are stored too, so the sound that is confirmed later keeps its lead-in.
    samples.insert(samples.end(), frame.begin(), frame.end());
    // After confirmation the samples grow without trimming and without further level checks, until
    // a reset.
    if (confirmed) {
        return;
    }
    // Audible frames must follow each other: with 2 required, loud, quiet, loud confirms nothing,
    // while loud, loud does.
    if (!audible(frame, *this)) {
        consecutive = 0;
    } else if (++consecutive >= required) {
        confirmed = true;
        return;
    }
    if (samples.size() > kTrimLimit) {
        samples.erase(samples.begin(), samples.end() - kTrimmedLength);
    }
}

float soft_limit(float gain, float x) {
    const float y = gain * x;
    const float magnitude = std::abs(y);
    // Written as a negation so that NaN also takes this branch and is returned unchanged.
    if (!(magnitude > kKnee)) {
        return y;
    }
    // The curve leaves the knee with slope 1, so there is no kink. Gain 2 on 0.5 gives 1.0, which
    // becomes 0.9 + 0.1 × (1 − e⁻¹), about 0.963; copysign gives negative samples the same bend.
    return std::copysign(kKnee + kWidth * (1.0f - std::exp(-(magnitude - kKnee) / kWidth)), y);
}

void gate_frame(std::span<const float> frame, bool recording, SharedVoiceDetector* detector,
                std::vector<float>& speech_samples, AudibleFallback& fallback) {
    if (!recording) {
        return;
    }
    const auto keep = [&](std::span<const float> samples) {
        speech_samples.insert(speech_samples.end(), samples.begin(), samples.end());
        // Once anything is kept as speech the fallback has no further use, and the emptiness check
        // below stops it from filling again.
        fallback.reset();
    };
    if (detector == nullptr) {
        keep(frame);
        return;
    }
    // Collected before the verdict is known; if the detector then accepts the frame, keep empties
    // the fallback again.
    if (speech_samples.empty()) {
        fallback.collect(frame);
    }
    // The detector is shared, so the lock covers both the push and the copying of the verdict's
    // samples.
    std::lock_guard lock(detector->mutex);
    const auto verdict = detector->detector->push_frame(frame);
    if (!verdict) {
        keep(frame);  // a detector failure never costs audio
        return;
    }
    if (verdict->is_speech()) {
        keep(verdict->samples());
    }
}

FrameStage::FrameStage(const CaptureTuning& tuning, std::shared_ptr<SharedVoiceDetector> detector)
    : capture_gain_(tuning.capture_gain),
      detector_(std::move(detector)),
      fallback_{.required = tuning.required,
                .rms_threshold = tuning.rms_threshold,
                .peak_threshold = tuning.peak_threshold} {
    gain_scratch_.reserve(kScratchCapacity);
    plain_scratch_.reserve(kScratchCapacity);
    speech_samples_.reserve(kRecordingCapacity);
    fallback_.samples.reserve(kRecordingCapacity);
}

std::span<const float> FrameStage::with_gain(std::span<const float> frame,
                                             std::vector<float>& scratch) const {
    // The gain only amplifies: at 1 or below the caller's own frame is returned and the scratch
    // stays untouched. Otherwise the result points into the scratch and lasts until its next use,
    // which is why the frame and its plain twin have one each.
    if (capture_gain_ <= 1.0f) {
        return frame;
    }
    scratch.assign(frame.begin(), frame.end());
    if (std::abs(capture_gain_ - 1.0f) >= kGainDeadBand) {
        std::ranges::transform(scratch, scratch.begin(),
                               [&](float x) { return soft_limit(capture_gain_, x); });
    }
    return scratch;
}

void FrameStage::deliver_frame(std::span<const float> frame, bool recording,
                               std::span<const float> plain) {
    frame = with_gain(frame, gain_scratch_);
    plain = plain.empty() ? frame : with_gain(plain, plain_scratch_);
    // gate_frame does not report what it kept, so the growth of the speech samples is measured. It
    // can exceed one frame when a run starts with its pre-roll.
    const std::size_t kept_before = speech_samples_.size();
    gate_frame(frame, recording, detector_.get(), speech_samples_, fallback_);
    if (!recording) {
        return;
    }
    const std::size_t kept = speech_samples_.size() - kept_before;
    // Has to run before last_frame_kept_ is updated below, because hear reads it as the state of
    // the previous frame.
    if (const auto run_start = hear(plain, kept, frame.size())) {
        run_starts_.push_back(*run_start);
    }
    if (kept > 0) {
        pause_start_.reset();
    } else if (last_frame_kept_) {
        // hear has just appended this frame, so stepping back by its length gives its first
        // sample.
        pause_start_ = heard_samples_.size() - plain.size();  // this frame begins the pause
    }
    last_frame_kept_ = kept > 0;
}

std::optional<std::size_t> FrameStage::hear(std::span<const float> plain, std::size_t kept,
                                            std::size_t frame_size) {
    plain_ring_.push_back({.number = plain_frames_seen_++,
                           .samples = std::vector<float>(plain.begin(), plain.end())});
    if (plain_ring_.size() > kPlainRingFrames) {
        plain_ring_.pop_front();
    }
    // As many of the latest frames as the gate kept: one, or the pre-roll of a run.
    const std::size_t frames = std::min(plain_ring_.size(), (kept + frame_size - 1) / frame_size);
    // The kept samples are rounded up to whole frames: 1,440 kept with frames of 480 mean the last
    // 3 ring entries, the current one included.
    const auto pre_roll = plain_ring_.end() - static_cast<std::ptrdiff_t>(frames);
    // Before the first speech nothing is heard; from its pre-roll on, every frame.
    const auto first_heard = hearing_ ? plain_ring_.end() - 1 : pre_roll;
    if (!hearing_ && frames == 0) {
        return std::nullopt;
    }
    for (auto it = first_heard; it != plain_ring_.end(); ++it) {
        // Noted before the append, so it is the offset of the frame's first sample.
        it->heard_at = heard_samples_.size();
        heard_samples_.insert(heard_samples_.end(), it->samples.begin(), it->samples.end());
    }
    // Read before hearing_ is set; otherwise the first run would be reported as a start as well.
    const bool first_run = !hearing_;
    hearing_ = true;
    std::optional<std::size_t> run_start;
    if (frames > 0 && !last_frame_kept_ && !first_run) {
        // The pre-roll may reach back into the run before: the pause begins after it.
        const auto unkept = std::find_if(pre_roll, plain_ring_.end(), [&](const PlainFrame& f) {
            return f.number >= gate_kept_until_;
        });
        // Say frames 5 to 7 were kept, so gate_kept_until_ is 8, and frame 10 brings a pre-roll of
        // frames 7 to 10. Frame 7 belongs to the earlier run, so the new one starts at frame 8.
        if (unkept != plain_ring_.end()) {
            run_start = unkept->heard_at;
        }
    }
    if (frames > 0) {
        gate_kept_until_ = plain_ring_.back().number + 1;
    }
    return run_start;
}

// The heard samples, the ring and the frame counters are cleared together because each refers to
// the others' positions. Clearing keeps the reserved capacity; the detector is not touched.
void FrameStage::begin_recording() {
    speech_samples_.clear();
    heard_samples_.clear();
    plain_ring_.clear();
    plain_frames_seen_ = 0;
    gate_kept_until_ = 0;
    hearing_ = false;
    fallback_.reset();
    run_starts_.clear();
    last_frame_kept_ = false;
    pause_start_.reset();
}

}  // namespace wim_dax::audio_toolkit
