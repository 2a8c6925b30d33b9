/*
 * Delays and stretches the inner detector's per-frame answers so that single voiced frames do not
 * start a run and short pauses do not end one. Every frame first enters a ring of recent frames,
 * then the inner detector judges it, and the counters decide the verdict. When a run starts, the
 * whole ring is handed out at once; after that, frames pass through one by one. push_frame and
 * is_voice advance the same state, so a frame should go to just one of them.
 */
#include "audio_toolkit/vad_smoother.h"

#include <fmt/core.h>

#include "audio_toolkit/silero_vad.h"

namespace wim_dax::audio_toolkit {

VadSmoother::VadSmoother(std::unique_ptr<VoiceDetector> inner, const VadTuning& tuning)
    : inner_(std::move(inner)),
      prefill_frames_(tuning.prefill_frames),
      hangover_frames_(tuning.hangover_frames),
      onset_frames_(tuning.onset_frames) {}

std::expected<VadVerdict, std::string> VadSmoother::push_frame(std::span<const float> frame) {
    // The oldest frame's storage is reused for the newest, so a full ring allocates nothing.
    std::vector<float> slot;
    // One more than the prefill, because the ring also holds the current frame.
    if (ring_.size() >= prefill_frames_ + 1) {
        slot = std::move(ring_.front());
        ring_.pop_front();
    }
    slot.assign(frame.begin(), frame.end());
    ring_.push_back(std::move(slot));

    // Asked after the frame is stored, so a frame whose detection fails still appears in a later
    // prefill, while the counters stay as they were.
    const auto voiced = inner_->is_voice(frame);
    if (!voiced) {
        return std::unexpected(voiced.error());
    }
    if (in_speech_) {
        if (*voiced) {
            hangover_left_ = hangover_frames_;
            return VadVerdict::speech(frame);
        }
        // With a hangover of 2, the first two unvoiced frames still count as speech and the third
        // ends the run. A voiced frame in between restores the full 2.
        if (hangover_left_ == 0) {
            in_speech_ = false;
            return VadVerdict::noise();
        }
        --hangover_left_;
        return VadVerdict::speech(frame);
    }
    if (!*voiced) {
        // The onset needs voiced frames in a row, so one unvoiced frame starts the count over.
        onset_count_ = 0;
        return VadVerdict::noise();
    }
    ++onset_count_;
    if (onset_count_ < onset_frames_) {
        return VadVerdict::noise();
    }
    return enter_speech();
}

// Joins the ring, oldest frame first. With a prefill of 15 and an onset of 2, that is up to 16
// frames or 7680 samples, the last 2 of them the onset itself. The buffer is a member because the
// verdict only views it.
VadVerdict VadSmoother::enter_speech() {
    in_speech_ = true;
    hangover_left_ = hangover_frames_;
    onset_count_ = 0;
    start_buffer_.clear();
    for (const auto& frame : ring_) {
        start_buffer_.insert(start_buffer_.end(), frame.begin(), frame.end());
    }
    return VadVerdict::speech(start_buffer_);
}

std::expected<bool, std::string> VadSmoother::is_voice(std::span<const float> frame) {
    const auto verdict = push_frame(frame);
    if (!verdict) {
        return std::unexpected(verdict.error());
    }
    return verdict->is_speech();
}

void VadSmoother::reset() {
    inner_->reset();
    ring_.clear();
    start_buffer_.clear();
    hangover_left_ = 0;
    onset_count_ = 0;
    in_speech_ = false;
}

std::expected<std::unique_ptr<VadSmoother>, std::string> build_voice_activity_gate(
    const std::filesystem::path& model_path, AcousticProfile profile) {
    const VadTuning tuning = vad_tuning(profile);
    auto silero = SileroVad::create(model_path, tuning.threshold);
    if (!silero) {
        return std::unexpected(fmt::format("Failed to create SileroVad: {}", silero.error()));
    }
    return std::make_unique<VadSmoother>(std::move(*silero), tuning);
}

}  // namespace wim_dax::audio_toolkit
